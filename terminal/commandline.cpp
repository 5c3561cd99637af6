#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileDevice>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <optional>
#include <utility>

#include "application.h"
#include "devicemap.h"
#include "fileversion.h"
#include "listedports.h"
#include "qtmessageloop.h"
#include "paths.h"
#include "portmap.h"
#include "portwatch.h"
#include "portwords.h"
#include "portlisting.h"
#include "probe.h"
#include "quitsignals.h"
#include "searchreport.h"
#include "serialline.h"
#include "terminalsearch.h"
#include "terminaltext.h"
#include "windowoptions.h"

namespace {

const char* const kUsage =
    "Usage: orvinto\n"
    "       orvinto --list [--json]\n"
    "       orvinto --search [--port PORT]... [--rate BAUD]... [--one-at-a-time] [--wait]\n"
    "                        [--json]\n";

const char* const kHelp = R"(
Finds on which serial port, and at which baud rate, a vehicle-diagnostic scan tool answers.
Without options, or with Qt's window options alone (-platform xcb, -style Fusion, ...), opens
the window.

  -l, --list            list the serial ports a search would probe, with what is known of
                        each and whether it is free, held (by which program) or not
                        accessible (and why); opens no device
  -s, --search          search for the scan tool from the terminal
  -p, --port PORT       with --search: probe only PORT, a COM name (COM101), a device path
                        (/dev/ttyUSB0) or a link to one (/dev/serial/by-id/...), under which
                        the port is then reported; may be given more than once
  -r, --rate BAUD       with --search: probe at BAUD instead of 38400 and then 9600; any
                        standard rate: 50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800,
                        2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800,
                        500000, 576000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000,
                        3000000, 3500000 or 4000000; may be given more than once, the rates
                        probed in the order given
      --one-at-a-time   with --search: probe the ports one after another, as the window does,
                        instead of all ports of a rate at the same time
      --wait            with --search: when no scan tool answered, wait for ports to be
                        plugged in, and for those another program held to be free, and
                        probe each, until one answers or Ctrl+C
      --json            with --list or --search: print one JSON document instead of lines
  -h, --help            show this help and exit
  -v, --version         print the version and exit

Exit status:
  0       --search: a scan tool answered on some port; otherwise success
  1       --search: no scan tool answered, and every selected port was probed;
          --list: the ports could not be listed
  2       usage error
  3       --search: no scan tool answered, and some port could not be probed; or the
          search itself failed
  4       the output could not be written (a full disk, a closed standard output)
  141     what read the output went away first, as in a pipeline (SIGPIPE)
  128+N   ended by signal N (SIGINT, SIGTERM, SIGHUP), ports closed first
)";

// The output was lost, whatever the command found.
constexpr int kWriteErrorStatus = 4;

struct TOptions {
    QCommandLineOption list{{"l", "list"}};
    QCommandLineOption search{{"s", "search"}};
    QCommandLineOption port{{"p", "port"}, {}, "PORT"};
    QCommandLineOption rate{{"r", "rate"}, {}, "BAUD"};
    QCommandLineOption oneAtATime{"one-at-a-time"};
    QCommandLineOption wait{"wait"};
    QCommandLineOption json{"json"};
    QCommandLineOption help{{"h", "help"}};
    QCommandLineOption version{{"v", "version"}};
};

// The rates in the order given, each once; the window's two passes when none is.
QList<int> RatesOf(const QStringList& values) {
    QList<int> rates;
    for (const QString& value : values) {
        bool isNumber = false;
        const int rate = value.toInt(&isNumber);
        if (!isNumber || !IsStandardRate(rate))
            throw EUsageError(
                QStringLiteral("bad rate '%1': not a standard baud rate, such as 9600, 38400 "
                               "or 115200 (orvinto --help lists them)")
                    .arg(value)
                    .toStdString());
        if (!rates.contains(rate)) rates.append(rate);
    }
    return rates.isEmpty() ? QList<int>(std::begin(kPassBauds), std::end(kPassBauds)) : rates;
}

// The options that go only with --search, or with --list or --search, given without them.
void CheckCombination(const QCommandLineParser& parser, const TOptions& o,
                      const TCommand& command) {
    using enum TCommand::TKind;
    if (parser.isSet(o.list) && parser.isSet(o.search))
        throw EUsageError("--list and --search do not go together");
    for (const QCommandLineOption* option : {&o.port, &o.rate, &o.oneAtATime, &o.wait})
        if (parser.isSet(*option) && command.Kind != Search)
            throw EUsageError("--" + option->names().last().toStdString() +
                              " goes only with --search");
    if (command.Json && command.Kind == Window)
        throw EUsageError("--json goes only with --list or --search");
    if (!parser.positionalArguments().isEmpty())
        throw EUsageError("unexpected argument '" +
                          parser.positionalArguments().first().toStdString() + "'");
}

