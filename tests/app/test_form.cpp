// The main window: its layout, its answers to the user while a run is going on, and the
// listing phase of a run.

#include <QAccessible>
#include <QClipboard>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include "contrast.h"
#include "designscale.h"
#include "fakeroots.h"
#include "faketree.h"
#include "rig.h"
#include "scantool.h"
#include "virtualport.h"
#include "windowshown.h"

namespace {

// The desktop's text size, for as long as it lives: the design's 8 pt unless told otherwise.
class TDesktopFont {
public:
    explicit TDesktopFont(qreal pointSize = 8) : FSaved(QApplication::font()) {
        QFont font = FSaved;
        font.setPointSizeF(pointSize);
        QApplication::setFont(font);
    }
    ~TDesktopFont() { QApplication::setFont(FSaved); }

private:
    QFont FSaved;
};

// How many lines the label's text takes at its width.
int Lines(const TSelectableText& label) {
    QTextDocument& text = *label.document();
    text.size();  // laid out
    int lines = 0;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        lines += block.layout()->lineCount();
    return lines;
}

// The widgets that show the form.
struct TScreen {
    explicit TScreen(const TfrmMain& form)
        : window(WindowOf(form)),
          log(ViewOf(*form.reStatusLog)),
          start(ButtonOf(*form.btnStart)),
          footer(LabelOf(*form.Label1)) {}
    QWidget& window;
    TLogView& log;
    QPushButton& start;
    TSelectableText& footer;
};

}  // namespace

class TestForm : public QObject {
    Q_OBJECT
private slots:
    void titleShowsTheFileVersion_data();
    void titleShowsTheFileVersion();
    void windowIsLaidOutAndCentred();
    void resizingKeepsTheAnchors();
    void smallestWindowKeepsFooterAndStartWhole();
    void windowGrowsWithTheDesktopsTextSize_data();
    void windowGrowsWithTheDesktopsTextSize();
    void footerGrowsUpwardsForALongOutcome();
    void footerShowsALongStableNameWhole_data();
    void footerShowsALongStableNameWhole();
    void listing_data();
    void listing();
    void logLinesShowTheirDevice();
    void logLinesShowThePortsNameUnderWine();
    void userInputDuringARunLeavesTheTranscriptWhole();
    void everyCharacterOfARunIsLegible_data();
    void everyCharacterOfARunIsLegible();
    void keyboardMovesBetweenLogAndStartAndStartsARun();
    void footerCanBeSelectedAndCopied();
    void footerShowsNoCaret();
    void secondClickDuringARunIsIgnored();
    void closingDuringARunEndsItPromptly();
    void programStartsAndShowsItsWindow();
    void closingDuringARunQuitsTheProgramWhenTheRunReturns();
};

void TestForm::titleShowsTheFileVersion_data() {
    QTest::addColumn<QString>("exeName");
    QTest::addColumn<QString>("title");
    QTest::newRow("program") << QStringLiteral(ORVINTO_PROGRAM)
                             << QStringLiteral("Orvinto " ORVINTO_FILE_VERSION);
    // This test program is linked without the note.
    QTest::newRow("without the note")
        << QCoreApplication::applicationFilePath() << QStringLiteral("Orvinto ");
}

void TestForm::titleShowsTheFileVersion() {
    QFETCH(QString, exeName);
    QFETCH(QString, title);
    TRecordedBoxes boxes;
    TQtMessageLoop loop;
    TApplication application(loop, boxes, exeName.toStdString());
    const TStaticDeviceMap devices;
    const TLinuxPortMap registry(devices);
    const auto form = CreateMainForm(application, registry);
    QCOMPARE(form->Caption(), title.toStdString());
    QCOMPARE(WindowOf(*form).windowTitle(), title);
    QVERIFY(boxes.Lines.empty());
}

