// The window tells of a serial port plugged in between searches, once udev has set it up: the
// real form and the real watch, on a fake tree whose files change as the kernel's and udev's do.

#include <QtTest>

#include "application.h"
#include "devicemap.h"
#include "fakeroots.h"
#include "faketree.h"
#include "lockholder.h"
#include "main.h"
#include "portmap.h"
#include "qtmessageloop.h"
#include "recordedboxes.h"
#include "scantool.h"
#include "virtualport.h"

namespace {

// Long enough for the settling and a loaded machine; the checks end as soon as the footer says it.
constexpr int kPatience = 30000;

// The window on a fake tree's ports: sys/, proc/, dev/ and udev/ under a folder of its own, udev
// running (its database there). Made once the test has plugged in the ports it starts with.
struct TWindow {
    TWindow() { MakeUdevTree(tree.path()); }
    void Open() { form = CreateMainForm(application, ports, std::chrono::milliseconds(5)); }
    QString Footer() const { return QString::fromStdString(form->Label1->Caption()); }
    QString Device(int minor) const { return tree.filePath("dev/ttyUSB%1").arg(minor); }
    QString PluggedIn(int minor) const {
        return QStringLiteral("COM%1 (%2) was plugged in: press Start.")
            .arg(101 + minor)
            .arg(Device(minor));
    }

    QTemporaryDir tree;
    TRecordedBoxes boxes;
    TQtMessageLoop loop;
    TApplication application{loop, boxes, "/usr/bin/orvinto"};
    const TSystemDeviceMap map{FakeRoots(tree.path())};
    const TLinuxPortMap ports{map};
    std::unique_ptr<TfrmMain> form;
};

}  // namespace

class TestPortWatch : public QObject {
    Q_OBJECT
private slots:
    void aPortIsToldOnceUdevHasSetItUp();
    void aPortPluggedInDuringASearchIsNotTold();
    void aPortPluggedInWhileHeldIsToldWithItsHolderThenFree();
};

void TestPortWatch::aPortIsToldOnceUdevHasSetItUp() {
    TWindow window;
    const QString root = window.tree.path();
    QVERIFY(PlugInUsbTty(root, 0, "/nonexistent/pts/0"));
    window.Open();

    // The port there before the window opened is no news; udev's record of a new one is.
    QVERIFY(PlugInUsbTty(root, 1, "/nonexistent/pts/1"));
    QTRY_COMPARE_WITH_TIMEOUT(window.Footer(), window.PluggedIn(1), kPatience);
    // Its group and mode are not final until udev's rules have run: told only once they have,
    // so not with a port that was set up after it.
    QVERIFY(PlugInUsbTty(root, 2, "/nonexistent/pts/2", false));
    QVERIFY(PlugInUsbTty(root, 3, "/nonexistent/pts/3"));
    QTRY_COMPARE_WITH_TIMEOUT(window.Footer(), window.PluggedIn(3), kPatience);
    QVERIFY(SetUpUsbTty(root, 2));
    QTRY_COMPARE_WITH_TIMEOUT(window.Footer(), window.PluggedIn(2), kPatience);
    QCOMPARE(window.boxes.Lines, std::vector<std::string>());
}

void TestPortWatch::aPortPluggedInDuringASearchIsNotTold() {
    TWindow window;
    const QString root = window.tree.path();
    TVirtualPort port;
    TScanTool silent(port);
    // Names that no other test's lock files are likely to have at the same time.
    QVERIFY(PlugInUsbTty(root, 57, port.Path()));
    window.Open();
    // Plugged in as the search probes its port at 9600 baud, after the first rate's pass.
    bool plugged = false;
    silent.OnCommand = [&](int baud) {
        if (baud == 9600 && !plugged) plugged = PlugInUsbTty(root, 58, "/nonexistent/pts/58");
    };

    window.form->btnStart->Click();
    QVERIFY(plugged);
    QVERIFY2(window.Footer().startsWith("No scan tool answered on any port."),
             qPrintable(window.Footer()));
    // At once, while a watch that had seen the first would still be settling: told together,
    // had it been seen. The watch starts again from the ports there are once the search is over.
    QVERIFY(PlugInUsbTty(root, 59, "/nonexistent/pts/59"));
    QTRY_COMPARE_WITH_TIMEOUT(window.Footer(), window.PluggedIn(59), kPatience);
}

void TestPortWatch::aPortPluggedInWhileHeldIsToldWithItsHolderThenFree() {
    // As ModemManager does for a few seconds: another program takes the port as it appears,
    // here by a lock file in the tree's own lock directory.
    TWindow window;
    const QString root = window.tree.path();
    TLockHolder holder("/nonexistent/pts/60", MakeLockDir(root) + "/LCK..ttyUSB60");
    window.Open();

    QVERIFY(PlugInUsbTty(root, 60, "/nonexistent/pts/60"));
    QTRY_COMPARE_WITH_TIMEOUT(
        window.Footer(),
        QStringLiteral("COM161 (%1) was plugged in, but PID %2 holds it: Orvinto says when it is "
                       "free.")
            .arg(window.Device(60))
            .arg(holder.Pid()),
        kPatience);
    // A port plugged in meanwhile is news; the one still held is said again after it.
    QVERIFY(PlugInUsbTty(root, 61, "/nonexistent/pts/61"));
    QTRY_COMPARE_WITH_TIMEOUT(window.Footer(),
                              window.PluggedIn(61) +
                                  QStringLiteral(" COM161 (%1) was plugged in, but PID %2 holds "
                                                 "it: Orvinto says when it is free.")
                                      .arg(window.Device(60))
                                      .arg(holder.Pid()),
                              kPatience);

    holder.Unlock();
    QTRY_COMPARE_WITH_TIMEOUT(window.Footer(), window.PluggedIn(60), kPatience);
}

QTEST_MAIN(TestPortWatch)
#include "test_portwatch.moc"
