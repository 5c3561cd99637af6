// The machine's serial ports as the system device map lists them, from a fake sysfs tree: only
// ports a scan tool can be on, Bluetooth ports among them, found without opening any device, each
// with a COM number of its own; and those it leaves out that a user should know of.

#include <fcntl.h>
#include <unistd.h>
#include <QtTest>

#include "devicemap.h"
#include "portwords.h"
#include "faketree.h"
#include "virtualport.h"

namespace {

// A tty in the fake sysfs: `device` says whether a device is behind it, `type` is its UART type
// (none for ttys outside the serial core, such as USB adapters).
void AddTty(const QString& sysfs, const QString& name, bool device, const QByteArray& type = {}) {
    const QString dir = sysfs + "/class/tty/" + name;
    QDir().mkpath(device ? dir + "/device" : dir);
    if (!type.isNull()) WriteFile(dir + "/type", type + '\n');
}

}  // namespace

class TestDeviceMap : public QObject {
    Q_OBJECT
private slots:
    void listsOnlyPortsAScanToolCanBeOn_data();
    void listsOnlyPortsAScanToolCanBeOn();
    void bluetoothLinkIsUpOnceTheTtyHasItsParent();
    void sharedNumbersAreSettledByNameOrder();
    void comNumberOf_data();
    void comNumberOf();
    void otherDevicesGetStableDistinctNumbers();
    void aPortIsSetUpOnceUdevHasRecordedIt_data();
    void aPortIsSetUpOnceUdevHasRecordedIt();
};

void TestDeviceMap::listsOnlyPortsAScanToolCanBeOn_data() {
    QTest::addColumn<QByteArray>("active");
    QTest::addColumn<QByteArray>("consoles");
    QTest::newRow("console in sysfs") << QByteArray("tty0 ttyS0\n") << QByteArray();
    QTest::newRow("console in /proc/consoles")
        << QByteArray("tty0\n") << QByteArray("ttyS0                -W- (EC  p a)    4:64\n");
}

void TestDeviceMap::listsOnlyPortsAScanToolCanBeOn() {
    QFETCH(QByteArray, active);
    QFETCH(QByteArray, consoles);
    const QTemporaryDir root;
    const QString sysfs = root.filePath("sys");
    AddTty(sysfs, "console", false);
    AddTty(sysfs, "tty0", false);
    AddTty(sysfs, "ttyS0", true, "4");  // the kernel console
    AddTty(sysfs, "ttyS1", true, "0");  // a slot with no UART behind it
    AddTty(sysfs, "ttyS2", true, "4");  // a 16550A
    AddTty(sysfs, "ttyUSB0", true);
    AddTty(sysfs, "ttyAMA0", true, "32");  // a Raspberry Pi's PL011 UART
    // A bound Bluetooth port whose link is down: no device behind it until it is opened.
    AddTty(sysfs, "rfcomm0", false);
    WriteRfcommTty(sysfs + "/class/tty/rfcomm0", 0, 1);
    // A USB gadget's serial function and a software null modem: the other end is no scan tool.
    AddTty(sysfs, "ttyGS0", false);
    AddTty(sysfs, "tnt0", false);
    WriteFile(sysfs + "/class/tty/console/active", active);
    WriteFile(root.filePath("proc/consoles"), consoles);

    const TSystemDeviceMap map({sysfs, root.filePath("proc"), "/dev"});
    QStringList listed;
    for (const TDeviceValue& value : map.Values()) listed.append(value.Data + ' ' + value.Name);
    QCOMPARE(listed, (QStringList{"COM301 /dev/rfcomm0", "COM401 /dev/ttyAMA0", "COM3 /dev/ttyS2",
                                  "COM101 /dev/ttyUSB0"}));
    QCOMPARE(map.DeviceOf(101), "/dev/ttyUSB0");

    QVERIFY(map.IsBluetooth("/dev/rfcomm0"));
    QVERIFY(!map.IsBluetooth("/dev/ttyUSB0"));
    const TPortIdentity remote = map.IdentityOf("/dev/rfcomm0");
    QCOMPARE(remote.BluetoothAddress, "00:1D:A5:68:98:8B");
    QCOMPARE(remote.BluetoothChannel, 1);

    // The console is not probed, and the user learns why, with no advice to change the kernel's
    // command line for it.
    const QList<TNotProbed> left = map.NotProbed();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].Device, "/dev/ttyS0");
    QCOMPARE(QString::fromStdString(NotProbedReason(left[0])),
             "the kernel's console, where it writes its messages");
}

