#pragma once
// Serial ports that appear on a Linux machine, told once udev has set them up. inotify, through
// QFileSystemWatcher, watches the device nodes' folder and udev's database; once their changes
// have settled the device map is read again, and a port it did not list before is told when
// udev's record of it exists, which udev writes after its rules have set the node's group and
// mode. Nothing is polled: while nothing changes, nothing runs.
//
// Why not udev's netlink monitor: it needs a running udev and the host's network namespace, and
// a test could not feed it a fake tree; the files are what the device map reads anyway, and
// their changes are what a port appearing makes.
//
// A service such as ModemManager or gpsd opens a new port for a few seconds to see what it is. A
// port that may not be used when it is set up is told as refused, with why, and waits: it is
// looked at again once the changes that may free it have settled (its node closed or its
// permissions changed, a lock file removed, udev's database changed), and, for a holder whose
// letting go shows in none of them, on a schedule that grows longer while it waits. Once it may
// be used it is told as appeared. A waiting port that is unplugged is forgotten.

#include <QFileSystemWatcher>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>

#include "inotify.h"
#include "serialmap.h"

class TDeviceMap;

// When a waiting port is looked at though nothing was heard of it: `First` after it started
// waiting, then each time twice as long, but never longer than `Longest`.
struct TRetrySchedule {
    std::chrono::milliseconds First;
    std::chrono::milliseconds Longest;
};

class TLinuxPortWatch : public TPortWatch {
public:
    // How long the folders must stay quiet before the map is read again: a device that appears
    // changes them in a burst (its node, its links, udev's record), and one reading serves it.
    static constexpr std::chrono::milliseconds kSettle{300};
    // A holder that lets go unseen, such as one in another mount namespace or one that ended
    // leaving its lock file, is noticed within a minute.
    static constexpr TRetrySchedule kRetry{std::chrono::seconds(1), std::chrono::seconds(64)};

    // The ports `map` lists now are known; ports it lists later are told to `onAppeared`, or
    // first to `onRefused` (when given) if they may not be used yet.
    TLinuxPortWatch(const TDeviceMap& map, TPortsAppeared onAppeared, TPortsRefused onRefused = {},
                    std::chrono::milliseconds settle = kSettle, TRetrySchedule retry = kRetry);

    // `port`, told as appeared or known from the start, could not be used after all, as another
    // program took it first: told as appeared once it may be, as a refused port is.
    void Await(const TRegistryValue& port);
    // The devices of the ports waiting to be free, in no order.
    QStringList Waiting() const { return FWaiting.keys(); }

private:
    const TDeviceMap& FMap;
    TPortsAppeared FOnAppeared;
    TPortsRefused FOnRefused;
    QFileSystemWatcher FWatcher;
    QTimer FSettle;
    TInotify FNodes;
    QTimer FRetry;
    TRetrySchedule FSchedule;
    std::chrono::milliseconds FRetryIn;
    // The devices listed at the last reading, less those udev had not set up yet; a port
    // unplugged drops out, so that plugging it in again is told again.
    QSet<QString> FKnown;
    // The ports that may not be used yet, by device, with the inotify watch on each one's node.
    QHash<QString, int> FWaiting;
    QList<int> FLockDirWatches;

    void WatchFolders();
    void Look();
    void Wait(const QString& device);
    void StopWaiting(const QString& device);
    void Reschedule(bool restart);
};
