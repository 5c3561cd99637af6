/*
 * Strips Qt's window options from a command line, keeping the program name and every other
 * argument in its order. A double-dash spelling is folded to one dash before matching. An option
 * from kWithValue also drops the argument after it, while kAlone options and kJoinedValue prefixes
 * drop only themselves.
 */
#include "windowoptions.h"

#include <algorithm>
#include <iterator>

namespace {

// Those of QGuiApplication, QApplication and the X11 platform, each also with two dashes.
constexpr const char* kWithValue[] = {
    "-platform",    "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle",       "-session",       "-style",  "-stylesheet",
    "-display",     "-geometry",           "-title",         "-icon",   "-name",
    "-visual"};
constexpr const char* kAlone[] = {"-reverse", "-widgetcount", "-testability",
                                  "-nograb",  "-dograb",      "-sync"};
// Given as -style=Fusion.
constexpr const char* kJoinedValue[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

bool IsOneOf(const QString& option, const auto& names) {
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* name) { return option == QLatin1String(name); });
}

bool StartsWithOneOf(const QString& option, const auto& prefixes) {
    return std::any_of(std::begin(prefixes), std::end(prefixes), [&](const char* prefix) {
        return option.startsWith(QLatin1String(prefix));
    });
}

}  // namespace

QStringList WithoutWindowOptions(const QStringList& arguments) {
    // The program name is kept without being examined; an empty list gives an empty list.
    QStringList left = arguments.mid(0, 1);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const QString option =
            argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
        // Stepping past the end when the value is missing only ends the loop: {"prog",
        // "-platform", "xcb", "run"} gives {"prog", "run"}.
        if (IsOneOf(option, kWithValue))
            ++i;  // and its value
        else if (!IsOneOf(option, kAlone) && !StartsWithOneOf(option, kJoinedValue))
            left.append(argument);
    }
    return left;
}
