#pragma once
// inotify for what QFileSystemWatcher does not report: a device node closed by the program that
// held it, its permissions changed, a lock file removed. Every event is told alike, from the
// event loop: the watcher looks again at what it cares about rather than at the event.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

class TInotify {
public:
    // Without a descriptor of its own (none left), it watches nothing and never tells.
    explicit TInotify(std::function<void()> onEvent);
    ~TInotify();
    TInotify(const TInotify&) = delete;
    TInotify& operator=(const TInotify&) = delete;

    // Watches what `path` leads to for the events of `mask` (IN_CLOSE_WRITE, ...). The watch's
    // number, which a second path to the same file shares; -1 when it cannot be watched.
    int Add(const QString& path, std::uint32_t mask);
    void Remove(int watch);

private:
    int FFd;
    std::function<void()> FOnEvent;
    std::unique_ptr<QSocketNotifier> FNotifier;

    void Drain();
};