void TestForm::windowIsLaidOutAndCentred() {
    const TDesktopFont designFont;
    TRig rig;
    const TScreen form(*rig.form);
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    QCOMPARE(form.window.size(), QSize(319, 421));
    const QPoint offCentre =
        form.window.geometry().center() - form.window.screen()->availableGeometry().center();
    QVERIFY(offCentre.manhattanLength() <= 2);
    QCOMPARE(form.log.geometry(), QRect(8, 8, 303, 345));
    QCOMPARE(form.start.geometry(), QRect(127, 358, 75, 25));
    QCOMPARE(form.footer.geometry(), QRect(0, 400, 321, 13));
    QCOMPARE(form.start.text(), "Start");
    // Before any search, what Start does, in the footer's one line.
    QCOMPARE(form.footer.text(), "Start probes every free serial port for the scan tool.");
    QCOMPARE(Lines(form.footer), 1);
    QVERIFY(!form.log.isReadOnly());
    QVERIFY(form.log.toPlainText().isEmpty());
}

void TestForm::resizingKeepsTheAnchors() {
    const TDesktopFont designFont;
    TRig rig;
    const TScreen form(*rig.form);
    form.window.show();
    form.window.resize(419, 521);
    QCOMPARE(form.log.geometry(), QRect(8, 8, 403, 445));
    QCOMPARE(form.start.geometry(), QRect(179, 458, 75, 25));  // centre kept in proportion
    QCOMPARE(form.footer.geometry(), QRect(0, 500, 421, 13));
}

void TestForm::smallestWindowKeepsFooterAndStartWhole() {
    const TDesktopFont designFont;
    TRig rig;
    const TScreen form(*rig.form);
    form.window.show();
    form.window.resize(1, 1);
    QVERIFY(form.window.width() > 1 && form.window.height() > 1);
    const QRect client = form.window.rect();
    const QRect start = form.start.geometry();
    const QRect footer = form.footer.geometry().intersected(client);
    QVERIFY(client.contains(start));
    QCOMPARE(footer.height(), form.footer.height());
    QVERIFY(start.bottom() < footer.top());
    QVERIFY(form.log.geometry().bottom() < start.top());
    QVERIFY(form.log.height() >= 3 * form.log.fontMetrics().height());

    // The outcome for one port, with its stable name, on every line it takes, above nothing
    // but the window's edge, and still below Start and a few lines of log.
    form.footer.setText("Scan tool found on COM101 (/dev/ttyUSB0, /dev/serial/by-id/"
                        "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0) at 38400 baud.");
    QCoreApplication::sendPostedEvents(&form.window, QEvent::LayoutRequest);
    const QRect grown = form.footer.geometry();
    QCOMPARE(grown.height(), form.footer.heightForWidth(grown.width()));
    QVERIFY(grown.bottom() <= client.bottom());
    QVERIFY(form.start.geometry().bottom() < grown.top());
    QVERIFY(form.log.geometry().bottom() < form.start.geometry().top());
    QVERIFY(form.log.height() >= 3 * form.log.fontMetrics().height());
}

void TestForm::windowGrowsWithTheDesktopsTextSize_data() {
    QTest::addColumn<qreal>("pointSize");
    QTest::newRow("smaller than the design's: the design") << qreal(6);
    QTest::newRow("the design's") << qreal(8);
    QTest::newRow("14 pt") << qreal(14);
    QTest::newRow("20 pt") << qreal(20);
}

