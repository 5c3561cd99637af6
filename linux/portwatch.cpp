#include "portwatch.h"

#include "devicemap.h"
#include "paths.h"

TLinuxPortWatch::TLinuxPortWatch(const TDeviceMap& map, TPortsAppeared onAppeared,
                                 std::chrono::milliseconds settle)
    : FMap(map), FOnAppeared(std::move(onAppeared)) {
    FSettle.setSingleShot(true);
    FSettle.setInterval(settle);
    QObject::connect(&FSettle, &QTimer::timeout, [this] { Look(); });
    // Each change starts the wait for quiet again.
    QObject::connect(&FWatcher, &QFileSystemWatcher::directoryChanged,
                     [this] { FSettle.start(); });
    WatchFolders();
    for (const TDeviceValue& value : FMap.Values()) FKnown.insert(value.Name);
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
    std::vector<TRegistryValue> appeared;
    QSet<QString> known;
    for (const TDeviceValue& value : FMap.Values()) {
        if (FKnown.contains(value.Name)) {
            known.insert(value.Name);
        } else if (FMap.SetUp(value.Name)) {
            known.insert(value.Name);
            appeared.push_back({StdString(value.Name), StdString(value.Data)});
        }
    }
    FKnown = std::move(known);
    // Last: whoever is told may free this watch.
    if (!appeared.empty()) FOnAppeared(appeared);
}
