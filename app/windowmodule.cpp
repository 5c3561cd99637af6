/*
 * Finds the window's module beside the program's resolved file, then calls OrvintoWindowMain with
 * the program's own arguments.
 */
#include "windowmodule.h"

#include <QFileInfo>
#include <QLibrary>
#include <QTextStream>

int RunWindowModule(int argc, char* argv[]) {
    // The program's own file: there is no application object yet to ask.
    const QString programDir =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
    QLibrary module(programDir + QStringLiteral("/" ORVINTO_WINDOW_MODULE));
    using TEntry = int (*)(int, char*[]);
    // resolve loads the library if it is not yet loaded, and it fails for a missing library as for
    // a missing symbol.
    const auto entry = reinterpret_cast<TEntry>(module.resolve("OrvintoWindowMain"));
    if (!entry) {
        QTextStream(stderr) << "orvinto: cannot open the window: " << module.errorString() << '\n';
        return 1;
    }
    return entry(argc, argv);
}
