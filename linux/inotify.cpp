#include "inotify.h"

#include <sys/inotify.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <array>
#include <cerrno>

#include "paths.h"

TInotify::TInotify(std::function<void()> onEvent)
    : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), FOnEvent(std::move(onEvent)) {
    if (FFd < 0) return;
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
}

TInotify::~TInotify() {
    FNotifier.reset();
    if (FFd >= 0) ::close(FFd);
}

int TInotify::Add(const QString& path, std::uint32_t mask) {
    if (FFd < 0) return -1;
    return ::inotify_add_watch(FFd, PathBytes(path).constData(), mask);
}

void TInotify::Remove(int watch) {
    // A watch whose file has gone is removed by the kernel already.
    if (FFd >= 0 && watch >= 0) ::inotify_rm_watch(FFd, watch);
}

// Read to the end, so that the notifier is quiet until the next event: a burst of them, or a
// queue that overflowed while the program was stopped, is one call.
void TInotify::Drain() {
    alignas(inotify_event) std::array<char, 4096> events;
    bool any = false;
    for (;;) {
        const ssize_t size = ::read(FFd, events.data(), events.size());
        if (size > 0) {
            any = true;
        } else if (size < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    // Last: whoever is told may free this.
    if (any) FOnEvent();
}