void TestForm::windowGrowsWithTheDesktopsTextSize() {
    QFETCH(qreal, pointSize);
    const TDesktopFont desktopFont(pointSize);
    TRig rig;
    const TScreen form(*rig.form);
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    QCOMPARE(form.window.font().pointSizeF(), pointSize);  // the log and the footer too
    QCOMPARE(form.log.font().pointSizeF(), pointSize);

    // Every design pixel times how much taller the font is than the design's 8 pt, and the
    // window no larger than the screen.
    QFont design = form.window.font();
    design.setPointSizeF(8);
    const qreal taller =
        QFontMetricsF(form.window.font()).height() / QFontMetricsF(design).height();
    const qreal scale = std::max<qreal>(1, taller);
    const auto near = [scale](int actual, int designed) {
        return std::abs(actual - designed * scale) <= 1;
    };
    const QSize screen = form.window.screen()->availableGeometry().size();
    const QSize client = form.window.size();
    QVERIFY2(
        std::abs(client.width() - std::min(319 * scale, qreal(screen.width()))) <= 1 &&
            std::abs(client.height() - std::min(421 * scale, qreal(screen.height()))) <= 1,
        qPrintable(
            QStringLiteral("%1x%2 at %3").arg(client.width()).arg(client.height()).arg(scale)));
    QVERIFY(near(form.window.minimumWidth(), 319) && near(form.window.minimumHeight(), 160));
    // Each control at its design's distance from the edges it is anchored to, times the scale.
    const QRect log = form.log.geometry();
    const QRect start = form.start.geometry();
    const QRect footer = form.footer.geometry();
    const auto rightOf = [](const QRect& r) { return r.x() + r.width(); };
    const auto bottomOf = [](const QRect& r) { return r.y() + r.height(); };
    QVERIFY(near(log.left(), 8) && near(log.top(), 8));
    QVERIFY(near(client.width() - rightOf(log), 319 - 311));
    QVERIFY(near(client.height() - bottomOf(log), 421 - 353));
    QVERIFY(near(start.width(), 75) && near(start.height(), 25));
    // Start's centre keeps its place in proportion.
    QVERIFY(std::abs((start.x() + start.width() / 2.0) / client.width() - 164.5 / 319) < 0.01);
    QVERIFY(near(client.height() - start.top(), 421 - 358));
    QVERIFY(near(client.height() - footer.top(), 421 - 400) && near(footer.height(), 13));
    // The texts fit their controls as they did at the design's size.
    QVERIFY(form.start.fontMetrics().horizontalAdvance("Start") < start.width() / 2);
    QCOMPARE(Lines(form.footer), 1);
    QVERIFY(footer.height() >= form.footer.fontMetrics().height());
}

void TestForm::footerGrowsUpwardsForALongOutcome() {
    const TDesktopFont designFont;
    TRig rig;
    const TScreen form(*rig.form);
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    const QRect start = form.start.geometry();
    const QRect footer = form.footer.geometry();

    form.footer.setText(
        "COM101 is in use by minicom (PID 4242): close it, then press Start "
        "again. Scan tool found on COM3 (/dev/ttyUSB2) at 38400 and 9600 baud.");
    QCoreApplication::sendPostedEvents(&form.window, QEvent::LayoutRequest);
    const QRect grown = form.footer.geometry();
    const int growth = grown.height() - footer.height();
    QVERIFY(Lines(form.footer) >= 2);
    QVERIFY2(growth >= form.footer.fontMetrics().height(), qPrintable(QString::number(growth)));
    QCOMPARE(grown.height(), form.footer.heightForWidth(grown.width()));  // every line shown
    QCOMPARE(grown.bottom(), footer.bottom());
    QCOMPARE(form.start.geometry(), start.translated(0, -growth));
    QVERIFY(form.log.geometry().bottom() < form.start.geometry().top());

    form.footer.setText("No scan tool answered on any port.");
    QCoreApplication::sendPostedEvents(&form.window, QEvent::LayoutRequest);
    QCOMPARE(form.footer.geometry(), footer);
    QCOMPARE(form.start.geometry(), start);
}

void TestForm::footerShowsALongStableNameWhole_data() {
    QTest::addColumn<qreal>("pointSize");
    QTest::newRow("the design's text size") << qreal(8);
    QTest::newRow("twice the design's") << qreal(16);
}

// A by-id name with its adapter's 32-digit serial number, joined by '_' where a label finds no
// place to break: every character on some line, every line within the window and shown.
void TestForm::footerShowsALongStableNameWhole() {
    QFETCH(qreal, pointSize);
    const TDesktopFont desktopFont(pointSize);
    TRig rig;
    const TScreen form(*rig.form);
    const QString outcome =
        "Scan tool found on COM101 (/dev/ttyUSB0, /dev/serial/by-id/usb-Silicon_Labs_CP2102N_USB_"
        "to_UART_Bridge_Controller_8a6b2f0e1c3d4e5f9a7b6c5d4e3f2a1b-if00-port0) at 38400 baud.";
    rig.form->Label1->SetCaption(outcome.toStdString());
    form.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));
    QCoreApplication::sendPostedEvents(&form.window, QEvent::LayoutRequest);

    const QRect footer = form.footer.geometry();
    const QRect shown = form.footer.viewport()->geometry();  // where its text is drawn
    QVERIFY(form.window.rect().contains(shown.translated(footer.topLeft())));
    QCOMPARE(footer.height(), form.footer.heightForWidth(footer.width()));
    QTextDocument& text = *form.footer.document();
    QVERIFY(text.size().height() <= shown.height());
    QString laidOut;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        const QTextLayout& lines = *block.layout();
        for (int i = 0; i < lines.lineCount(); ++i) {
            const QTextLine line = lines.lineAt(i);
            QVERIFY2(line.x() >= 0 && line.x() + line.naturalTextWidth() <= shown.width(),
                     qPrintable(block.text().mid(line.textStart(), line.textLength())));
            laidOut += block.text().mid(line.textStart(), line.textLength());
        }
    }
    QCOMPARE(laidOut, outcome);
    QVERIFY(Lines(form.footer) >= 2);
    QCOMPARE(form.footer.text(), outcome);  // nothing added to break it
}

