// The status log's writing rules, on the view that shows it.

#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include "logview.h"
#include "transcript.h"

namespace {

// The transcript writes breaks as "\n" and coloured runs inside tags such as <red>…</red>, as the
// expected strings show.
QString LogOf(const TLogView& log) {
    return QString::fromStdString(Transcript(log.Runs()));
}

}  // namespace

class TestLogView : public QObject {
    Q_OBJECT
private slots:
    void addLine_data();
    void addLine();
    void addLineWritesAtTheEndWhateverTheCaret();
    void fragmentGoesToTheCaretAndReplacesTheSelection();
    void colourAppliesToTheNextText();
    void colourIsLostWhenTheCaretMoves();
    void clearEmptiesTheLogAndItsColour();
    void duringARunTheViewFollowsTheWritingUnlessTheUserHoldsASelection();
    void undoTakesBackTheUsersEditsAndNeverTheProgramsWrites_data();
    void undoTakesBackTheUsersEditsAndNeverTheProgramsWrites();
};

void TestLogView::addLine_data() {
    QTest::addColumn<QString>("before");  // written as a fragment first
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty log") << ""
                               << "a"
                               << "a\n";
    QTest::newRow("after a break") << "x\r"
                                   << "a"
                                   << "x\na\n";
    // After an open fragment the line starts on a new line but gets no end of its own, unlike a
    // line written after a break; an empty line only ends the fragment.
    QTest::newRow("after a fragment") << "x"
                                      << "a"
                                      << "x\na";
    QTest::newRow("empty line after a break") << "x\r"
                                              << ""
                                              << "x\n\n";
    QTest::newRow("empty line ends a fragment") << "x"
                                                << ""
                                                << "x\n";
    QTest::newRow("empty line on an empty log") << ""
                                                << ""
                                                << "\n";
}

void TestLogView::addLine() {
    QFETCH(QString, before);
    QFETCH(QString, line);
    QFETCH(QString, after);
    TLogView log;
    log.SetSelText(before);
    log.AddLine(line);
    QCOMPARE(LogOf(log), after);
    // Writing a line also leaves the caret at the end.
    QVERIFY(log.textCursor().atEnd());
}

void TestLogView::addLineWritesAtTheEndWhateverTheCaret() {
    TLogView log;
    log.AddLine("one");
    log.AddLine("two");
    QTextCursor start = log.textCursor();
    // With the caret moved to the start, AddLine still appends after "two".
    start.setPosition(0);
    log.setTextCursor(start);
    log.AddLine("three");
    QCOMPARE(LogOf(log), "one\ntwo\nthree\n");
}

void TestLogView::fragmentGoesToTheCaretAndReplacesTheSelection() {
    TLogView log;
    log.SetSelText("  Looking on COM3");
    // The "\r" that ends a fragment shows as a line break.
    log.SetSelText("...nothing\r");
    QCOMPARE(LogOf(log), "  Looking on COM3...nothing\n");

    QTextCursor word = log.textCursor();
    word.setPosition(2);
    // Positions 2 to 9 select "Looking" past the two leading spaces; the fragment replaces it and
    // the next one goes where it ended, so " on COM3..." follows both.
    word.setPosition(9, QTextCursor::KeepAnchor);  // "Looking"
    log.setTextCursor(word);
    log.SetSelText("Searching");
    // "\r\n" counts as one break and a bare "\n" as another.
    log.SetSelText("!\r\nx\ny");
    QCOMPARE(LogOf(log), "  Searching!\nx\ny on COM3...nothing\n");
}

void TestLogView::colourAppliesToTheNextText() {
    TLogView log;
    log.SetSelText("a");
    // Text written after colour 255 shows as <red> in the transcript; colour 0 goes back to no
    // colour of its own.
    log.SetSelColor(255);
    log.SetSelText("found\r");
    log.SetSelColor(0);
    log.SetSelText(" ");
    log.AddLine("");
    log.AddLine("b");
    QCOMPARE(LogOf(log), "a<red>found</red>\n \nb\n");

    // Block 1 is the " " written after SetSelColor(0); its character carries no foreground brush,
    // so it takes the palette's colour.
    QTextCursor second(log.document()->findBlockByNumber(1));
    second.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    QVERIFY(!second.charFormat().hasProperty(QTextFormat::ForegroundBrush));  // the palette's
}

void TestLogView::colourIsLostWhenTheCaretMoves() {
    TLogView log;
    log.SetSelText("ab");
    log.SetSelColor(255);
    QTextCursor caret = log.textCursor();
    caret.setPosition(1);
    log.setTextCursor(caret);
    // The x goes in at position 1 without the red that was set before the caret moved.
    log.SetSelText("x");
    QCOMPARE(LogOf(log), "axb");
}

