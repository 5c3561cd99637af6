// The port controller: the sorted port list and the boxes for a port that cannot be used.

#include <QtTest>

#include "apdcomport.h"
#include "application.h"
#include "devicemap.h"
#include "portmap.h"
#include "qtmessageloop.h"
#include "quencomports.h"
#include "recordedboxes.h"
#include "textlists.h"

namespace {

// Members are built in declaration order, and each later one needs the earlier: boxes and loop
// before the application that takes them, the device map before the port map over it, and the
// port, map and application before the controller.
struct TController {
    explicit TController(const QStringList& portNames = {}) : devices(Values(portNames)) {}
    static QList<TDeviceValue> Values(const QStringList& portNames) {
        QList<TDeviceValue> values;
        // Each registry name is paired with a device path made from it, so "COM7" goes with
        // "/dev/xCOM7".
        for (const QString& name : portNames) values.append({"/dev/x" + name, name});
        return values;
    }
    TRecordedBoxes boxes;
    TQtMessageLoop loop;
    TApplication application{loop, boxes, "/usr/bin/orvinto"};
    const TStaticDeviceMap devices;
    const TLinuxPortMap map{devices};
    TApdComPort port{nullptr, application, map};
    TQuenComPort controller{port, map, application};
};

}  // namespace

class TestQuenComPorts : public QObject {
    Q_OBJECT
private slots:
    void portList_data();
    void portList();
    void notificationsFireOnEveryChange();
    void portNumberKeepsItsLow16Bits();
    void sendingToAClosedPortSaysSo();
};

void TestQuenComPorts::portList_data() {
    QTest::addColumn<QStringList>("registry");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("error");
    QTest::newRow("numeric order")
        << QStringList{"COM1", "COM10", "COM2"} << QStringList{"1", "2", "10"} << "";
    QTest::newRow("none") << QStringList{} << QStringList{} << "";
    QTest::newRow("single") << QStringList{"COM7"} << QStringList{"7"} << "";
    // A single name is listed as it stands after its prefix, even when it is not a number; among
    // other names a non-number raises EConvertError instead.
    QTest::newRow("single, not a number") << QStringList{"CNCA0"} << QStringList{"A0"} << "";
    QTest::newRow("prefix by position")
        << QStringList{"XYZ4", "COM3"} << QStringList{"3", "4"} << "";
    QTest::newRow("not a number among others")
        << QStringList{"COM1", "CNCA0", "COM2"} << QStringList{}
        << "'A0' is not a valid integer value";
    // "COM" leaves the empty string, which fails the same conversion.
    QTest::newRow("short name") << QStringList{"COM", "COM2"} << QStringList{}
                                << "'' is not a valid integer value";
}

void TestQuenComPorts::portList() {
    QFETCH(QStringList, registry);
    QFETCH(QStringList, list);
    QFETCH(QString, error);
    TController c(registry);
    // A row expecting an error fails at the QVERIFY if nothing is thrown; a row expecting a list
    // fails at the message comparison if EConvertError is thrown.
    try {
        QCOMPARE(QtList(c.controller.GetPortList()), list);
        QVERIFY(error.isEmpty());
    } catch (const EConvertError& e) {
        QCOMPARE(QString::fromStdString(e.Message()), error);
    }
}

void TestQuenComPorts::notificationsFireOnEveryChange() {
    TController c;
    QStringList calls;
    c.controller.OnBaudChanged = [&](TObject* sender) {
        // On failure QCOMPARE returns only from the lambda; the failure is still recorded for the
        // test.
        QCOMPARE(sender, static_cast<TObject*>(&c.controller));
        calls << "baud";
    };
    c.controller.OnPortNumberChanged = [&](TObject*) { calls << "port"; };
    c.controller.SetBaud(9600);
    c.controller.SetBaud(9600);
    c.controller.SetPortNumber(3);
    c.controller.SetPortNumber(3);
    // Setting the same value again fires again: four calls for four sets.
    QCOMPARE(calls, (QStringList{"baud", "baud", "port", "port"}));
    QCOMPARE(c.port.Baud(), 9600);
    QCOMPARE(c.port.ComNumber(), 3);
}

void TestQuenComPorts::portNumberKeepsItsLow16Bits() {
    TController c({"COM1"});
    // 65537 is 0x10001, whose low 16 bits give port 1.
    c.controller.SetPortNumber(65537);
    QCOMPARE(c.port.ComNumber(), 1);
    // 65536 keeps none of its bits, port 0, which counts as no port selected, so OpenPort refuses
    // with one box.
    c.controller.SetPortNumber(65536);
    QVERIFY(!c.controller.OpenPort());
    QCOMPARE(QtList(c.boxes.Lines), QStringList{"box: orvinto: COM port is not selected."});
}

void TestQuenComPorts::sendingToAClosedPortSaysSo() {
    TController c;
    // Sending on a port never opened gives the one box.
    c.controller.SendText("AT@1\r");
    c.controller.ClosePort();  // silent: the port is not open
    QCOMPARE(QtList(c.boxes.Lines), QStringList{"box: orvinto: COM Port Closed"});
}

QTEST_GUILESS_MAIN(TestQuenComPorts)
#include "test_quencomports.moc"
