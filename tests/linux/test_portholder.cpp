// Who holds a port: the process a lock file names, in any common format, and the processes that
// have the device open.

#include <QtTest>

#include "lockfiles.h"
#include "portholder.h"
#include "virtualport.h"

namespace {

// A binary lock: the PID's four bytes in the machine's order.
QByteArray BinaryLock(qint32 pid) {
    return QByteArray(reinterpret_cast<const char*>(&pid), sizeof pid);
}

}  // namespace

class TestPortHolder : public QObject {
    Q_OBJECT
private slots:
    void oneLookForManyPorts();
    void pidInLock_data();
    void pidInLock();
};

void TestPortHolder::oneLookForManyPorts() {
    // Each holder is credited to its own device, under every name it is asked by; the ports
    // this process has open itself are nobody else's.
    TVirtualPort free, held, alsoFree;
    QTemporaryDir dir;
    const QString link = dir.filePath("by-id-link");
    QVERIFY(QFile::link(held.Path(), link));
    QProcess holder;
    holder.setStandardInputFile(held.Path());
    holder.start("sleep", {"60"});
    QVERIFY(holder.waitForStarted());

    const QHash<QString, TPortHolder> holders =
        FindOpenHolders({free.Path(), held.Path(), alsoFree.Path(), link});
    QCOMPARE(holders.keys().size(), 2);
    for (const QString& device : {held.Path(), link}) {
        QCOMPARE(holders.value(device).Pid, holder.processId());
        QCOMPARE(holders.value(device).Program, "sleep");
    }
    QVERIFY(!FindPortHolder(free.Path(), holders));
    QCOMPARE(FindPortHolder(link, holders).value_or(TPortHolder{}).Pid, holder.processId());
    holder.kill();
    holder.waitForFinished();
}

void TestPortHolder::pidInLock_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("pid");
    QTest::newRow("ten digits") << QByteArray("      4321\n") << qint64(4321);
    QTest::newRow("no newline") << QByteArray("4321") << qint64(4321);
    QTest::newRow("binary") << BinaryLock(4321) << qint64(4321);
    QTest::newRow("PID name user") << QByteArray("4321 cu uucp\n") << qint64(4321);
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("words") << QByteArray("locked\n") << qint64(0);
    QTest::newRow("zero") << QByteArray("0\n") << qint64(0);
    QTest::newRow("negative") << QByteArray("-5\n") << qint64(0);
    QTest::newRow("too large") << QByteArray("99999999999\n") << qint64(0);
}

void TestPortHolder::pidInLock() {
    QFETCH(QByteArray, content);
    QFETCH(qint64, pid);
    QCOMPARE(PidInLock(content).value_or(0), pid);
}

QTEST_GUILESS_MAIN(TestPortHolder)
#include "test_portholder.moc"
