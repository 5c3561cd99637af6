/*
 * Runs the simulated devices in an event loop of their own and publishes their paths once, before
 * the loop starts.
 */
#include "simdevices.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>

#include "benchcommon.h"

int RunDevices(int argc, char* argv[], int count, int paths, int done) {
    QCoreApplication app(argc, argv);
    const TSimulatedPorts devices(count);
    QByteArray list;
    for (const auto& port : devices.Ports) {
        port->LetGo();
        list += port->Path().toLocal8Bit() + '\n';
    }
    if (::write(paths, list.constData(), list.size()) != list.size()) return 1;
    QSocketNotifier searcher(done, QSocketNotifier::Read);
    QObject::connect(&searcher, &QSocketNotifier::activated, &app, [&] {
        char byte;
        // A read that returns no byte, because the writer closed its end or the read failed, ends
        // the loop; any byte that does arrive is read and ignored.
        if (::read(done, &byte, 1) != 1) QCoreApplication::quit();
    });
    return app.exec();
}