// The listed ports that --port names, in the listing's order; all of them when none is named. A
// name that no port has is an error, unless the port may yet be plugged in. A port is named by its
// COM name (in any letter case), its device, or a link that leads to it, such as its by-id name;
// a port named by a link is reported under that link, the name the user knows it by; any other
// under its stable name, if it has one. Each name given and each port is resolved once: the
// options may name thousands of ports, on a machine of hundreds.
std::vector<TListedPort> SelectedPorts(const std::vector<TListedPort>& listed,
                                       const QStringList& given, const TDeviceMap& map,
                                       bool mayAppear = false) {
    QHash<QString, std::size_t> byName, byDevice;
    QHash<QString, QList<std::size_t>> byTarget;  // two nodes may lead to one device
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const QString device = QtString(listed[i].Device);
        byName.insert(QtString(listed[i].Name).toUpper(), i);
        byDevice.insert(device, i);
        if (const QString target = CanonicalPath(device); !target.isEmpty())
            byTarget[target].append(i);
    }
    std::vector<bool> chosen(listed.size(), given.isEmpty());
    std::vector<QString> links(listed.size());  // the first link a port was named by
    QSet<QString> resolved;
    for (const QString& name : given) {
        if (resolved.contains(name)) continue;
        resolved.insert(name);
        QList<std::size_t> ports;
        if (const auto found = byName.constFind(name.toUpper()); found != byName.cend()) {
            ports = {*found};
        } else if (const auto device = byDevice.constFind(name); device != byDevice.cend()) {
            ports = {*device};
        } else {
            ports = byTarget.value(CanonicalPath(name));
            for (const std::size_t port : ports)
                if (links[port].isEmpty()) links[port] = name;
        }
        if (ports.isEmpty() && !mayAppear)
            throw EUsageError("unknown port '" + StdString(name) +
                              "' (orvinto --list shows the ports)");
        for (const std::size_t port : ports) chosen[port] = true;
    }
    std::vector<TListedPort> selected;
    std::vector<QString> selectedLinks;
    for (std::size_t i = 0; i < listed.size(); ++i)
        if (chosen[i]) {
            selected.push_back(listed[i]);
            selectedLinks.push_back(links[i]);
        }
    QStringList devices;
    for (const TListedPort& port : selected) devices.append(QtString(port.Device));
    const QStringList stableNames = map.StableNamesOf(devices);
    for (std::size_t i = 0; i < selected.size(); ++i)
        selected[i].StableName = StdString(!selectedLinks[i].isEmpty()
                                               ? selectedLinks[i]
                                               : stableNames.value(qsizetype(i)));
    return selected;
}

// A list of no ports is an answer only when the machine could be looked at.
void RequireListing(const TDeviceMap& map) {
    if (const auto fault = map.ListingProblem()) throw Exception(ListingFaultText(*fault));
}

bool AnyFound(const QList<TProbeResult>& results) {
    return std::any_of(results.begin(), results.end(), [](const TProbeResult& result) {
        return result.Verdict == TProbeResult::TVerdict::Found;
    });
}

// What to try after a search that found no port, or probed every port and heard nothing; empty
// after any other.
QString Advice(const QList<TProbeResult>& results) {
    if (std::any_of(results.begin(), results.end(), [](const TProbeResult& result) {
            return result.Verdict != TProbeResult::TVerdict::Nothing;
        }))
        return {};
    return TerminalText(QtString(NotFoundAdvice(TMachine::Linux, !results.isEmpty())));
}

// --wait: the ports plugged in while the search runs or waits, probed as they come, until one
// answers or the user ends the search. The watch starts before the first listing, so that a
// port plugged in during the first search is probed too. A port that another program holds, or
// that the system keeps us off, waits until it is free and is probed again then.
class TPluggedPorts {
public:
    TPluggedPorts(const TLinuxPortMap& map, const TDeviceMap& devices, TQtMessageLoop& loop,
                  const QStringList& given)
        : FDevices(devices), FLoop(loop), FGiven(given) {
        const auto told = [this](const std::vector<TRegistryValue>& ports) {
            for (const TRegistryValue& port : ports) FAppeared.push_back({port.Data, port.Name});
            FLoop.Wake();
        };
        // A port that may not be used yet is probed all the same, so that its verdicts say why,
        // as those of the ports there were do; it waits meanwhile.
        FWatch = map.WatchLinuxPorts(told, [told](const std::vector<TRefusedPort>& ports) {
            std::vector<TRegistryValue> values;
            for (const TRefusedPort& port : ports) values.push_back(port.Port);
            told(values);
        });
    }

