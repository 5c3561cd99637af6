#include "portwatch.h"

#include <sys/inotify.h>
#include <QPointer>
#include <algorithm>

#include "devicemap.h"
#include "lockfiles.h"
#include "paths.h"
#include "portclaim.h"

namespace {

// What a holder letting go of a port does to its node: the last close of it, or, for a port
// that was not accessible, a change of its owner, group, mode or ACL.
constexpr std::uint32_t kNodeFreed = IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_ATTRIB;
// A lock file removed, as its program does when it lets go (moved aside first by some), or the
// directory's permissions changed.
constexpr std::uint32_t kLockGone = IN_DELETE | IN_MOVED_FROM | IN_ATTRIB;

}  // namespace

TLinuxPortWatch::TLinuxPortWatch(const TDeviceMap& map, TPortsAppeared onAppeared,
                                 TPortsRefused onRefused, std::chrono::milliseconds settle,
                                 TRetrySchedule retry)
    : FMap(map),
      FOnAppeared(std::move(onAppeared)),
      FOnRefused(std::move(onRefused)),
      // A port's node or a lock directory is watched only while a port waits.
      FNodes([this] { FSettle.start(); }),
      FSchedule(retry),
      FRetryIn(retry.First) {
    FSettle.setSingleShot(true);
    FSettle.setInterval(settle);
    QObject::connect(&FSettle, &QTimer::timeout, [this] { Look(); });
    // Each change starts the wait for quiet again.
    QObject::connect(&FWatcher, &QFileSystemWatcher::directoryChanged,
                     [this] { FSettle.start(); });
    FRetry.setSingleShot(true);
    QObject::connect(&FRetry, &QTimer::timeout, [this] {
        FRetryIn = std::min(FRetryIn * 2, FSchedule.Longest);
        Look();
    });
    WatchFolders();
    for (const TDeviceValue& value : FMap.Values()) FKnown.insert(value.Name);
}

void TLinuxPortWatch::Await(const TRegistryValue& port) {
    const QString device = QtString(port.Name);
    // One unplugged since is forgotten, as a waiting one would be.
    if (!FKnown.contains(device)) return;
    Wait(device);
    Reschedule(true);
    // Its holder may have let go already, before its node was watched.
    FSettle.start();
}

// A folder that does not exist yet, such as udev's database before udev has started, is
// watched once a change elsewhere has brought the watch back here and it exists.
void TLinuxPortWatch::WatchFolders() {
    const QStringList watched = FWatcher.directories();
    for (const QString& folder : FMap.ChangingDirs())
        if (!watched.contains(folder) && PathExists(folder)) FWatcher.addPath(folder);
}

void TLinuxPortWatch::Look() {
    WatchFolders();
    // The ports to look at: those set up since the last reading, and those waiting.
    QList<TDeviceValue> looked;
    QSet<QString> known, fresh;
    for (const TDeviceValue& value : FMap.Values()) {
        if (FKnown.contains(value.Name)) {
            known.insert(value.Name);
            if (FWaiting.contains(value.Name)) looked.append(value);
        } else if (FMap.SetUp(value.Name)) {
            known.insert(value.Name);
            fresh.insert(value.Name);
            looked.append(value);
        }
    }
    for (const QString& device : FWaiting.keys())
        if (!known.contains(device)) StopWaiting(device);
    FKnown = std::move(known);

    QStringList devices;
    for (const TDeviceValue& value : looked) devices.append(value.Name);
    const TPortHolderRoots roots = FMap.HolderRoots();
    // One look through /proc for them all: five hundred ports plugged in at once cost one.
    const QHash<QString, TPortHolder> openHolders =
        devices.isEmpty() ? QHash<QString, TPortHolder>() : FindOpenHolders(devices, roots.Proc);
    const THolderLookup findHolder = [&openHolders](const QString& device) {
        const auto holder = openHolders.constFind(device);
        return holder != openHolders.cend() ? std::optional(*holder) : std::nullopt;
    };
    std::vector<TRegistryValue> appeared;
    std::vector<TRefusedPort> refused;
    for (const TDeviceValue& value : looked) {
        const TRegistryValue port{StdString(value.Name), StdString(value.Data)};
        auto refusal = DiagnosePort(value.Name, roots, findHolder);
        // A device that fails is told as it is: the search says why, and waiting would not mend it.
        if (refusal && MayBecomeFree(*refusal)) {
            // A waiting port's refusal was told when it started waiting.
            if (!fresh.contains(value.Name)) continue;
            Wait(value.Name);
            refused.push_back({port, std::move(*refusal)});
        } else {
            StopWaiting(value.Name);
            appeared.push_back(port);
        }
    }
    Reschedule(!refused.empty());

    // Last: whoever is told may free this watch, the first told as well as the second.
    const QPointer<QTimer> alive(&FSettle);
    if (!refused.empty() && FOnRefused) FOnRefused(refused);
    if (alive && !appeared.empty()) FOnAppeared(appeared);
}

void TLinuxPortWatch::Wait(const QString& device) {
    if (FWaiting.contains(device)) return;
    if (FWaiting.isEmpty())
        for (const QString& dir : LockDirectories(FMap.HolderRoots().LockDirs))
            if (const int watch = FNodes.Add(dir, kLockGone); watch >= 0)
                FLockDirWatches.append(watch);
    FWaiting.insert(device, FNodes.Add(device, kNodeFreed));
}

void TLinuxPortWatch::StopWaiting(const QString& device) {
    const auto waiting = FWaiting.constFind(device);
    if (waiting == FWaiting.cend()) return;
    const int watch = *waiting;
    FWaiting.erase(waiting);
    // Two links to one device share its watch.
    if (!FWaiting.values().contains(watch)) FNodes.Remove(watch);
    if (FWaiting.isEmpty())
        for (const int dirWatch : std::exchange(FLockDirWatches, {})) FNodes.Remove(dirWatch);
}

// Nothing runs while no port waits. A port that starts waiting is looked at soon; one that has
// waited long, seldom.
void TLinuxPortWatch::Reschedule(bool restart) {
    if (FWaiting.isEmpty()) {
        FRetry.stop();
    } else if (restart) {
        FRetryIn = FSchedule.First;
        FRetry.start(FRetryIn);
    } else if (!FRetry.isActive()) {
        FRetry.start(FRetryIn);
    }
}
