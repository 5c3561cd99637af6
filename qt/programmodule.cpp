/*
 * Loads a shared library that sits beside the running executable, found through /proc/self/exe,
 * resolves one entry function and calls it with the program's arguments.
 */
#include "programmodule.h"

#include <QFileInfo>
#include <QLibrary>
#include <QTextStream>

#include "commandline.h"

int RunModuleMain(const QString& path, const char* entry, int argc, char* argv[]) {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QLibrary module(QFileInfo(program).path() + u'/' + path);
    using TMain = int (*)(int, char*[]);
    const auto main = reinterpret_cast<TMain>(module.resolve(entry));
    if (!main) {
        QTextStream(stderr) << ErrorLine(module.errorString()) << '\n';
        return 1;
    }
    return main(argc, argv);
}
