// The Linux watch for ports plugged in, on a fake tree whose files change as the kernel's and
// udev's do: a port that another program holds when it is set up is told as refused, and told as
// appeared once the holder lets go, by what letting go does to the port or its lock, or by the
// schedule when nothing shows.

#include <QtTest>
#include <chrono>

#include "devicemap.h"
#include "fakeroots.h"
#include "faketree.h"
#include "lockholder.h"
#include "namedprocess.h"
#include "paths.h"
#include "portwatch.h"
#include "virtualport.h"

namespace {

using namespace std::chrono_literals;

// Long enough for the settling and a loaded machine; the checks end as soon as the watch tells.
constexpr int kPatience = 30000;
// Names that no other test's are likely to have at the same time.
constexpr int kMinor = 61;

// How another program holds the port, and how it lets go.
enum class THold {
    LockRemoved,  // a lock file naming it, which it removes
    Closed,       // the port open, until it ends
    LockLeft,     // a lock file naming it, left behind when it ends: nothing shows but the schedule
};

// Another program holding a fake tree's port `node` (a virtual port's path), by the lock file
// `lock` or with the port open.
class THolder {
public:
    THolder(THold hold, const QString& lock, const QString& node) : FHold(hold) {
        if (hold == THold::Closed)
            FOpen = std::make_unique<TNamedProcess>(QStringLiteral("gpsd"), node);
        else
            FLock = std::make_unique<TLockHolder>(node, lock);
    }
    qint64 Pid() const { return FOpen ? FOpen->Pid() : FLock->Pid(); }
    void LetGo() {
        switch (FHold) {
            case THold::LockRemoved:
                return FLock->Unlock();
            case THold::Closed:
                return FOpen->End();
            case THold::LockLeft:
                return FLock->Kill();
        }
    }

private:
    THold FHold;
    std::unique_ptr<TLockHolder> FLock;
    std::unique_ptr<TNamedProcess> FOpen;
};

// A fake tree with udev running, its ports' holders looked for through the machine's /proc (which
// shows the test's own children), and what its watch tells.
struct TTree {
    TTree() { MakeUdevTree(dir.path()); }
    QString Device(int minor) const { return dir.filePath("dev/ttyUSB%1").arg(minor); }
    QString Lock(int minor) const {
        return roots.LockDirs.value(0) + "/LCK..ttyUSB" + QString::number(minor);
    }
    std::unique_ptr<TLinuxPortWatch> Watch(TRetrySchedule retry) {
        return std::make_unique<TLinuxPortWatch>(
            map,
            [this](const std::vector<TRegistryValue>& ports) {
                for (const TRegistryValue& port : ports) appeared.append(QtString(port.Name));
            },
            [this](const std::vector<TRefusedPort>& ports) {
                for (const TRefusedPort& port : ports) refused.push_back(port);
            },
            5ms, retry);
    }

    QTemporaryDir dir;
    const TSystemRoots roots = [this] {
        TSystemRoots fake = FakeRoots(dir.path());
        fake.Proc = QStringLiteral("/proc");
        return fake;
    }();
    const TSystemDeviceMap map{roots};
    QStringList appeared;
    std::vector<TRefusedPort> refused;
};

// Only events can tell a port free before this.
constexpr TRetrySchedule kNever{std::chrono::hours(1), std::chrono::hours(1)};

}  // namespace

Q_DECLARE_METATYPE(THold)

class TestLinuxPortWatch : public QObject {
    Q_OBJECT
private slots:
    void aHeldPortIsToldOnceItsHolderLetsGo_data();
    void aHeldPortIsToldOnceItsHolderLetsGo();
    void aWaitingPortUnpluggedIsForgotten();
};

void TestLinuxPortWatch::aHeldPortIsToldOnceItsHolderLetsGo_data() {
    QTest::addColumn<THold>("hold");
    QTest::addColumn<bool>("pluggedIn");  // or there from the start, and handed back to the watch
    QTest::addColumn<bool>("bySchedule");
    QTest::newRow("plugged in, its lock removed") << THold::LockRemoved << true << false;
    QTest::newRow("plugged in, closed") << THold::Closed << true << false;
    QTest::newRow("plugged in, its lock left behind") << THold::LockLeft << true << true;
    QTest::newRow("handed back, its lock removed") << THold::LockRemoved << false << false;
    QTest::newRow("handed back, closed") << THold::Closed << false << false;
    QTest::newRow("handed back, its lock left behind") << THold::LockLeft << false << true;
}

