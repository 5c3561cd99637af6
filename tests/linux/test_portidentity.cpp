// What a port is known by, looked up in fake /dev and sysfs trees.

#include <QtTest>

#include "faketree.h"
#include "portidentity.h"
#include "portwords.h"

class TestPortIdentity : public QObject {
    Q_OBJECT
private slots:
    void stableName_data();
    void stableName();
    void usbAdapterDescribesItselfAndNoOtherPortDoes();
};

void TestPortIdentity::stableName_data() {
    QTest::addColumn<QStringList>("links");  // "by-id/NAME" or "by-path/NAME", to the device
    QTest::addColumn<QString>("expected");
    const QString id = "by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const QString path = "by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
    QTest::newRow("by-id preferred") << QStringList{path, id} << id;
    QTest::newRow("by-path when no by-id") << QStringList{path} << path;
    QTest::newRow("no link") << QStringList{} << QString();
}

void TestPortIdentity::stableName() {
    QFETCH(QStringList, links);
    QFETCH(QString, expected);
    QTemporaryDir dev;
    QVERIFY(QDir(dev.path()).mkpath("serial/by-id") && QDir(dev.path()).mkpath("serial/by-path"));
    for (const char* name : {"ttyUSB0", "ttyUSB1"}) {
        QFile device(dev.filePath(name));
        QVERIFY(device.open(QIODevice::WriteOnly));
    }
    // Another adapter's links, in both folders, must not be taken for this one's.
    QVERIFY(QFile::link("../../ttyUSB1", dev.filePath("serial/by-id/usb-Other-if00-port0")));
    QVERIFY(QFile::link("../../ttyUSB1", dev.filePath("serial/by-path/pci-other-port0")));
    for (const QString& link : links)
        QVERIFY(QFile::link("../../ttyUSB0", dev.filePath("serial/" + link)));

    const QString found = StableNameOf(dev.filePath("ttyUSB0"), dev.path());
    QCOMPARE(found, expected.isEmpty() ? QString() : dev.filePath("serial/" + expected));
}

void TestPortIdentity::usbAdapterDescribesItselfAndNoOtherPortDoes() {
    // sysfs as the kernel lays it out: the tty's device is a USB interface, whose parent is the
    // USB device with the descriptors.
    QTemporaryDir root;
    const QDir sys(root.filePath("sys"));
    const QString usb = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
    const QString uart = "devices/platform/serial8250/tty/ttyS1";
    QVERIFY(sys.mkpath(usb + "/1-2:1.0/ttyUSB0") && sys.mkpath(uart) && sys.mkpath("class/tty"));
    const QMap<QString, QByteArray> descriptors{{"idVendor", "0403\n"},
                                                {"idProduct", "6001\n"},
                                                {"manufacturer", "FTDI\n"},
                                                {"product", "FT232R USB UART\n"},
                                                {"serial", "A50285BI\n"}};
    for (auto it = descriptors.begin(); it != descriptors.end(); ++it) {
        QFile file(sys.filePath(usb + "/" + it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(it.value()) > 0);
    }
    QVERIFY(sys.mkpath("class/tty/ttyUSB0") && sys.mkpath("class/tty/ttyS1"));
    QVERIFY(QFile::link(sys.filePath(usb + "/1-2:1.0/ttyUSB0"),
                        sys.filePath("class/tty/ttyUSB0/device")));
    QVERIFY(QFile::link(sys.filePath(uart), sys.filePath("class/tty/ttyS1/device")));
    // A connected Bluetooth port, under its link, under the USB Bluetooth adapter.
    const QString link = usb + "/1-2:1.0/bluetooth/hci0/hci0:256";
    QVERIFY(sys.mkpath(link + "/rfcomm1") && sys.mkpath("class/tty/rfcomm1"));
    QVERIFY(QFile::link(sys.filePath(link), sys.filePath("class/tty/rfcomm1/device")));
    QVERIFY(WriteRfcommTty(sys.filePath("class/tty/rfcomm1"), 1, 2));
    TSystemRoots roots;
    roots.Sysfs = sys.path();
    roots.Dev = root.filePath("dev");

    const TPortIdentity adapter = PortIdentityOf(roots.Dev + "/ttyUSB0", roots);
    QCOMPARE(adapter.Device, (roots.Dev + "/ttyUSB0").toStdString());
    QCOMPARE(adapter.Manufacturer, "FTDI");
    QCOMPARE(adapter.Description, "FT232R USB UART");
    QCOMPARE(adapter.VidPid, "0403:6001");
    QCOMPARE(adapter.SerialNumber, "A50285BI");

    const TPortIdentity onBoard = PortIdentityOf(roots.Dev + "/ttyS1", roots);
    QCOMPARE(onBoard.Device, (roots.Dev + "/ttyS1").toStdString());
    QVERIFY(onBoard.Manufacturer.empty() && onBoard.VidPid.empty() && onBoard.SerialNumber.empty());

    // Its remote is what a user knows a Bluetooth port by; the adapter is no part of it.
    const TPortIdentity bluetooth = PortIdentityOf(roots.Dev + "/rfcomm1", roots);
    QCOMPARE(bluetooth.BluetoothAddress, "00:1D:A5:68:98:8B");
    QCOMPARE(bluetooth.BluetoothChannel, 2);
    QVERIFY(bluetooth.Manufacturer.empty() && bluetooth.VidPid.empty());
    QCOMPARE(DescribeIdentity(bluetooth).back(), "Bluetooth: 00:1D:A5:68:98:8B, channel 2");
}

QTEST_GUILESS_MAIN(TestPortIdentity)
#include "test_portidentity.moc"
