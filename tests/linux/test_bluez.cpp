// BlueZ's names of remote devices: found on a bus that answers, and nothing, in bounded time,
// from every bus that does not; a quit signal ends the wait.

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QtTest>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "bluez.h"
#include "buses.h"
#include "quitsignals.h"

namespace {

using namespace std::chrono_literals;

using TNames = QHash<QString, QString>;

// Ends the test process with a failure when the call it guards has not returned after `seconds`,
// rather than leaving a hung call to ctest's own time-out. Far above what any bound of the call
// allows, so that it only catches a call that does not keep to its bound at all.
class TWatchdog {
public:
    explicit TWatchdog(unsigned seconds) {
        struct sigaction action {};
        action.sa_handler = Bark;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(SIGALRM, &action, &FPrevious);
        ::alarm(seconds);
    }
    ~TWatchdog() {
        ::alarm(0);
        ::sigaction(SIGALRM, &FPrevious, nullptr);
    }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    struct sigaction FPrevious {};

    static void Bark(int) {
        static constexpr char kMessage[] = "FAIL: the call for BlueZ's names hangs\n";
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        ::_exit(1);
    }
};

// Far above the half second the names are given, and below the 25 s that a bus that never
// welcomes its client cost before.
constexpr unsigned kHangSeconds = 20;

// The socket file of a bus that has gone without removing it: nobody listens there.
bool LeaveDeadSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// The bus `kind` names, for as long as this object lives. A bus that can sends `signal` to the
// caller's process at its point of the call.
struct TBusUnderTest {
    explicit TBusUnderTest(const QString& kind, int signal = 0) {
        if (kind == "no socket") {
            Address = "unix:path=" + Dir.filePath("none");
        } else if (kind == "dead socket") {
            if (LeaveDeadSocket(Dir.filePath("bus"))) Address = "unix:path=" + Dir.filePath("bus");
        } else if (kind == "tcp") {
            Address = "tcp:host=127.0.0.1,port=9";
        } else if (kind == "deaf" || kind == "mute" || kind == "auth") {
            Failing = std::make_unique<TFailingBus>(kind, signal);
            Address = Failing->Address();
        } else {
            Daemon = std::make_unique<TPrivateBus>();
            if (kind != "no bluez" && !Daemon->Address().isEmpty())
                Bluez =
                    std::make_unique<TFakeBluez>(Daemon->Address(), kind == "silent bluez", signal);
            if (!Bluez || Bluez->Ready()) Address = Daemon->Address();
        }
    }

    QTemporaryDir Dir;
    std::unique_ptr<TPrivateBus> Daemon;
    std::unique_ptr<TFakeBluez> Bluez;
    std::unique_ptr<TFailingBus> Failing;
    QString Address;  // empty when the bus could not be had
};

// Another thread of the process takes the quit signals while it lives, as any thread of a
// program may: the test's own thread blocks them, and the other waits on a pipe of its own.
class TSignalsToAnotherThread {
public:
    TSignalsToAnotherThread() {
        if (::pipe(FPipe.data()) != 0) return;
        FThread = std::thread([fd = FPipe[0]] {
            char byte = 0;
            // Restarted after a handler, until the pipe closes.
            [[maybe_unused]] const ssize_t read = ::read(fd, &byte, 1);
        });
        sigset_t quit;
        ::sigemptyset(&quit);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&quit, signal);
        ::pthread_sigmask(SIG_BLOCK, &quit, &FPrevious);
    }
    ~TSignalsToAnotherThread() {
        if (!FThread.joinable()) return;
        ::pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr);
        ::close(FPipe[1]);
        FThread.join();
        ::close(FPipe[0]);
    }
    TSignalsToAnotherThread(const TSignalsToAnotherThread&) = delete;
    TSignalsToAnotherThread& operator=(const TSignalsToAnotherThread&) = delete;
    bool Ready() const { return FThread.joinable(); }

private:
    std::array<int, 2> FPipe{-1, -1};
    std::thread FThread;
    sigset_t FPrevious{};
};

const TNames kFakeBluezNames{{"00:1D:A5:68:98:8B", "OBDII"},
                             {"AA:BB:CC:DD:EE:01", "Workshop scanner"},
                             {"AA:BB:CC:DD:EE:02", "ELM327 v1.5"}};

}  // namespace