    // The ports that have appeared or become free since the last call, and that --port names;
    // waits for one when none has, unless the program is ending.
    std::vector<TListedPort> Next() {
        if (FAppeared.empty()) FLoop.WaitForWake();
        return SelectedPorts(std::exchange(FAppeared, {}), FGiven, FDevices, true);
    }

    // The ports among `results` that could not be used, to be probed again once they are free.
    void AwaitRefused(const QList<TProbeResult>& results) {
        if (!FWatch) return;
        for (const TProbeResult& result : results)
            if (result.Refused) FWatch->Await({result.Port.Device, result.Port.Name});
    }

    // What the search waits for: a port to be plugged in, and the refused ports among `results`
    // to be free.
    QString WaitingLine(const QList<TProbeResult>& results, bool utf8) const {
        const QStringList devices = FWatch ? FWatch->Waiting() : QStringList();
        std::vector<String> names;
        for (const TProbeResult& result : results)
            if (result.Refused && devices.contains(QtString(result.Port.Device)) &&
                std::find(names.begin(), names.end(), result.Port.Name) == names.end())
                names.push_back(result.Port.Name);
        if (names.empty())
            return QStringLiteral("Waiting for a port to be plugged in (Ctrl+C to stop)%1\n")
                .arg(Ellipsis(utf8));
        // Many are named in their own lines just above; a count keeps this one short.
        const QString which = names.size() <= kWaitingNamed
                                  ? QtString(Enumeration(names))
                                  : QStringLiteral("%1 ports").arg(names.size());
        return QStringLiteral("Waiting for a port to be plugged in, or for %1 to be free (Ctrl+C "
                              "to stop)%2\n")
            .arg(which, Ellipsis(utf8));
    }

private:
    static constexpr std::size_t kWaitingNamed = 3;
    const TDeviceMap& FDevices;
    TQtMessageLoop& FLoop;
    QStringList FGiven;
    std::vector<TListedPort> FAppeared;
    std::unique_ptr<TLinuxPortWatch> FWatch;
};

// `fresh` verdicts in `results`, in place of the earlier ones of their ports: a port probed again
// once it was free is reported as it was found then.
void Replace(QList<TProbeResult>& results, const QList<TProbeResult>& fresh) {
    results.removeIf([&fresh](const TProbeResult& old) {
        return std::any_of(fresh.begin(), fresh.end(), [&old](const TProbeResult& result) {
            return result.Port.Device == old.Port.Device;
        });
    });
    results += fresh;
}

int RunSearch(const TCommand& command, TTerminal& terminal) {
    const TLinuxPortMap map(terminal.Map);
    std::optional<TPluggedPorts> plugged;
    if (command.Wait)
        plugged.emplace(map, terminal.Map,
                        dynamic_cast<TQtMessageLoop&>(terminal.Application.Loop()), command.Ports);
    const std::vector<TListedPort> ports =
        SelectedPorts(ListedPorts(map), command.Ports, terminal.Map, command.Wait);
    TTerminalSearch search(terminal.Application, terminal.Map, terminal.Tick);
    if (!command.Json)
        search.OnResult = [&terminal](const TProbeResult& result) {
            terminal.Out << ResultLine(result) << '\n' << Qt::flush;
        };
    QList<TProbeResult> results = search.Run(ports, command.Rates, command.OneAtATime);
    // A person reads these lines; in JSON's place, on stderr, where they keep the document whole.
    QTextStream& said = command.Json ? terminal.Err : terminal.Out;
    // A quit signal counts at once, before the event loop has told the application.
    const auto interrupted = [&] {
        return search.Interrupted() || terminal.Application.Loop().EndRequested();
    };
    const auto waiting = [&] { return plugged && !AnyFound(results) && !interrupted(); };
    if (const QString advice = Advice(results); waiting() && !command.Json && !advice.isEmpty())
        terminal.Out << advice << '\n';
    if (waiting()) plugged->AwaitRefused(results);
    for (bool probed = true; waiting();) {
        if (probed) {
            said << plugged->WaitingLine(results, terminal.Utf8) << Qt::flush;
            if (terminal.OnWaiting) terminal.OnWaiting();
        }
        const std::vector<TListedPort> appeared = plugged->Next();
        probed = !appeared.empty();
        if (!probed) continue;
        const QList<TProbeResult> fresh = search.Run(appeared, command.Rates, command.OneAtATime);
        Replace(results, fresh);
        plugged->AwaitRefused(fresh);
    }
    terminal.Waited = search.TickWait().Waited();
    if (command.Json) {
        terminal.Out << SearchDocument(results, interrupted()).toJson();
    } else {
        terminal.Out << SummaryLine(results, interrupted()) << '\n' << RateNote(results);
        if (const QString advice = Advice(results);
            !plugged && !interrupted() && !advice.isEmpty())
            terminal.Out << advice << '\n';
    }
    terminal.Out.flush();
    return SearchExitStatus(results);
}