void TestForm::listing_data() {
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<QString>("log");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("no ports") << QStringList{}
                              << "= Retrieving list of available COM ports: =\n"
                                 " Error: couldn't find any COM ports\n"
                              << QStringList{};
    QTest::newRow("a single port name that is not a number")
        << QStringList{"CNCA0"}
        << "= Retrieving list of available COM ports: =\n   COMA0\n\n"
           "= Attempting to connect at 38400 baud =\n  Looking on COMA0"
        << QStringList{"error: orvinto: 'A0' is not a valid integer value."};
    QTest::newRow("a port name that is not a number")
        << QStringList{"COM1", "CNCA0", "COM2"} << "= Retrieving list of available COM ports: =\n"
        << QStringList{"error: orvinto: 'A0' is not a valid integer value."};
}

void TestForm::listing() {
    QFETCH(QStringList, ports);
    QFETCH(QString, log);
    QFETCH(QStringList, boxes);
    QList<TDeviceValue> values;
    for (const QString& port : ports) values.append({"/dev/orvinto-test-" + port, port});
    TRig rig(values);
    rig.form->reStatusLog->SetSelText("left over from before");

    QCOMPARE(rig.Run(), log);
    QCOMPARE(rig.Boxes(), boxes);
    QVERIFY(rig.form->btnStart->Enabled());
}

void TestForm::logLinesShowTheirDevice() {
    TRig rig({{"/dev/ttyUSB0", "COM101"}, {"/dev/ttyS0", "COM1"}});
    rig.map.AddIdentity({"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0",
                         "FT232R USB UART", "FTDI", "0403:6001", "A50285BI"});
    const auto hint = [&rig](const String& line) { return rig.form->reStatusLog->OnLineHint(line); };
    QCOMPARE(hint("   COM101"),
             "/dev/ttyUSB0\n/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0\n"
             "FTDI FT232R USB UART\nUSB 0403:6001, serial number A50285BI");
    QCOMPARE(hint("  Looking on COM1...nothing"), "/dev/ttyS0");
    QCOMPARE(hint("   COM7"), "");
    QCOMPARE(hint("End of search."), "");
}

void TestForm::logLinesShowThePortsNameUnderWine() {
    // The machine's map on a fake tree: a USB adapter that the user's Wine prefix maps to COM5,
    // after a serial core node that Wine numbers first.
    const QTemporaryDir root;
    TSystemRoots roots = FakeRoots(root.path());
    QVERIFY(QDir().mkpath(roots.Sysfs + "/class/tty/ttyUSB0/device") && QDir().mkpath(roots.Proc));
    QVERIFY(WriteFile(roots.Dev + "/ttyS0", {}) && WriteFile(roots.Dev + "/ttyUSB0", {}));
    roots.WinePrefix = root.filePath("wine");
    QVERIFY(WriteWinePrefix(roots.WinePrefix, "\"COM5\"=\"/dev/ttyUSB0\"\n"));
    const TSystemDeviceMap devices(roots);
    TRig rig;
    const TLinuxPortMap ports(devices);
    const auto form = CreateMainForm(rig.application, ports);

    QCOMPARE(QString::fromStdString(form->reStatusLog->OnLineHint("   COM101")),
             roots.Dev + "/ttyUSB0\nWine: COM5");
}

