// Wine's text registry read without Wine: the string values of one key, whatever else the file
// holds, and nothing from a file that is not Wine's registry.

#include <QtTest>

#include "wineregistry.h"

namespace {

// "NAME=DATA" a line, or "(not a registry)".
QString Strings(const QByteArray& text) {
    const auto values = WineRegistryStrings(text, u"Software\\Wine\\Ports");
    if (!values) return QStringLiteral("(not a registry)");
    QStringList lines;
    for (const TWineRegString& value : *values) lines.append(value.Name + '=' + value.Data);
    return lines.join('\n');
}

const QByteArray kHeader = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n";
const QByteArray kPorts = "[Software\\\\Wine\\\\Ports] 1700000000\n#time=1d9e3b4a5c6d7e8\n";

}  // namespace

class TestWineRegistry : public QObject {
    Q_OBJECT
private slots:
    void stringsOfTheKey_data();
    void stringsOfTheKey();
};

void TestWineRegistry::stringsOfTheKey_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("strings");
    QTest::newRow("a value") << kHeader + kPorts + "\"COM5\"=\"/dev/ttyUSB0\"\n"
                             << "COM5=/dev/ttyUSB0";
    QTest::newRow("only the key's own, not its neighbours' or its subkeys'")
        << kHeader + "[Software\\\\Wine] 1\n\"COM1\"=\"/dev/a\"\n" + kPorts +
               "\"COM2\"=\"/dev/b\"\n\n[Software\\\\Wine\\\\Ports\\\\Sub] 3\n\"COM3\"=\"/dev/c\"\n"
        << "COM2=/dev/b";
    QTest::newRow("the key named in another case, with Windows line ends")
        << kHeader + "[software\\\\WINE\\\\ports] 1\r\n\"COM5\"=\"/dev/ttyUSB0\"\r\n"
        << "COM5=/dev/ttyUSB0";
    QTest::newRow("escapes") << kHeader + kPorts +
                                    "\"COM6\"=\"/dev/a\\\\b\\\"c\"\n"
                                    "\"COM7\"=\"/dev/caf\\x00e9-\\xe9\"\n"
                                    "\"CO\\\"M8\"=\"/dev/tab\\there\"\n"
                             << "COM6=/dev/a\\b\"c\nCOM7=/dev/café-é\nCO\"M8=/dev/tab\there";
    QTest::newRow("the default value, and a string written as its UTF-16 bytes over lines")
        << kHeader + kPorts +
               "@=\"default\"\n"
               "\"COM9\"=hex(1):2f,00,64,00,65,00,76,00,2f,00,\\\n"
               "  78,00,00,00\n"
        << "@=default\nCOM9=/dev/x";
    QTest::newRow("other types passed over")
        << kHeader + kPorts +
               "\"COM1\"=str(2):\"%HOME%/port\"\n\"COM2\"=dword:00000001\n\"COM3\"=hex:2f,00\n"
               "\"COM4\"=str(7):\"/dev/a\\0/dev/b\\0\"\n\"COM5\"=\"/dev/ttyUSB0\"\n"
        << "COM5=/dev/ttyUSB0";
    QTest::newRow("lines that cannot be read, and the rest that can")
        << kHeader + kPorts +
               "\"COM1\"=\"/dev/unterminated\n\"COM2\"\n\"COM3\"=hex(1):zz,00\ngarbage\n"
               "\"COM4\"=\"/dev/ttyACM0\"\n"
        << "COM4=/dev/ttyACM0";
    QTest::newRow("an escaped bracket in a key's name")
        << kHeader + "[Software\\\\Wine\\\\Ports\\]x] 1\n\"COM1\"=\"/dev/a\"\n" + kPorts +
               "\"COM2\"=\"/dev/b\"\n"
        << "COM2=/dev/b";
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
    QTest::newRow("empty") << QByteArray() << "(not a registry)";
}

void TestWineRegistry::stringsOfTheKey() {
    QFETCH(QByteArray, text);
    QFETCH(QString, strings);
    QCOMPARE(Strings(text), strings);
}

QTEST_GUILESS_MAIN(TestWineRegistry)
#include "test_wineregistry.moc"
