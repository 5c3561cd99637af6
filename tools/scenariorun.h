#pragma once
// One search of the real main window without a screen, printed for acceptance checks: the
// window's title, each box as it appears (answered with OK at once), the footer's outcome, and the
// log with its red text marked. The same on every platform, so that their outputs can be compared
// byte for byte.

#include <ostream>

class TApplication;
class TRecordedBoxes;
class TSerialPortMap;

// Prints "title: <window title>", then lets the search run, its boxes echoed by `boxes` (which
// must write to `out`), then "footer: <text>" and "log:" with the log's text, red runs wrapped in
// <red>…</red>.
void RunScenario(TApplication& application, const TSerialPortMap& registry, std::ostream& out);