void TestForm::userInputDuringARunLeavesTheTranscriptWhole() {
    // Mid-probe: a click on the first line, a selection dragged over the second, typing, Tab,
    // Return and a scroll to the top; then, in the next pass, another click and more typing.
    TVirtualPort one, three;
    TScanTool silent(one);
    TScanTool tool(three, {9600});
    TRig rig({{one.Path(), "COM1"}, {three.Path(), "COM3"}});
    rig.form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(&WindowOf(*rig.form)));
    TLogView& log = ViewOf(*rig.form->reStatusLog);
    QWidget* view = log.viewport();
    const auto lineAt = [&](int n) {
        return log.cursorRect(QTextCursor(log.document()->findBlockByNumber(n))).center();
    };
    bool readOnlyDuringRun = false;
    // At points of the probes rather than at times, which load can shift: once COM3's device
    // has heard the probe at 38400 baud, and again at 9600.
    const auto firstBatch = [&] {
        readOnlyDuringRun = log.isReadOnly();
        QTest::mouseClick(view, Qt::LeftButton, {}, lineAt(0));
        QTest::mousePress(view, Qt::LeftButton, {}, lineAt(1) - QPoint(20, 0));
        QTest::mouseMove(view, lineAt(1) + QPoint(20, 0));
        QTest::mouseRelease(view, Qt::LeftButton, {}, lineAt(1) + QPoint(20, 0));
        log.setFocus();
        QTest::keyClicks(&log, "abc");
        QTest::keyClick(&log, Qt::Key_Return);
        log.verticalScrollBar()->setValue(0);
    };
    const auto secondBatch = [&] {
        QTest::mouseClick(view, Qt::LeftButton, {}, lineAt(2));
        log.setFocus();
        QTest::keyClicks(&log, "xyz ");
    };
    tool.OnCommand = [&](int baud) {
        if (baud == 38400)
            QTimer::singleShot(0, &log, firstBatch);
        else
            QTimer::singleShot(0, &log, secondBatch);
    };

    const QString k38400 = "= Attempting to connect at 38400 baud =\n";
    const QString k9600 = "= Attempting to connect at 9600 baud =\n";
    const QString nothing1 = "  Looking on COM1...nothing\n";
    const QString nothing3 = "  Looking on COM3...nothing\n";
    QCOMPARE(rig.Run(), "= Retrieving list of available COM ports: =\n   COM1\n   COM3\n\n" +
                            k38400 + nothing1 + nothing3 + "\n\n" + k9600 + nothing1 +
                            "  Looking on COM3...<red>found scan tool!</red>\n \n\n"
                            "End of search.\n");
    QVERIFY(readOnlyDuringRun);
    QVERIFY(!log.isReadOnly());  // the user may annotate the log once the run is over
}

void TestForm::everyCharacterOfARunIsLegible_data() {
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("base");
    QTest::addColumn<bool>("themeChangedAfterTheRun");
    QTest::newRow("light") << QColor(Qt::black) << QColor(Qt::white) << false;
    QTest::newRow("Breeze Dark") << QColor(0xfc, 0xfc, 0xfc) << QColor(0x23, 0x26, 0x29) << false;
    // Pure red is 2.7:1 on this base: it has to be drawn lighter.
    QTest::newRow("qt6ct darker") << QColor(Qt::white) << QColor(0x3d, 0x3d, 0x3d) << false;
    QTest::newRow("qt6ct darker, chosen after the run")
        << QColor(Qt::white) << QColor(0x3d, 0x3d, 0x3d) << true;
}

void TestForm::everyCharacterOfARunIsLegible() {
    QFETCH(QColor, text);
    QFETCH(QColor, base);
    QFETCH(bool, themeChangedAfterTheRun);
    TVirtualPort port;
    TScanTool tool(port, {38400});
    TRig rig({{port.Path(), "COM1"}});
    QWidget& window = WindowOf(*rig.form);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, base);
    if (!themeChangedAfterTheRun) window.setPalette(palette);

    const QString log = rig.Run();
    if (themeChangedAfterTheRun) window.setPalette(palette);
    QVERIFY2(log.contains("  Looking on COM1...<red>found scan tool!</red>\n \n"), qPrintable(log));
    const TLogView& view = ViewOf(*rig.form->reStatusLog);
    const QTextDocument& document = *view.document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QColor drawn = format.hasProperty(QTextFormat::ForegroundBrush)
                                     ? format.foreground().color()
                                     : view.palette().color(QPalette::Text);
            const QString where = it.fragment().text();
            QVERIFY2(ContrastRatio(drawn, base) >= 3.0, qPrintable(where + u' ' + drawn.name()));
            if (format.hasProperty(QTextFormat::ForegroundBrush))  // red, if lightened
                QVERIFY2(drawn.red() == 255 && drawn.green() == drawn.blue() && drawn.green() < 200,
                         qPrintable(drawn.name()));
        }
    }
}

