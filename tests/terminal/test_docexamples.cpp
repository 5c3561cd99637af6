// The docs' examples, run. Each example of a terminal command in README.md, docs/reference.md and
// the man page, a block whose first line is "$ orvinto ...", is run through the real command line
// on the machine the docs describe, and must show what the program prints; the answer that the
// window's line under the log is shown giving (a block "Scan tool found on ...") must be the
// search's. The machine is a fake tree: the kernel's console on ttyS0, a USB adapter on ttyUSB0
// with a scan tool answering at 9600 baud, and ttyACM0, which minicom holds; a Wine prefix.

#include <QtTest>
#include <optional>
#include <utility>

#include "application.h"
#include "commandline.h"
#include "devicemap.h"
#include "fakeroots.h"
#include "faketree.h"
#include "namedprocess.h"
#include "qtmessageloop.h"
#include "recordedboxes.h"
#include "scantool.h"
#include "virtualport.h"

namespace {

struct TExample {
    QString Command;    // after "$ ": "orvinto --list", perhaps piped on
    QStringList Shown;  // the lines below it
};

// A doc's examples: `commands` are its blocks that start with "$ orvinto", `answers` its blocks
// that start with "Scan tool found on", each joined into one line as a narrow page wraps it.
struct TDocExamples {
    QList<TExample> Commands;
    QStringList Answers;
};

void Take(QStringList block, TDocExamples& examples) {
    if (block.isEmpty()) return;
    if (block.first().startsWith(QStringLiteral("$ orvinto ")))
        examples.Commands.append({block.takeFirst().mid(2), block});
    else if (block.first().startsWith(QStringLiteral("Scan tool found on ")))
        examples.Answers.append(block.replaceInStrings(QRegularExpression("^\\s+"), "").join(' '));
}

QStringList LinesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n');
}

// Markdown: a block is indented by four spaces and ends at a line that is not.
TDocExamples MarkdownExamples(const QString& path) {
    TDocExamples examples;
    QStringList block;
    for (const QString& line : LinesOf(path) + QStringList{QString()}) {
        if (line.startsWith(QStringLiteral("    "))) {
            block.append(line.mid(4));
            continue;
        }
        Take(std::exchange(block, {}), examples);
    }
    return examples;
}

// roff: a block is between .EX and .EE, written with roff's escapes.
TDocExamples ManExamples(const QString& path) {
    TDocExamples examples;
    std::optional<QStringList> block;
    for (QString line : LinesOf(path)) {
        if (line == QStringLiteral(".EX")) {
            block.emplace();
        } else if (line == QStringLiteral(".EE") && block) {
            Take(*std::exchange(block, std::nullopt), examples);
        } else if (block) {
            line.replace(QStringLiteral("\\-"), QStringLiteral("-"))
                .replace(QStringLiteral("\\(aq"), QStringLiteral("'"))
                .replace(QStringLiteral("\\&"), QString())
                .replace(QStringLiteral("\\e"), QStringLiteral("\\"));
            block->append(line);
        }
    }
    return examples;
}

// The machine the docs describe, and the command line run on it in this process.
class TDocsMachine {
public:
    TDocsMachine() {
        const QString root = FRoot.path();
        FRoots = FakeRoots(root);
        // Who holds a port is read from the machine's processes, minicom among them.
        FRoots.Proc = QStringLiteral("/proc");
        const QString sys = FRoots.Sysfs;
        const QString usb = sys + "/devices/pci0000:00/usb1/1-2";
        const QString byId = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
        FReady =
            QDir().mkpath(sys + "/class/tty/ttyS0/device") &&
            WriteFile(sys + "/class/tty/console/active", "tty0 ttyS0\n") &&
            QDir().mkpath(usb + "/1-2:1.0/ttyUSB0") && QDir().mkpath(sys + "/class/tty/ttyUSB0") &&
            QFile::link(usb + "/1-2:1.0/ttyUSB0", sys + "/class/tty/ttyUSB0/device") &&
            WriteFile(usb + "/idVendor", "0403\n") && WriteFile(usb + "/idProduct", "6001\n") &&
            WriteFile(usb + "/manufacturer", "FTDI\n") &&
            WriteFile(usb + "/product", "FT232R USB UART\n") &&
            WriteFile(usb + "/serial", "A50285BI\n") &&
            QDir().mkpath(sys + "/class/tty/ttyACM0/device") &&
            QDir().mkpath(FRoots.Dev + "/serial/by-id") &&
            QFile::link(FAdapter.Path(), FRoots.Dev + "/ttyUSB0") &&
            QFile::link("../../ttyUSB0", FRoots.Dev + "/serial/by-id/" + byId) &&
            QFile::link(FModem.Path(), FRoots.Dev + "/ttyACM0");
        // A PC's serial core makes ttyS0 to ttyS31, which Wine numbers COM1 to COM32.
        for (int i = 0; i < 32; ++i)
            FReady = FReady && WriteFile(FRoots.Dev + "/ttyS" + QString::number(i), {});
        FRoots.WinePrefix = root + "/wine";
        FReady = FReady && WriteWinePrefix(FRoots.WinePrefix);
        FMap.emplace(FRoots);
    }