void TestDeviceMap::bluetoothLinkIsUpOnceTheTtyHasItsParent() {
    // The kernel moves the tty under the Bluetooth connection when the channel is up, and hangs
    // it up when the channel closes: here a pseudo-terminal whose master goes away.
    const QTemporaryDir root;
    const QString sysfs = root.filePath("sys");
    AddTty(sysfs, "rfcomm0", false);
    WriteFile(sysfs + "/class/tty/rfcomm0/dev", "216:0\n");
    TVirtualPort port;
    const int fd = ::open(port.Path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    const TSystemDeviceMap map({sysfs, root.filePath("proc"), root.filePath("dev")});
    const QString device = root.filePath("dev/rfcomm0");

    QCOMPARE(map.LinkState(device, fd), TLinkState::Connecting);
    QVERIFY(QDir().mkpath(sysfs + "/class/tty/rfcomm0/device"));
    QCOMPARE(map.LinkState(device, fd), TLinkState::Up);
    port.Unplug();
    QCOMPARE(map.LinkState(device, fd), TLinkState::Failed);
    ::close(fd);
}

void TestDeviceMap::sharedNumbersAreSettledByNameOrder() {
    const int shared = ComNumberOf("ttyJ139");
    QCOMPARE(ComNumberOf("ttyVK0"), shared);
    // A device whose own number is the next one keeps it.
    QString neighbour;
    for (int i = 0; neighbour.isEmpty(); ++i)
        if (ComNumberOf(QStringLiteral("ttyN%1").arg(i)) == shared + 1)
            neighbour = QStringLiteral("ttyN%1").arg(i);

    const QList<int> numbers = ComNumbersOf({"ttyVK0", neighbour, "ttyUSB0", "ttyJ139"});
    QCOMPARE(numbers, (QList<int>{shared + 2, shared + 1, 101, shared}));
    // The same numbers whatever order the devices are found in.
    QCOMPARE(ComNumbersOf({"ttyJ139", "ttyUSB0", neighbour, "ttyVK0"}),
             (QList<int>{shared, 101, shared + 1, shared + 2}));
    QCOMPARE(ComNumbersOf({"ttyVK0"}), QList<int>{shared});
}

void TestDeviceMap::comNumberOf_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("com");
    QTest::newRow("ttyS0") << "ttyS0" << 1;
    QTest::newRow("ttyS3") << "ttyS3" << 4;
    QTest::newRow("ttyUSB0") << "ttyUSB0" << 101;
    QTest::newRow("ttyUSB12") << "ttyUSB12" << 113;
    QTest::newRow("ttyACM1") << "ttyACM1" << 202;
    QTest::newRow("rfcomm0") << "rfcomm0" << 301;
    QTest::newRow("ttyAMA0") << "ttyAMA0" << 401;
}

void TestDeviceMap::comNumberOf() {
    QFETCH(QString, device);
    QFETCH(int, com);
    QCOMPARE(ComNumberOf(device), com);
}

void TestDeviceMap::otherDevicesGetStableDistinctNumbers() {
    const QStringList others = {"ttyXRUSB0", "ttyMFD1", "ttyS100", "ttyUSB100", "ttyO2", "ttymxc0"};
    QSet<int> numbers;
    for (const QString& name : others) {
        const int com = ComNumberOf(name);
        QVERIFY2(com >= 1000 && com <= 65535, qPrintable(name));
        QCOMPARE(ComNumberOf(name), com);
        numbers.insert(com);
    }
    QCOMPARE(numbers.size(), others.size());
}

void TestDeviceMap::aPortIsSetUpOnceUdevHasRecordedIt_data() {
    QTest::addColumn<bool>("udevRuns");     // its database is there
    QTest::addColumn<QByteArray>("number");  // the tty's dev attribute; none when null
    QTest::addColumn<bool>("recorded");      // udev's record of 188:0 is there
    QTest::addColumn<bool>("setUp");
    QTest::newRow("recorded") << true << QByteArray("188:0\n") << true << true;
    QTest::newRow("not yet recorded") << true << QByteArray("188:0\n") << false << false;
    QTest::newRow("another device recorded") << true << QByteArray("188:1\n") << true << false;
    QTest::newRow("no udev: nobody changes the node") << false << QByteArray("188:0\n") << false
                                                      << true;
    QTest::newRow("no number to look it up by") << true << QByteArray() << false << true;
}

void TestDeviceMap::aPortIsSetUpOnceUdevHasRecordedIt() {
    QFETCH(bool, udevRuns);
    QFETCH(QByteArray, number);
    QFETCH(bool, recorded);
    QFETCH(bool, setUp);
    const QTemporaryDir root;
    const QString sysfs = root.filePath("sys");
    AddTty(sysfs, "ttyUSB0", true);
    if (!number.isNull()) QVERIFY(WriteFile(sysfs + "/class/tty/ttyUSB0/dev", number));
    if (udevRuns) QVERIFY(QDir(root.path()).mkpath("udev/data"));
    if (recorded) QVERIFY(SetUpUsbTty(root.path(), 0));
    const TSystemDeviceMap map({sysfs, root.filePath("proc"), root.filePath("dev"),
                                root.filePath("udev")});

    QCOMPARE(map.SetUp(root.filePath("dev/ttyUSB0")), setUp);
}

QTEST_GUILESS_MAIN(TestDeviceMap)
#include "test_devicemap.moc"
