// The machine's serial ports as the system device map lists them, from a fake sysfs tree: only
// ports a scan tool can be on, found without opening any device, each with a COM number of its
// own.

#include <QtTest>

#include "devicemap.h"

namespace {

void Write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(content);
}

// A tty in the fake sysfs: `device` says whether a device is behind it, `type` is its UART type
// (none for ttys outside the serial core, such as USB adapters).
void AddTty(const QString& sysfs, const QString& name, bool device, const QByteArray& type = {}) {
    const QString dir = sysfs + "/class/tty/" + name;
    QDir().mkpath(device ? dir + "/device" : dir);
    if (!type.isNull()) Write(dir + "/type", type + '\n');
}

}  // namespace

class TestDeviceMap : public QObject {
    Q_OBJECT
private slots:
    void listsOnlyPortsAScanToolCanBeOn_data();
    void listsOnlyPortsAScanToolCanBeOn();
    void sharedNumbersAreSettledByNameOrder();
    void comNumberOf_data();
    void comNumberOf();
    void otherDevicesGetStableDistinctNumbers();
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
    Write(sysfs + "/class/tty/console/active", active);
    Write(root.filePath("proc/consoles"), consoles);

    const TSystemDeviceMap map({sysfs, root.filePath("proc"), "/dev"});
    const QList<TRegistryValue> values = map.Values();
    QCOMPARE(values.size(), 2);
    QCOMPARE(values[0].Name, "/dev/ttyS2");
    QCOMPARE(values[0].Data, "COM3");
    QCOMPARE(values[1].Name, "/dev/ttyUSB0");
    QCOMPARE(values[1].Data, "COM101");
    QCOMPARE(map.DeviceOf(101), "/dev/ttyUSB0");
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

QTEST_GUILESS_MAIN(TestDeviceMap)
#include "test_devicemap.moc"
