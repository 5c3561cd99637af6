// orvinto-scenario MAPFILE: runs one search of the real main window, headless, on the serial
// device map in MAPFILE (one "device path<TAB>COM<n>" line a port, in enumeration order).
// Prints "title: <window title>", then every box as it appears ("box: <caption>: <text>" or
// "error: <caption>: <text>", each answered with OK at once), then "footer: <text>" with the
// footer's outcome, then "log:" and the log's text with red runs wrapped in <red>...</red>. A
// malformed map line is named on stderr, with exit status 2. SIGINT, SIGTERM or SIGHUP end the
// search at once, with exit status 128 + the signal.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTextStream>
#include <iostream>
#include <optional>

#include "application.h"
#include "devicemap.h"
#include "paths.h"
#include "portmap.h"
#include "qtmessageloop.h"
#include "quitsignals.h"
#include "recordedboxes.h"
#include "scenariorun.h"

namespace {

// Why a map line cannot be a port, or an empty string when it can.
QString LineProblem(const QByteArray& line) {
    if (line.contains('\0')) return QStringLiteral("a NUL byte");
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(line);
    if (utf8.hasError()) return QStringLiteral("not valid UTF-8");
    if (text.trimmed().isEmpty()) return QStringLiteral("only spaces");
    const qsizetype tab = text.indexOf(u'\t');
    if (tab < 0) return QStringLiteral("no TAB between the device path and the port name");
    if (text.left(tab).trimmed().isEmpty()) return QStringLiteral("an empty device path");
    return {};
}

// The map's ports; on a malformed line, a message naming it instead.
std::optional<QList<TDeviceValue>> ReadMap(QFile& file, QTextStream& err) {
    QList<TDeviceValue> values;
    for (int number = 1; !file.atEnd(); ++number) {
        QByteArray line = file.readLine();
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        if (const QString problem = LineProblem(line); !problem.isEmpty()) {
            err << "orvinto-scenario: " << file.fileName() << ", line " << number << ": " << problem
                << '\n';
            return std::nullopt;
        }
        const QString text = QString::fromUtf8(line);
        const qsizetype tab = text.indexOf(u'\t');
        values.append({text.left(tab), text.mid(tab + 1)});
    }
    return values;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: orvinto-scenario MAPFILE\n";
        return 2;
    }
    QFile mapFile(QString::fromLocal8Bit(argv[1]));
    if (!mapFile.open(QIODevice::ReadOnly)) {
        err << "orvinto-scenario: cannot read " << mapFile.fileName() << '\n';
        return 2;
    }
    const std::optional<QList<TDeviceValue>> values = ReadMap(mapFile, err);
    if (!values) return 2;
    err.flush();
    const TStaticDeviceMap devices(*values);
    const TLinuxPortMap registry(devices);

    TRecordedBoxes boxes(&std::cout);
    TQtMessageLoop loop;
    // Runs as the program itself: its file name gives the boxes' caption, its file the version.
    TApplication application(
        loop, boxes, StdString(QDir(QCoreApplication::applicationDirPath()).filePath("orvinto")));
    TQuitSignals quitSignals([&application] { application.Terminate(); });
    RunScenario(application, registry, std::cout);
    return quitSignals.ExitStatus(0);
}
