// The process's descriptors: the standard three kept open, and how many more may be opened.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QtTest>
#include <functional>

#include "descriptors.h"

namespace {

// Runs `check` in a child process, whose descriptors the test may spoil, and tells whether it
// held. The child does nothing else, and leaves without running any clean-up of this process.
bool InChild(const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(check() ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool IsNull(int fd) {
    struct stat st {};
    struct stat null {};
    return ::fstat(fd, &st) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) &&
           st.st_rdev == null.st_rdev;
}

}  // namespace

class TestDescriptors : public QObject {
    Q_OBJECT
private slots:
    void closedStandardDescriptorsLeadNowhere_data();
    void closedStandardDescriptorsLeadNowhere();
    void freeDescriptorsAreWhatCanBeOpened();
};

void TestDescriptors::closedStandardDescriptorsLeadNowhere_data() {
    QTest::addColumn<QList<int>>("closed");
    QTest::newRow("all three") << QList<int>{0, 1, 2};
    QTest::newRow("output alone") << QList<int>{1};
    QTest::newRow("input and error") << QList<int>{0, 2};
    QTest::newRow("none") << QList<int>{};
}

void TestDescriptors::closedStandardDescriptorsLeadNowhere() {
    QFETCH(QList<int>, closed);
    QVERIFY(InChild([&closed] {
        for (const int fd : closed) ::close(fd);
        OpenStandardDescriptors();
        for (const int fd : closed)
            if (!IsNull(fd)) return false;
        // What the program opens next is none of them.
        const int next = ::open("/dev/null", O_RDONLY);
        return next > STDERR_FILENO && ::fcntl(STDIN_FILENO, F_GETFD) != -1 &&
               ::fcntl(STDOUT_FILENO, F_GETFD) != -1 && ::fcntl(STDERR_FILENO, F_GETFD) != -1;
    }));
}

void TestDescriptors::freeDescriptorsAreWhatCanBeOpened() {
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto restore = qScopeGuard([&saved] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    const rlimit lowered{std::min<rlim_t>(saved.rlim_cur, 100), saved.rlim_max};
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const int free = FreeDescriptors();
    QList<int> opened;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) opened.append(fd);
    const int error = errno;
    QCOMPARE(FreeDescriptors(), 0);
    for (const int fd : opened) ::close(fd);
    QCOMPARE(error, EMFILE);
    QCOMPARE(opened.size(), free);
    QCOMPARE(FreeDescriptors(), free);
}

QTEST_GUILESS_MAIN(TestDescriptors)
#include "test_descriptors.moc"
