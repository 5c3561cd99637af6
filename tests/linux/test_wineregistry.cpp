// Wine's text registry read without Wine: the string values of one key, whatever else the file
// holds and however its reads cut it, in little memory whatever its size; nothing from a file
// that is not Wine's registry.

#include <QtTest>

#include "peakmemory.h"
#include "wineregistry.h"

namespace {

// The key as a caller names it, with single backslashes; in the file a key's header doubles each
// backslash, as kPorts shows.
const QString kKey = QStringLiteral("Software\\Wine\\Ports");

// "NAME=DATA" a line, or "(not a registry)".
QString Shown(const std::optional<QList<TWineRegString>>& values) {
    // An absent result, not an empty list, marks a file that is not a registry; a registry without
    // the key gives an empty list, and joining no lines gives the empty string the "no such key"
    // row expects.
    if (!values) return QStringLiteral("(not a registry)");
    QStringList lines;
    // One line per value, in the order the reader returned them; the default value's name shows as
    // "@".
    for (const TWineRegString& value : *values) lines.append(value.Name + '=' + value.Data);
    return lines.join('\n');
}

// The strings of `text`, given to the reader in pieces of `piece` bytes, as reads may cut it.
QString Strings(QByteArrayView text, qsizetype piece) {
    TWineRegistryReader reader(kKey);
    // The last piece is whatever is left: ten bytes in pieces of 7 go as 7, then 3. Feeding stops
    // at the first piece Take returns false for, and Finish is called either way.
    for (qsizetype at = 0; at < text.size(); at += piece)
        if (!reader.Take(text.sliced(at, std::min(piece, text.size() - at)))) break;
    return Shown(reader.Finish());
}

// The doubled backslashes in the literal put two into the file, which is how the file itself
// escapes them.
const QByteArray kHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
// The key's header line, then a '#' line from which no value must come.
const QByteArray kPorts = "[Software\\\\Wine\\\\Ports] 1700000000\n#time=1d9e3b4a5c6d7e8\n";

// Far bigger than any registry, and read in less memory than a quarter of it.
constexpr qint64 kHugeBytes = 64 * 1024 * 1024;
// In KiB, the unit of PeakGrowthKiB it is compared with: 16 × 1024 KiB is 16 MiB, against
// kHugeBytes' 64 MiB.
constexpr qint64 kLittleMemoryKiB = 16 * 1024;

}  // namespace

class TestWineRegistry : public QObject {
    Q_OBJECT
private slots:
    void stringsOfTheKey_data();
    void stringsOfTheKey();
    void hugeFilesInLittleMemory_data();
    void hugeFilesInLittleMemory();
};

