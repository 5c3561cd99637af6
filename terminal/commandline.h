#pragma once
// The command line. `orvinto` alone, or with Qt's window options, opens the window; --list and
// --search answer in the terminal without it, on the application core alone: no window toolkit,
// no display.

#include <QList>
#include <QStringList>
#include <chrono>
#include <functional>

#include "sysutils.h"
#include "tickwait.h"

class QTextStream;
class TApplication;
class TDeviceMap;

class EUsageError : public Exception {  // the arguments ask for nothing this program does
public:
    using Exception::Exception;
};

struct TCommand {
    enum class TKind { Window, Help, Version, List, Search } Kind = TKind::Window;
    bool Json = false;
    QStringList Ports;  // as given: COM names, device paths or links to them
    QList<int> Rates;   // in the order to probe them: 38400 and 9600 unless given
    bool OneAtATime = false;
    bool Wait = false;  // go on probing each port that appears until a scan tool answers
};

// `arguments` starts with the program's name. Raises EUsageError.
TCommand ParseCommandLine(const QStringList& arguments);

// Where a terminal command runs: the application it ends with, the ports it sees, where it
// writes, and the tick of its waits.
struct TTerminal {
    TApplication& Application;
    const TDeviceMap& Map;
    QTextStream& Out;
    QTextStream& Err;
    std::chrono::milliseconds Tick = TTickWait::kTick;
    // Whether the terminal shows UTF-8; otherwise its lines stay ASCII.
    bool Utf8 = true;
    // Set by a search: how long it waited, which tells its waiting from its work.
    std::chrono::steady_clock::duration Waited{};
    // Called as a search with --wait starts waiting for a port to appear.
    std::function<void()> OnWaiting{};
};

// Runs the terminal command that `arguments` asks for and returns its exit status. Output that
// cannot be written is reported on Err, with a status of its own.
int RunTerminalCommand(const QStringList& arguments, TTerminal& terminal);

// Whether the program's arguments ask for a terminal command: any but Qt's window options do.
bool AsksForTerminalCommand(int argc, char* argv[]);

// The program's entry when it is given a terminal command.
int TerminalMain(int argc, char* argv[]);

// An error message as GNU tools print it: "orvinto: ", then the message starting in lower case,
// without a closing period.
QString ErrorLine(const QString& message);
