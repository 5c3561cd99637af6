// orvinto-demo: the real main window on two virtual ports, with no hardware: a simulated scan
// tool answering at 9600 baud on COM3 and a silent device on COM1. Press Start to watch a search.

#include <QApplication>
#include <QDir>

#include "application.h"
#include "devicemap.h"
#include "main.h"
#include "messageboxes.h"
#include "paths.h"
#include "portmap.h"
#include "qtmessageloop.h"
#include "scantool.h"
#include "virtualport.h"

namespace {

TPortIdentity DemoDevice(const QString& device, const String& product, const String& serial) {
    TPortIdentity identity;
    identity.Device = StdString(device);
    identity.Description = product;
    identity.Manufacturer = "Orvinto demo";
    identity.SerialNumber = serial;
    return identity;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TVirtualPort silentPort, toolPort;
    TScanTool silent(silentPort);
    TScanTool tool(toolPort, {9600});
    TStaticDeviceMap devices({{silentPort.Path(), "COM1"}, {toolPort.Path(), "COM3"}});
    devices.AddIdentity(DemoDevice(silentPort.Path(), "silent device", {}));
    devices.AddIdentity(DemoDevice(toolPort.Path(), "scan tool", "DEMO0003"));
    const TLinuxPortMap registry(devices);

    TQtMessageLoop loop;
    TMessageBoxes dialogs;
    TApplication application(
        loop, dialogs, StdString(QDir(QCoreApplication::applicationDirPath()).filePath("orvinto")));
    const auto form = CreateMainForm(application, registry);
    // Beside the real program, the demo's window says that it touches no real port.
    form->SetCaption(form->Caption() + " — demo on simulated ports");
    form->Show();
    application.Run();
    return 0;
}