void TestWineRegistry::stringsOfTheKey_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("strings");
    QTest::newRow("a value") << kHeader + kPorts + "\"COM5\"=\"/dev/ttyUSB0\"\n"
                             << "COM5=/dev/ttyUSB0";
    // COM1 is in the parent key and COM3 in a subkey, so only COM2, under the key's own header,
    // counts.
    QTest::newRow("only the key's own, not its neighbours' or its subkeys'")
        << kHeader + "[Software\\\\Wine] 1\n\"COM1\"=\"/dev/a\"\n" + kPorts +
               "\"COM2\"=\"/dev/b\"\n\n[Software\\\\Wine\\\\Ports\\\\Sub] 3\n\"COM3\"=\"/dev/c\"\n"
        << "COM2=/dev/b";
    QTest::newRow("the key named in another case, with Windows line ends")
        << kHeader + "[software\\\\WINE\\\\ports] 1\r\n\"COM5\"=\"/dev/ttyUSB0\"\r\n"
        << "COM5=/dev/ttyUSB0";
    // Inside quotes a backslash escapes a backslash, a quote and 't', in names as well as in data;
    // the expected line reads both "\x00e9" and "\xe9" as é.
    QTest::newRow("escapes") << kHeader + kPorts +
                                    "\"COM6\"=\"/dev/a\\\\b\\\"c\"\n"
                                    "\"COM7\"=\"/dev/caf\\x00e9-\\xe9\"\n"
                                    "\"CO\\\"M8\"=\"/dev/tab\\there\"\n"
                             << "COM6=/dev/a\\b\"c\nCOM7=/dev/café-é\nCO\"M8=/dev/tab\there";
    // The bytes after hex(1) are the string's UTF-16 units, low byte first, ending in a zero unit
    // that the expected "/dev/x" leaves out; a backslash before the line end joins the next,
    // indented line to the value.
    QTest::newRow("the default value, and a string written as its UTF-16 bytes over lines")
        << kHeader + kPorts +
               "@=\"default\"\n"
               "\"COM9\"=hex(1):2f,00,64,00,65,00,76,00,2f,00,\\\n"
               "  78,00,00,00\n"
        << "@=default\nCOM9=/dev/x";
    QTest::newRow("a value over lines with Windows line ends, and the last line without its end")
        << kHeader + kPorts +
               "\"COM9\"=hex(1):2f,00,64,00,\\\r\n  65,00,76,00,2f,00,78,00,00,00\r\n"
               "\"COM5\"=\"/dev/ttyUSB0\""
        << "COM9=/dev/x\nCOM5=/dev/ttyUSB0";
    // Only plain quoted strings and hex(1) count: str(2), dword, plain hex and str(7) values are
    // all passed over, even where their text looks like a path.
    QTest::newRow("other types passed over")
        << kHeader + kPorts +
               "\"COM1\"=str(2):\"%HOME%/port\"\n\"COM2\"=dword:00000001\n\"COM3\"=hex:2f,00\n"
               "\"COM4\"=str(7):\"/dev/a\\0/dev/b\\0\"\n\"COM5\"=\"/dev/ttyUSB0\"\n"
        << "COM5=/dev/ttyUSB0";
    // Each broken line is dropped on its own: an unclosed quote, a name with no '=', digits that
    // are not hex, and a line of no known form; COM4 after them is still read.
    QTest::newRow("lines that cannot be read, and the rest that can")
        << kHeader + kPorts +
               "\"COM1\"=\"/dev/unterminated\n\"COM2\"\n\"COM3\"=hex(1):zz,00\ngarbage\n"
               "\"COM4\"=\"/dev/ttyACM0\"\n"
        << "COM4=/dev/ttyACM0";
    // The first header's "\]" is an escaped bracket, so it names another key that only begins like
    // the wanted one, and its COM1 is not taken.
    QTest::newRow("an escaped bracket in a key's name")
        << kHeader + "[Software\\\\Wine\\\\Ports\\]x] 1\n\"COM1\"=\"/dev/a\"\n" + kPorts +
               "\"COM2\"=\"/dev/b\"\n"
        << "COM2=/dev/b";
    // The header is whole, so this gives an empty list, not "(not a registry)".
    QTest::newRow("no such key") << kHeader + "[Software\\\\Wine] 1\n\"COM1\"=\"/dev/a\"\n"
                                 << "";
    QTest::newRow("not Wine's registry")
        << QByteArray(
               "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n\"COM1\"=\"/dev/a\"\n")
        << "(not a registry)";
    QTest::newRow("garbage") << QByteArray(
                                    "\x7f"
                                    "ELF\x02\x01\x01\0\0\0",
                                    10)
                             << "(not a registry)";
    // No bytes at all give no result, not an empty list.
    QTest::newRow("empty") << QByteArray() << "(not a registry)";
    // A prefix of the header is not enough for the file to count as a registry.
    QTest::newRow("the header cut short") << QByteArray("WINE REGISTRY Ver") << "(not a registry)";
}

void TestWineRegistry::stringsOfTheKey() {
    QFETCH(QByteArray, text);
    QFETCH(QString, strings);
    // The whole text as one piece; the max keeps the piece at 1 for the empty row, where the loop
    // in Strings does not run.
    QCOMPARE(Strings(text, std::max<qsizetype>(text.size(), 1)), strings);
    // Cut anywhere, inside a line's end or an escape, the text reads the same.
    for (const qsizetype piece : {1, 2, 7}) {
        const QString cut = Strings(text, piece);
        QVERIFY2(cut == strings,
                 qPrintable(QStringLiteral("in pieces of %1 bytes: %2").arg(piece).arg(cut)));
    }
}