class TestBluez : public QObject {
    Q_OBJECT
private slots:
    void namesOfTheRemotesBluezKnows();
    void theSystemBusFromTheEnvironment();
    void nothingFromABusThatFailsUs_data();
    void nothingFromABusThatFailsUs();
    void aQuitSignalEndsTheWaitAtOnce_data();
    void aQuitSignalEndsTheWaitAtOnce();
};

void TestBluez::namesOfTheRemotesBluezKnows() {
    // Each device by its address in upper case, with its alias, else its own name; an adapter,
    // a device without a name, other interfaces and properties of other types left out.
    const TBusUnderTest bus("bluez");
    QVERIFY2(!bus.Address.isEmpty(),
             "dbus-daemon or fakebluez did not start: scripts/test installs it");
    const TWatchdog watchdog(kHangSeconds);
    // Time enough for a loaded machine: the names, not the bound, are what this shows.
    QCOMPARE(BluezDeviceNames(bus.Address, 60s), kFakeBluezNames);
}

void TestBluez::theSystemBusFromTheEnvironment() {
    const TBusUnderTest bus("bluez");
    QVERIFY2(!bus.Address.isEmpty(),
             "dbus-daemon or fakebluez did not start: scripts/test installs it");
    const QByteArray before = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    const bool wasSet = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", before);
        else
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    });
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address.toUtf8());
    const TWatchdog watchdog(kHangSeconds);
    QCOMPARE(BluezDeviceNames({}, 60s), kFakeBluezNames);
}

void TestBluez::nothingFromABusThatFailsUs_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("no socket") << "no socket";
    QTest::newRow("a socket nobody listens on") << "dead socket";
    QTest::newRow("a bus that takes no connection") << "deaf";
    QTest::newRow("a bus that takes the connection and says nothing") << "mute";
    QTest::newRow("a bus that lets us in but never welcomes us") << "auth";
    QTest::newRow("a bus without BlueZ") << "no bluez";
    QTest::newRow("BlueZ that never answers") << "silent bluez";
    QTest::newRow("an address that is not a unix socket's") << "tcp";
}

void TestBluez::nothingFromABusThatFailsUs() {
    QFETCH(QString, kind);
    const TBusUnderTest bus(kind);
    QVERIFY2(!bus.Address.isEmpty(), "the bus did not start: scripts/test installs dbus-daemon");
    const TWatchdog watchdog(kHangSeconds);
    QCOMPARE(BluezDeviceNames(bus.Address), TNames());
}

void TestBluez::aQuitSignalEndsTheWaitAtOnce_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("anotherThread");  // takes the signal, which then interrupts no call
    // "caught" when the signal came before the call.
    QTest::newRow("already caught") << "caught" << SIGINT << false;
    QTest::newRow("as the bus takes the connection") << "mute" << SIGINT << false;
    QTest::newRow("as the bus lets us in") << "auth" << SIGTERM << false;
    QTest::newRow("as BlueZ receives the call") << "silent bluez" << SIGHUP << false;
    QTest::newRow("taken by another thread as the bus lets us in") << "auth" << SIGINT << true;
    QTest::newRow("taken by another thread as BlueZ receives the call")
        << "silent bluez" << SIGTERM << true;
}

void TestBluez::aQuitSignalEndsTheWaitAtOnce() {
    QFETCH(QString, kind);
    QFETCH(int, signal);
    const TQuitSignals quitSignals([] {});
    // The bus sends the signal to this process at its point of the call; a bus whose BlueZ
    // answers at once shows that a signal caught before the call is enough.
    const TBusUnderTest bus(kind == "caught" ? "bluez" : kind, signal);
    QVERIFY2(!bus.Address.isEmpty(), "the bus did not start: scripts/test installs dbus-daemon");
    if (kind == "caught") ::raise(signal);
    QFETCH(bool, anotherThread);
    std::optional<TSignalsToAnotherThread> otherThread;
    if (anotherThread) QVERIFY(otherThread.emplace().Ready());

    // Ten minutes to wait, which only the signal can cut short of the watchdog's time.
    const TWatchdog watchdog(kHangSeconds);
    QCOMPARE(BluezDeviceNames(bus.Address, 10min), TNames());
    QCOMPARE(CaughtQuitSignal(), signal);
}

QTEST_GUILESS_MAIN(TestBluez)
#include "test_bluez.moc"
