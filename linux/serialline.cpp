/*
 * Puts a caller's descriptor into raw mode at a set rate and drives it from Qt socket notifiers.
 * Start saves the termios settings, applies the new ones and checks that the rate took, then
 * flushes stale input and makes a read notifier and a write notifier that starts disabled. Write
 * appends to FPending and Flush drains it, enabling the write notifier only while bytes remain.
 * Read passes each chunk to OnData, while end of file or an error goes to Fail, which silences
 * both notifiers. Stop discards queued data and restores the saved settings.
 */
#include "serialline.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <utility>

namespace {

// Bounds both the stack buffer in Read and each OnData call.
constexpr qint64 kReadSize = 4096;

struct TRate {
    qint32 baud;
    speed_t speed;
};

// The rates termios knows by name.
constexpr std::array kRates{
    TRate{50, B50},           TRate{75, B75},           TRate{110, B110},
    TRate{134, B134},         TRate{150, B150},         TRate{200, B200},
    TRate{300, B300},         TRate{600, B600},         TRate{1200, B1200},
    TRate{1800, B1800},       TRate{2400, B2400},       TRate{4800, B4800},
    TRate{9600, B9600},       TRate{19200, B19200},     TRate{38400, B38400},
    TRate{57600, B57600},     TRate{115200, B115200},   TRate{230400, B230400},
    TRate{460800, B460800},   TRate{500000, B500000},   TRate{576000, B576000},
    TRate{921600, B921600},   TRate{1000000, B1000000}, TRate{1152000, B1152000},
    TRate{1500000, B1500000}, TRate{2000000, B2000000}, TRate{2500000, B2500000},
    TRate{3000000, B3000000}, TRate{3500000, B3500000}, TRate{4000000, B4000000},
};

// Linear search; an unlisted rate such as 250000 returns false and Start then gives EINVAL.
bool SpeedOf(qint32 baud, speed_t& speed) {
    for (const TRate& rate : kRates)
        if (rate.baud == baud) {
            speed = rate.speed;
            return true;
        }
    return false;
}

}  // namespace

bool IsStandardRate(qint32 baud) {
    speed_t speed = 0;
    return SpeedOf(baud, speed);
}

struct TSerialLine::TSaved {
    termios Settings;
};

TSerialLine::TSerialLine(QObject* parent) : QObject(parent) {}

TSerialLine::~TSerialLine() {
    Stop();
}

int TSerialLine::Start(int fd, qint32 baud) {
    // Stopping first restores any earlier settings, so the tcgetattr below saves the device's own
    // settings rather than this line's raw ones.
    Stop();
    speed_t speed = 0;
    if (!SpeedOf(baud, speed)) return EINVAL;
    auto saved = std::make_unique<TSaved>();
    if (::tcgetattr(fd, &saved->Settings) != 0) return errno;
    termios line = saved->Settings;
    ::cfmakeraw(&line);
    line.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With both at zero, read returns at once with whatever has arrived, matching the
    // notifier-driven reads.
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (::cfsetispeed(&line, speed) != 0 || ::cfsetospeed(&line, speed) != 0) return EINVAL;
    // tcsetattr succeeds when any of the settings took, so what took is read back.
    termios set{};
    if (::tcsetattr(fd, TCSANOW, &line) != 0) return errno;
    // A driver that kept another rate is caught here and given back its saved settings.
    if (::tcgetattr(fd, &set) != 0 || ::cfgetospeed(&set) != speed) {
        ::tcsetattr(fd, TCSANOW, &saved->Settings);
        return EINVAL;
    }
    // Devices without modem lines, such as pseudo-terminals, cannot raise DTR and RTS.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines);
    // What arrived before the line was ours belongs to nobody: the driver may have kept it.
    ::tcflush(fd, TCIFLUSH);
    // Members change only after every step has succeeded, so an early return leaves the line
    // stopped.
    FFd = fd;
    FFailed = false;
    FSaved = std::move(saved);
    FReadable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(FReadable.get(), &QSocketNotifier::activated, this, &TSerialLine::Read);
    FWritable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    // A writable device would fire this constantly, so it waits until a write stalls.
    FWritable->setEnabled(false);
    connect(FWritable.get(), &QSocketNotifier::activated, this, &TSerialLine::Flush);
    return 0;
}

void TSerialLine::Write(const QByteArray& bytes) {
    if (FFd < 0 || FFailed) return;
    FPending += bytes;
    // An enabled notifier means earlier bytes wait for room; the new ones then leave with them, in
    // order.
    if (!FWritable->isEnabled()) Flush();
}

void TSerialLine::Stop() {
    if (FFd < 0) return;
    FReadable.reset();
    FWritable.reset();
    ::tcflush(FFd, TCIOFLUSH);
    ::tcsetattr(FFd, TCSANOW, &FSaved->Settings);
    FSaved.reset();
    FPending.clear();
    FFd = -1;
}

void TSerialLine::Read() {
    char data[kReadSize];
    const ssize_t size = ::read(FFd, data, sizeof data);
    if (size > 0) {
        if (OnData) OnData(QByteArrayView(data, size));
        return;
    }
    // A hung-up line reads as its end, an unplugged one as an error.
    if (size == 0 || (errno != EAGAIN && errno != EINTR))
        Fail(FPending.isEmpty() ? TFailure::Read : TFailure::Write);
}

void TSerialLine::Flush() {
    while (!FPending.isEmpty()) {
        const ssize_t written = ::write(FFd, FPending.constData(), size_t(FPending.size()));
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) return Fail(TFailure::Write);
            break;
        }
        // Partial writes shrink the queue: with 10 pending and 4 written, 6 remain and the loop
        // retries until EAGAIN.
        FPending.remove(0, written);
    }
    FWritable->setEnabled(!FPending.isEmpty());
}

void TSerialLine::Fail(TFailure failure) {
    // Silent from here: a failed device would report its failure again at every turn.
    FFailed = true;
    if (FReadable) FReadable->setEnabled(false);
    if (FWritable) FWritable->setEnabled(false);
    if (OnFailure) OnFailure(failure);
}