// Each row's file is the header, "before", copies of "repeated" adding up to a little over
// kHugeBytes, then "after".
void TestWineRegistry::hugeFilesInLittleMemory_data() {
    QTest::addColumn<QByteArray>("before");    // after the header
    QTest::addColumn<QByteArray>("repeated");  // over kHugeBytes
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("strings");
    QTest::newRow("empty lines") << QByteArray() << QByteArray("\n") << QByteArray() << "";
    // One value line outside the key that runs past 64 MiB: the reader must not hold it, and must
    // still find the key and COM5 once the line ends.
    QTest::newRow("one line, then the key") << QByteArray("\"X\"=\"") << QByteArray("x")
                                            << "\"\n" + kPorts + "\"COM5\"=\"/dev/ttyUSB0\"\n"
                                            << "COM5=/dev/ttyUSB0";
    // Inside the key, COM1's hex(1) value goes on line after line for 64 MiB; the last
    // continuation joins the COM2 line to it, so COM2 is lost with COM1 and only COM5 is read.
    QTest::newRow("in the key, a value over lines, then the next")
        << kPorts + "\"COM1\"=hex(1):2f,00,\\\n"
        << QByteArray("  64,00,\\\n")
        << QByteArray("\"COM2\"=\"/dev/b\"\n\"COM5\"=\"/dev/ttyUSB0\"\n") << "COM5=/dev/ttyUSB0";
    // The same within one quoted string: one line of x's past the limit, then a backslash joins
    // the COM2 line to it; both are dropped and COM5 is read.
    QTest::newRow("in the key, a line continued past the limit, then the next")
        << kPorts + "\"COM1\"=\"" << QByteArray("x")
        << QByteArray("\\\n\"COM2\"=\"/dev/b\"\n\"COM5\"=\"/dev/ttyUSB0\"\n")
        << "COM5=/dev/ttyUSB0";
    // After COM1 is read, a key's header whose name runs to 64 MiB: COM1 is kept, and the overlong
    // header does not bring in the COM2 after it.
    QTest::newRow("a key's name, after the key's values")
        << kPorts + "\"COM1\"=\"/dev/a\"\n[Software\\\\Wine\\\\Ports" << QByteArray("x")
        << QByteArray("] 1\n\"COM2\"=\"/dev/b\"\n") << "COM1=/dev/a";
}

void TestWineRegistry::hugeFilesInLittleMemory() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, repeated);
    QFETCH(QByteArray, after);
    QFETCH(QString, strings);
    // MeasureMemory gives no result when it cannot measure; the strings come back as UTF-8 bytes
    // in Output.
    const std::optional<TMeasuredRun> run = MeasureMemory([&] {
        TWineRegistryReader reader(kKey);
        reader.Take(kHeader + before);
        // About 64 KiB per Take: 65536 copies of "\n", or 6553 copies of the 10-byte continuation
        // line, which is 65530 bytes.
        const QByteArray piece = repeated.repeated(64 * 1024 / repeated.size());
        // The loop stops once at least kHugeBytes are taken: with 65536-byte pieces that is
        // exactly 1024 Takes, with 65530-byte pieces 1025, just over 64 MiB.
        for (qint64 taken = 0; taken < kHugeBytes; taken += piece.size()) reader.Take(piece);
        reader.Take(after);
        return Shown(reader.Finish()).toUtf8();
    });
    QVERIFY(run);
    QCOMPARE(QString::fromUtf8(run->Output), strings);
    QVERIFY2(run->PeakGrowthKiB < kLittleMemoryKiB,
             qPrintable(QStringLiteral("%1 KiB").arg(run->PeakGrowthKiB)));
}

QTEST_GUILESS_MAIN(TestWineRegistry)
#include "test_wineregistry.moc"
