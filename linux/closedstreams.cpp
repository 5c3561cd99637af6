/*
 * Fills a closed standard output or error with /dev/null opened read-only, so no later file takes
 * its number.
 */
#include "closedstreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

void HoldClosedStandardStreams() {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", O_RDONLY);
        // When a lower descriptor is also closed, open lands there instead, so the copy is moved
        // onto `fd` and the original closed.
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}