    bool Ready() const { return FReady && FMinicom.Pid() > 0; }

    // What `command` prints, run as a user would, but on this machine's ports: its paths and the
    // holder's PID as the docs show them.
    QString Run(const QString& command) {
        const QStringList pipeline = command.split(QStringLiteral(" | "));
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        TTerminal terminal{FApplication, *FMap, outStream, errStream};
        RunTerminalCommand(pipeline.first().split(u' '), terminal);
        outStream.flush();
        out.replace(FRoot.path(), QString())
            .replace(QStringLiteral("(PID %1)").arg(FMinicom.Pid()), QStringLiteral("(PID 4242)"));
        if (pipeline.size() == 1) return out;
        QProcess rest;
        rest.start(QStringLiteral("sh"), {"-c", pipeline.mid(1).join(QStringLiteral(" | "))});
        rest.write(out.toUtf8());
        rest.closeWriteChannel();
        rest.waitForFinished(60000);
        return QString::fromUtf8(rest.readAllStandardOutput());
    }

private:
    QTemporaryDir FRoot;
    TSystemRoots FRoots;
    TVirtualPort FAdapter, FModem;
    TScanTool FTool{FAdapter, {9600}};
    TNamedProcess FMinicom{QStringLiteral("minicom"), FModem.Path()};
    bool FReady = false;
    std::optional<TSystemDeviceMap> FMap;
    TRecordedBoxes FBoxes;
    TQtMessageLoop FLoop;
    TApplication FApplication{FLoop, FBoxes, "orvinto"};
};

const QString kSource = QStringLiteral(ORVINTO_SOURCE_DIR);

}  // namespace

class TestDocExamples : public QObject {
    Q_OBJECT
private slots:
    void examplesShowWhatTheProgramPrints_data();
    void examplesShowWhatTheProgramPrints();
};

void TestDocExamples::examplesShowWhatTheProgramPrints_data() {
    QTest::addColumn<QString>("doc");
    QTest::addColumn<bool>("man");
    QTest::newRow("README.md") << kSource + "/README.md" << false;
    QTest::newRow("docs/reference.md") << kSource + "/docs/reference.md" << false;
    QTest::newRow("data/orvinto.1") << kSource + "/data/orvinto.1" << true;
}

void TestDocExamples::examplesShowWhatTheProgramPrints() {
    QFETCH(QString, doc);
    QFETCH(bool, man);
    const TDocExamples examples = man ? ManExamples(doc) : MarkdownExamples(doc);
    // Each doc shows both commands; a block that lost its "$ orvinto" would be checked no more.
    QStringList commands;
    for (const TExample& example : examples.Commands) commands.append(example.Command);
    QVERIFY2(commands.filter(QRegularExpression("^orvinto --list( |$)")).size() > 0 &&
                 commands.filter(QRegularExpression("^orvinto --search( |$)")).size() > 0,
             qPrintable(doc + ": " + commands.join(", ")));

    TDocsMachine machine;
    QVERIFY(machine.Ready());
    for (const TExample& example : examples.Commands) {
        if (example.Command.contains(QStringLiteral("| jq ")) &&
            QStandardPaths::findExecutable(QStringLiteral("jq")).isEmpty()) {
            qWarning("jq is not installed: '%s' not run", qPrintable(example.Command));
            continue;
        }
        // Line by line, so that a difference names its line.
        const QStringList printed = machine.Run(example.Command).split(u'\n');
        if (printed != example.Shown + QStringList{QString()})
            qWarning("%s: $ %s", qPrintable(doc), qPrintable(example.Command));
        QCOMPARE(printed, example.Shown + QStringList{QString()});
    }
    const QStringList search = machine.Run(QStringLiteral("orvinto --search")).split(u'\n');
    const QString answer = search.value(search.size() - 2);
    for (const QString& shown : examples.Answers) QCOMPARE(shown, answer);
}

QTEST_GUILESS_MAIN(TestDocExamples)
#include "test_docexamples.moc"