void TestLogView::clearEmptiesTheLogAndItsColour() {
    TLogView log;
    log.SetSelText("typed by the user");
    log.document()->setModified(true);
    log.SetSelColor(255);
    // Clear also marks the document as unmodified and forgets the pending colour, so the "x" after
    // it is not red.
    log.Clear();
    QCOMPARE(log.toPlainText(), QString());
    QVERIFY(!log.document()->isModified());
    log.SetSelText("x");
    QCOMPARE(LogOf(log), "x");
}

void TestLogView::duringARunTheViewFollowsTheWritingUnlessTheUserHoldsASelection() {
    TLogView log;
    // Small enough that 20 lines do not fit and the view has to scroll.
    log.resize(200, 80);  // a few lines
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    QScrollBar& bar = *log.verticalScrollBar();
    // One probe writes one line in five fragments, the last of them ending with a break.
    const auto probe = [&log](int port) {
        log.SetSelText(QStringLiteral("  Looking on COM%1").arg(port));
        for (int dot = 0; dot < 3; ++dot) log.SetSelText(".");
        log.SetSelText("nothing\r");
    };
    const auto lastLineShown = [&log] {
        QTextCursor end(log.document());
        end.movePosition(QTextCursor::End);
        return log.viewport()->rect().contains(log.cursorRect(end));
    };
    log.BeginRun();
    for (int port = 1; port <= 20; ++port) {
        probe(port);
        // The end of the log is checked after every probe, not only after the last.
        QVERIFY2(lastLineShown(), qPrintable(QStringLiteral("COM%1").arg(port)));
    }
    QVERIFY(bar.value() > 0);

    // A selection the user holds, say to copy it, keeps its place in view.
    QTextCursor selection(log.document()->findBlockByNumber(2));
    // Block 2 is COM3's line; selecting it to its end and then scrolling to the top must both hold
    // through the next probe.
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    log.setTextCursor(selection);
    bar.setValue(0);
    probe(21);
    QCOMPARE(bar.value(), 0);
    QCOMPARE(log.textCursor().selectedText(), "  Looking on COM3...nothing");
    // Once let go, the view is back with the writing.
    log.setTextCursor(QTextCursor(log.document()->findBlockByNumber(2)));
    // A plain caret in the same block is no longer a held selection, so the view follows the
    // writing again.
    probe(22);
    QVERIFY(lastLineShown());
    log.EndRun();
    QVERIFY(LogOf(log).endsWith("  Looking on COM22...nothing\n"));
}

void TestLogView::undoTakesBackTheUsersEditsAndNeverTheProgramsWrites_data() {
    // What the user types once a search has written its lines: "!" is Ctrl+A, the rest is typed
    // at the caret, which the run left at the end.
    QTest::addColumn<QString>("typed");
    QTest::newRow("nothing") << "";
    QTest::newRow("everything selected and typed over") << "!x";
    QTest::newRow("typed at the end") << "xy";
    // Three backspaces from the caret at the end erase the end of the program's text, which undo
    // must bring back.
    QTest::newRow("the program's text erased") << "\b\b\b";
}

void TestLogView::undoTakesBackTheUsersEditsAndNeverTheProgramsWrites() {
    QFETCH(QString, typed);
    TLogView log;
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    // Cleared before BeginRun, so the run starts from an empty, unmodified document.
    log.Clear();
    log.BeginRun();
    log.AddLine("= Retrieving list of available COM ports: =");
    log.SetSelColor(255);
    log.SetSelText("Scan tool on COM3");
    log.SetSelColor(0);
    log.SetSelText("\r  Looking on COM3");
    log.SetSelText("...nothing\r");
    log.EndRun();
    const QString written = LogOf(log);
    QCOMPARE(written, "= Retrieving list of available COM ports: =\n<red>Scan tool on COM3</red>\n"
                      "  Looking on COM3...nothing\n");
    for (const QChar key : typed) {
        if (key == u'!')
            QTest::keySequence(&log, QKeySequence::SelectAll);
        else
            QTest::keyClicks(&log, key);
    }
    const QString edited = LogOf(log);
    // Any typing changes the text, and no typing leaves it as written.
    QCOMPARE(edited == written, typed.isEmpty());

    // As many undo steps as the user made (typing may merge into one): back to what the program
    // wrote, colours and all, and no further; redone, the user's edits again.
    QCOMPARE(log.document()->isUndoAvailable(), !typed.isEmpty());
    // One undo more than keys pressed: three for "xy", the last of which must change nothing.
    for (int step = 0; step <= typed.size(); ++step) QTest::keySequence(&log, QKeySequence::Undo);
    QCOMPARE(LogOf(log), written);
    for (int step = 0; step <= typed.size(); ++step) QTest::keySequence(&log, QKeySequence::Redo);
    QCOMPARE(LogOf(log), edited);
}

QTEST_MAIN(TestLogView)
#include "test_logview.moc"
