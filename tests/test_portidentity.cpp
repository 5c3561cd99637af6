// The stable name of a port, looked up in a fake /dev tree of udev's links.

#include <QtTest>

#include "portidentity.h"

class TestPortIdentity : public QObject {
    Q_OBJECT
private slots:
    void stableName_data();
    void stableName();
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

QTEST_GUILESS_MAIN(TestPortIdentity)
#include "test_portidentity.moc"
