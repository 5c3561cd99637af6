/*
 * Reads kernel and udev files in one nonblocking read of at most 4096 bytes.
 */
#include "kernelfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "paths.h"

QByteArray ReadSmallFile(const QString& path) {
    // The open neither waits nor takes a terminal, even on a FIFO or device.
    const int fd = ::open(PathBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray content(4096, Qt::Uninitialized);
    const ssize_t size = ::read(fd, content.data(), size_t(content.size()));
    ::close(fd);
    // A failed read's -1 leaves the content empty.
    content.resize(std::max<ssize_t>(size, 0));
    return content;
}

QString SysfsAttribute(const QString& dir, const char* name) {
    return QString::fromUtf8(ReadSmallFile(dir + u'/' + QLatin1String(name))).trimmed();
}
