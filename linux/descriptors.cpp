#include "descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// The soft limit, or INT_MAX when there is none.
int SoftLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return INT_MAX;
    return int(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
}

// The descriptors open now below the soft limit: a new one takes the lowest free number, and
// only those below the limit are to be had (one inherited above it takes none of them). Without
// /proc they are counted one by one, up to a bound past which a count makes no difference to
// anyone asking what is left.
int OpenDescriptors(int softLimit) {
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        int count = 0;
        while (const dirent* entry = ::readdir(fds))
            if (entry->d_name[0] != '.' && std::atoll(entry->d_name) < softLimit) ++count;
        ::closedir(fds);
        return count - 1;  // less the one that read them
    }
    constexpr int kCountedAtMost = 65536;
    int count = 0;
    for (int fd = 0; fd < std::min(softLimit, kCountedAtMost); ++fd)
        if (::fcntl(fd, F_GETFD) != -1) ++count;
    return count;
}

}  // namespace

void OpenStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, which is this one: the lower ones are open by now.
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0 && null != fd) ::close(null);
    }
}

void RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

int FreeDescriptors() {
    const int softLimit = SoftLimit();
    return std::max(0, softLimit - OpenDescriptors(softLimit));
}