void TestForm::keyboardMovesBetweenLogAndStartAndStartsARun() {
    TRig rig;
    const TScreen form(*rig.form);
    form.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    QCOMPARE(QApplication::focusWidget(), &form.start);

    // Log, Start and footer, top to bottom.
    QTest::keyClick(&form.window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &form.footer);
    QTest::keyClick(&form.footer, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &form.log);
    QTest::keyClick(&form.log, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &form.start);
    QTest::keyClick(&form.start, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), &form.log);
    QVERIFY(form.log.toPlainText().isEmpty());  // no tab typed into the log
    QTest::keyClick(&form.log, Qt::Key_Tab);

    QTest::keyClick(&form.start, Qt::Key_Return);
    QCOMPARE(QString::fromStdString(Transcript(form.log.Runs())),
             "= Retrieving list of available COM ports: =\n Error: couldn't find any COM ports\n");
    QCOMPARE(QApplication::focusWidget(), &form.start);  // back from the log, where it fell
    form.log.clear();
    QTest::keyClick(&form.start, Qt::Key_Space);
    QVERIFY(!form.log.toPlainText().isEmpty());
}

void TestForm::footerCanBeSelectedAndCopied() {
    TRig rig;
    const TScreen form(*rig.form);
    const QString outcome = "Scan tool found on COM3 (/dev/ttyUSB2) at 9600 baud.";
    rig.form->Label1->SetCaption(outcome.toStdString());
    form.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    QClipboard& clipboard = *QApplication::clipboard();
    // Screen readers read it by its text, as they read a label.
    QCOMPARE(QAccessible::queryAccessibleInterface(&form.footer)->text(QAccessible::Name), outcome);

    // By the keyboard: reached by Tab, or by Shift+Tab from the log, it is selected whole, and
    // copied.
    clipboard.clear();
    QTest::keyClick(&form.start, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &form.footer);
    QTest::keySequence(&form.footer, QKeySequence::Copy);
    QCOMPARE(clipboard.text(), outcome);
    clipboard.clear();
    QTest::keyClick(&form.footer, Qt::Key_Right);  // the selection let go of
    QTest::keySequence(&form.footer, QKeySequence::Copy);
    QCOMPARE(clipboard.text(), QString());
    QTest::keyClick(&form.footer, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &form.log);
    QTest::keyClick(&form.log, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), &form.footer);
    QTest::keySequence(&form.footer, QKeySequence::Copy);
    QCOMPARE(clipboard.text(), outcome);
    // Select All, as well.
    clipboard.clear();
    QTest::keyClick(&form.footer, Qt::Key_Right);
    QTest::keySequence(&form.footer, QKeySequence::SelectAll);
    QTest::keySequence(&form.footer, QKeySequence::Copy);
    QCOMPARE(clipboard.text(), outcome);

    // A click selects nothing by itself.
    form.start.setFocus();
    QTest::mouseClick(form.footer.viewport(), Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(QApplication::focusWidget(), &form.footer);
    QCOMPARE(form.footer.selectedText(), QString());

    // By the mouse: dragged across from one side to the other, and copied.
    clipboard.clear();
    form.start.setFocus();
    const int middle = form.footer.height() / 2;
    QWidget& surface = *form.footer.viewport();
    QTest::mousePress(&surface, Qt::LeftButton, {}, QPoint(0, middle));
    QMouseEvent drag(QEvent::MouseMove, QPointF(surface.width() - 1, middle),
                     surface.mapToGlobal(QPointF(surface.width() - 1, middle)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&surface, &drag);
    QTest::mouseRelease(&surface, Qt::LeftButton, {}, QPoint(surface.width() - 1, middle));
    QCOMPARE(form.footer.selectedText(), outcome);
    QCOMPARE(QApplication::focusWidget(), &form.footer);
    QTest::keySequence(&form.footer, QKeySequence::Copy);
    QCOMPARE(clipboard.text(), outcome);
}

// Text to read: focused, with nothing selected, it looks as it does without the focus, with no
// caret drawn in it (a caret shows at once as a control takes the focus, then blinks).
void TestForm::footerShowsNoCaret() {
    TRig rig;
    const TScreen form(*rig.form);
    rig.form->Label1->SetCaption("Looking on COM3 at 38400 baud…");
    form.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    const QImage unfocused = form.footer.grab().toImage();
    QTest::mouseClick(form.footer.viewport(), Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(QApplication::focusWidget(), &form.footer);
    QCOMPARE(form.footer.selectedText(), QString());
    QCOMPARE(form.footer.grab().toImage(), unfocused);
    QTest::keyClick(&form.footer, Qt::Key_End);  // moved by the keyboard as well
    QCOMPARE(form.footer.grab().toImage(), unfocused);
}

void TestForm::secondClickDuringARunIsIgnored() {
    TVirtualPort port;
    TScanTool device(port);
    TRig rig({{port.Path(), "COM1"}});
    bool disabledDuringRun = false;
    device.OnCommand = [&](int baud) {  // mid-probe, in the first pass
        if (baud != 38400) return;
        QTimer::singleShot(0, &WindowOf(*rig.form), [&] {
            disabledDuringRun = !rig.form->btnStart->Enabled();
            ButtonOf(*rig.form->btnStart).click();
        });
    };

    const QString log = rig.Run();
    QVERIFY(disabledDuringRun);
    QCOMPARE(log.count("= Retrieving list"), 1);
    QCOMPARE(device.AllReceived(), QByteArray("\rAT@1\r\rAT@1\r"));
    QVERIFY(rig.form->btnStart->Enabled());
}

void TestForm::closingDuringARunEndsItPromptly() {
    TVirtualPort one, two;
    TScanTool deviceOne(one), deviceTwo(two);
    // Ticks of an hour: had any wait after the close run its length, the run would not end
    // before the test's own time-out.
    const std::chrono::hours tick(1);
    TRig rig({{one.Path(), "COM1"}, {two.Path(), "COM2"}, {"/dev/orvinto-gone", "COM3"}}, tick);
    rig.form->Show();
    QTimer::singleShot(0, &WindowOf(*rig.form), [&] { rig.form->Close(); });  // in the first wait
    // An open alone toggles DTR and RTS on real hardware: none may follow the close.
    int opens = 0;
    rig.form->ApdComPort->OnOpened.Add([&opens] { ++opens; });

    const QString log = rig.Run();
    QVERIFY(rig.form->TickWait().Waited() < tick);
    QVERIFY(log.endsWith("End of search.\n"));
    QVERIFY(!rig.form->ApdComPort->Open());
    QCOMPARE(opens, 1);
    QVERIFY(deviceTwo.Received.isEmpty());
    QVERIFY(rig.boxes.Lines.empty());  // boxes close at once once the program is ending
}

void TestForm::programStartsAndShowsItsWindow() {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "orvinto.window.debug=true");  // it says when it is shown
    program.setProcessEnvironment(env);
    program.setReadChannel(QProcess::StandardError);
    program.start(QStringLiteral(ORVINTO_PROGRAM));
    QVERIFY(program.waitForStarted());
    const QByteArray said = SaidUntilShown(program);
    QVERIFY2(said.contains(kWindowShown), said.constData());
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished());
}

void TestForm::closingDuringARunQuitsTheProgramWhenTheRunReturns() {
    TVirtualPort port;
    TScanTool device(port);
    // Ticks of an hour, as above: the close, queued behind the click, comes in its first wait.
    const std::chrono::hours tick(1);
    TRig rig({{port.Path(), "COM1"}}, tick);
    rig.form->Show();
    QTimer::singleShot(0, &ButtonOf(*rig.form->btnStart), &QPushButton::click);
    QTimer::singleShot(0, &WindowOf(*rig.form), &QWidget::close);
    rig.application.Run();
    QVERIFY(rig.form->TickWait().Waited() < tick);
    QVERIFY(rig.Log().endsWith("End of search.\n"));
    QVERIFY(!rig.form->ApdComPort->Open());
}

QTEST_MAIN(TestForm)
#include "test_form.moc"
