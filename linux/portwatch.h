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

#include <QFileSystemWatcher>
#include <QSet>
#include <QString>
#include <QTimer>
#include <chrono>

#include "serialmap.h"

class TDeviceMap;

class TLinuxPortWatch : public TPortWatch {
public:
    // How long the folders must stay quiet before the map is read again: a device that appears
    // changes them in a burst (its node, its links, udev's record), and one reading serves it.
    static constexpr std::chrono::milliseconds kSettle{300};

    // The ports `map` lists now are known; ports it lists later are told to `onAppeared`.
    TLinuxPortWatch(const TDeviceMap& map, TPortsAppeared onAppeared,
                    std::chrono::milliseconds settle = kSettle);

private:
    const TDeviceMap& FMap;
    TPortsAppeared FOnAppeared;
    QFileSystemWatcher FWatcher;
    QTimer FSettle;
    // The devices listed at the last reading, less those udev had not set up yet; a port
    // unplugged drops out, so that plugging it in again is told again.
    QSet<QString> FKnown;

    void WatchFolders();
    void Look();
};