void TestLinuxPortWatch::aHeldPortIsToldOnceItsHolderLetsGo() {
    QFETCH(THold, hold);
    QFETCH(bool, pluggedIn);
    QFETCH(bool, bySchedule);
    TTree tree;
    TVirtualPort port, marker;
    THolder holder(hold, tree.Lock(kMinor), port.Path());
    QVERIFY(holder.Pid() > 0);
    if (!pluggedIn) QVERIFY(PlugInUsbTty(tree.dir.path(), kMinor, port.Path()));
    const auto watch = tree.Watch(bySchedule ? TRetrySchedule{10ms, 40ms} : kNever);

    if (pluggedIn) {
        QVERIFY(PlugInUsbTty(tree.dir.path(), kMinor, port.Path()));
        QTRY_COMPARE_WITH_TIMEOUT(tree.refused.size(), std::size_t(1), kPatience);
        const TRefusedPort& refused = tree.refused.front();
        QCOMPARE(QtString(refused.Port.Name), tree.Device(kMinor));
        QCOMPARE(QtString(refused.Port.Data), QStringLiteral("COM%1").arg(101 + kMinor));
        const auto* held = std::get_if<THeld>(&refused.Reason);
        QVERIFY(held);
        QCOMPARE(held->Holder.Pid, holder.Pid());
    } else {
        // As a search hands back a port that another program took first.
        watch->Await({StdString(tree.Device(kMinor)), "COM162"});
        // Once the watch has looked at it, held still: it looks when another port is plugged in.
        QVERIFY(PlugInUsbTty(tree.dir.path(), kMinor + 1, marker.Path()));
        QTRY_COMPARE_WITH_TIMEOUT(tree.appeared, QStringList{tree.Device(kMinor + 1)}, kPatience);
        tree.appeared.clear();
    }
    QCOMPARE(watch->Waiting(), QStringList{tree.Device(kMinor)});
    QVERIFY(tree.appeared.isEmpty());

    holder.LetGo();
    QTRY_COMPARE_WITH_TIMEOUT(tree.appeared, QStringList{tree.Device(kMinor)}, kPatience);
    QCOMPARE(tree.refused.size(), std::size_t(pluggedIn ? 1 : 0));
    QCOMPARE(watch->Waiting(), QStringList());
}

void TestLinuxPortWatch::aWaitingPortUnpluggedIsForgotten() {
    TTree tree;
    const QString root = tree.dir.path();
    TVirtualPort port, other;
    THolder holder(THold::LockRemoved, tree.Lock(kMinor), port.Path());
    const auto watch = tree.Watch(kNever);
    QVERIFY(PlugInUsbTty(root, kMinor, port.Path()));
    QTRY_COMPARE_WITH_TIMEOUT(tree.refused.size(), std::size_t(1), kPatience);

    // Unplugged, then freed: the look that sees it free sees it gone. Another port plugged in
    // after both is told by a look made after them.
    QVERIFY(UnplugUsbTty(root, kMinor));
    holder.LetGo();
    QVERIFY(PlugInUsbTty(root, kMinor + 1, other.Path()));
    QTRY_COMPARE_WITH_TIMEOUT(tree.appeared, QStringList{tree.Device(kMinor + 1)}, kPatience);
    QCOMPARE(watch->Waiting(), QStringList());
    // Plugged in again, it is a new port.
    QVERIFY(PlugInUsbTty(root, kMinor, port.Path()));
    QTRY_COMPARE_WITH_TIMEOUT(tree.appeared,
                              (QStringList{tree.Device(kMinor + 1), tree.Device(kMinor)}),
                              kPatience);
    QCOMPARE(tree.refused.size(), std::size_t(1));
}

QTEST_MAIN(TestLinuxPortWatch)
#include "test_linuxportwatch.moc"