// Nothing in a terminal command shows a box; should something try, its text goes to stderr.
class TTerminalBoxes : public TDialogs {
public:
    explicit TTerminalBoxes(QTextStream& err) : FErr(err) {}
    void Message(const String& /*caption*/, const String& text) override { Print(text); }
    void Error(const String& /*caption*/, const String& text) override { Print(text); }

private:
    QTextStream& FErr;
    void Print(const String& text) { FErr << ErrorLine(QtString(text)) << '\n' << Qt::flush; }
};

// Why the output could not be written, such as "No space left on device"; empty when it could.
QString WriteError(QTextStream& out) {
    out.flush();
    if (out.status() == QTextStream::Ok) return {};
    const auto* file = qobject_cast<const QFileDevice*>(out.device());
    return file ? file->errorString() : QStringLiteral("the output failed");
}

}  // namespace

TCommand ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const TOptions o;
    parser.addOptions(
        {o.list, o.search, o.port, o.rate, o.oneAtATime, o.wait, o.json, o.help, o.version});
    if (!parser.parse(WithoutWindowOptions(arguments)))
        throw EUsageError(parser.errorText().toStdString());

    using enum TCommand::TKind;
    TCommand command;
    if (parser.isSet(o.help) || parser.isSet(o.version)) {
        command.Kind = parser.isSet(o.help) ? Help : Version;
        return command;
    }
    command.Kind = parser.isSet(o.list) ? List : parser.isSet(o.search) ? Search : Window;
    command.Json = parser.isSet(o.json);
    command.Ports = parser.values(o.port);
    command.Rates = RatesOf(parser.values(o.rate));
    command.OneAtATime = parser.isSet(o.oneAtATime);
    command.Wait = parser.isSet(o.wait);
    CheckCombination(parser, o, command);
    return command;
}

QString ErrorLine(const QString& message) {
    QString line = message;
    // A name written in capitals, such as COM, keeps them.
    if (line.size() > 1 && line[0].isUpper() && line[1].isLower()) line[0] = line[0].toLower();
    if (line.endsWith(u'.') && !line.endsWith(QStringLiteral(".."))) line.chop(1);
    return QStringLiteral("orvinto: ") + line;
}

bool AsksForTerminalCommand(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    return WithoutWindowOptions(arguments).size() > 1;
}

namespace {

int RunCommand(const QStringList& arguments, TTerminal& terminal) {
    using enum TCommand::TKind;
    TCommand command;
    try {
        command = ParseCommandLine(arguments);
        switch (command.Kind) {
            case Help:
                terminal.Out << kUsage << kHelp << Qt::flush;
                return 0;
            case Version:
                terminal.Out << "orvinto "
                             << QtString(FileVersion(terminal.Application.ExeName()))
                             << '\n'
                             << Qt::flush;
                return 0;
            case List:
                RequireListing(terminal.Map);
                return ListPorts(terminal.Application, terminal.Map, terminal.Out, command.Json);
            case Search:
                RequireListing(terminal.Map);
                return RunSearch(command, terminal);
            case Window:
                throw EUsageError("no command given");
        }
    } catch (const EUsageError& e) {
        terminal.Err << ErrorLine(QtString(e.Message())) << '\n' << kUsage << Qt::flush;
        return 2;
    } catch (const Exception& e) {
        terminal.Err << ErrorLine(QtString(e.Message())) << '\n' << Qt::flush;
    }
    return command.Kind == Search ? 3 : 1;
}

}  // namespace

int RunTerminalCommand(const QStringList& arguments, TTerminal& terminal) {
    const int status = RunCommand(arguments, terminal);
    if (const QString error = WriteError(terminal.Out); !error.isEmpty()) {
        terminal.Err << ErrorLine(QStringLiteral("write error: ") + error) << '\n' << Qt::flush;
        return kWriteErrorStatus;
    }
    return status;
}

int TerminalMain(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    TTerminalBoxes boxes(err);
    TQtMessageLoop loop;
    TApplication application(loop, boxes, StdString(QCoreApplication::applicationFilePath()));
    const TQuitSignals quitSignals([&application] { application.Terminate(); });
    TSystemRoots roots;
    roots.WinePrefix = UsersWinePrefix();
    const TSystemDeviceMap map(roots);
    TTerminal terminal{application, map, out, err};
    // QCoreApplication has set the locale from the environment.
    terminal.Utf8 = LocaleIsUtf8();
    const int status = RunTerminalCommand(app.arguments(), terminal);
    return quitSignals.ExitStatus(status);
}
