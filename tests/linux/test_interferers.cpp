// A USB serial adapter that brltty has taken has no port to list: it is named, with the remedy,
// from fake sysfs, proc and udev trees.

#include <QtTest>

#include "faketree.h"
#include "interferers.h"
#include "portwords.h"
#include "systemports.h"

namespace {}  // namespace

class TestInterferers : public QObject {
    Q_OBJECT
private slots:
    void adapterTakenByBrltty_data();
    void adapterTakenByBrltty();
};

void TestInterferers::adapterTakenByBrltty_data() {
    QTest::addColumn<QString>("vidPid");
    QTest::addColumn<bool>("hasTty");
    QTest::addColumn<bool>("brlttyRuns");
    // A null value writes no udev record at all, while an empty one writes a record whose driver
    // entry is blank.
    QTest::addColumn<QByteArray>("udevDriver");  // BRLTTY_BRAILLE_DRIVER in udev's database
    QTest::addColumn<QString>("reason");         // how the reason starts; empty when none
    QTest::newRow("CH340 while brltty runs")
        << "1a86:7523" << false << true << QByteArray() << "brltty (PID 4321), the braille";
    QTest::newRow("CH340 marked by brltty's rules")
        << "1a86:7523" << false << false << QByteArray("bm") << "udev has marked the USB serial";
    // The record is there but names no braille driver, so nothing is reported, though no tty
    // exists.
    QTest::newRow("CH340 kept from brltty by the user's rule")
        << "1a86:7523" << false << false << QByteArray("") << QString();
    QTest::newRow("CH340 with its port")
        << "1a86:7523" << true << true << QByteArray("bm") << QString();
    // Here brltty runs and no tty exists, yet this vendor and product pair yields no reason.
    QTest::newRow("a mouse while brltty runs")
        << "046d:c077" << false << true << QByteArray() << QString();
}

void TestInterferers::adapterTakenByBrltty() {
    QFETCH(QString, vidPid);
    QFETCH(bool, hasTty);
    QFETCH(bool, brlttyRuns);
    QFETCH(QByteArray, udevDriver);
    QFETCH(QString, reason);
    const QTemporaryDir root;
    TSystemRoots roots{root.filePath("sys"), root.filePath("proc"), root.filePath("dev"),
                       root.filePath("udev")};
    const QString usb = roots.Sysfs + "/devices/pci0000:00/0000:00:14.0/usb1/1-1";
    // "1a86:7523" splits into "1a86" (the first four characters) and "7523" (from index 5), each
    // written as sysfs would show it.
    WriteFile(usb + "/idVendor", vidPid.left(4).toLatin1() + '\n');
    WriteFile(usb + "/idProduct", vidPid.mid(5).toLatin1() + '\n');
    WriteFile(usb + "/product", "USB Serial\n");
    // This device number matches the udev record name c189:1 written below.
    WriteFile(usb + "/dev", "189:1\n");
    // With a tty, the port's directory sits under the adapter's interface; without one, only the
    // bare interface is there.
    QVERIFY(QDir().mkpath(usb + (hasTty ? "/1-1:1.0/ttyUSB0/tty/ttyUSB0" : "/1-1:1.0")));
    QVERIFY(QDir().mkpath(roots.Sysfs + "/bus/usb/devices"));
    QVERIFY(QFile::link(usb, roots.Sysfs + "/bus/usb/devices/1-1"));
    // Process 1 gives the scan of proc a process that is not brltty to pass over.
    WriteFile(roots.Proc + "/1/comm", "systemd\n");
    if (brlttyRuns) WriteFile(roots.Proc + "/4321/comm", "brltty\n");
    if (!udevDriver.isNull())
        WriteFile(roots.Udev + "/data/c189:1", "E:ID_VENDOR=1a86\nE:BRLTTY_BRAILLE_DRIVER=" +
                                                   udevDriver + "\nE:ID_MODEL=USB_Serial\n");

    const QList<TNotProbed> left = PortsNotProbed(roots);
    if (reason.isEmpty()) {
        QCOMPARE(left.size(), 0);
        return;
    }
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].Kind, TNotProbed::TKind::TakenByBrltty);
    // With no tty there is no device to name, so only the vendor and product pair identifies the
    // adapter.
    QCOMPARE(left[0].Device, "");
    QCOMPARE(left[0].VidPid, vidPid.toStdString());
    const QString said = QString::fromStdString(NotProbedReason(left[0]));
    QVERIFY2(said.startsWith(reason), qPrintable(said));
    // The text names the adapter by its pair and its product file, and ends with the remedy.
    QVERIFY2(said.contains("1a86:7523 (USB Serial)") &&
                 said.endsWith("remove brltty (sudo apt remove brltty), then unplug "
                               "the adapter and plug it in again."),
             qPrintable(said));
}

QTEST_GUILESS_MAIN(TestInterferers)
#include "test_interferers.moc"
