// Text for a terminal: what could drive the terminal is shown as an escape, the rest as it is.

#include <QtTest>
#include <clocale>

#include "paths.h"
#include "terminaltext.h"

class TestTerminalText : public QObject {
    Q_OBJECT
private slots:
    void controlCharactersShownEscaped_data();
    void controlCharactersShownEscaped();
    void charsetFromTheLocale_data();
    void charsetFromTheLocale();
};

// Each row pairs an input with the exact text TerminalText must return. Printable text, ASCII or
// not, stays as it is. Anything that could act on a terminal becomes a visible escape: controls,
// DEL, C1 codes, line separators, direction overrides, and bytes that are not UTF-8.
void TestTerminalText::controlCharactersShownEscaped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "FT232R USB UART"
                           << "FT232R USB UART";
    QTest::newRow("beyond ASCII") << "Prolific Ü 日本"
                                  << "Prolific Ü 日本";
    // Printed raw, the ESC [2K and the carriage return would erase the current terminal line and
    // put a forged port line in its place. The expected text shows each of them as an escape
    // instead.
    QTest::newRow("a fake line") << "UART\x1b[2K\rCOM999 /dev/ttyFAKE: free\n"
                                 << "UART\\x1b[2K\\rCOM999 /dev/ttyFAKE: free\\n";
    QTest::newRow("C escapes") << "\a\b\t\v\f"
                               << "\\a\\b\\t\\v\\f";
    // fromLatin1 is given the length 4, so the embedded NUL stays in the string instead of ending
    // the literal there.
    QTest::newRow("NUL and DEL") << QString::fromLatin1("a\0b\x7f", 4) << "a\\x00b\\x7f";
    QTest::newRow("C1 controls") << QStringLiteral("\u0085\u009b31m") << "\\u0085\\u009b31m";
    QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "a\\u2028b";
    QTest::newRow("right-to-left override") << QStringLiteral("\u202eexe.txt") << "\\u202eexe.txt";
    // The name goes through PathText first. Each byte that does not decode keeps its own value as
    // a \x escape in the shown text.
    QTest::newRow("a file name's byte that is not UTF-8")
        << PathText("/dev/tty\xff\xc3") << "/dev/tty\\xff\\xc3";
    // The source holds one real backslash followed by the letters x1b. It is shown doubled, so
    // that text which only looks like an escape cannot pass for one.
    QTest::newRow("backslash") << "C:\\x1b"
                               << "C:\\\\x1b";
}

void TestTerminalText::controlCharactersShownEscaped() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(TerminalText(text), shown);
}

// The plain C and POSIX locales expect three ASCII dots, and the UTF-8 locale expects the single
// ellipsis character.
void TestTerminalText::charsetFromTheLocale_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("ellipsis");
    QTest::newRow("C, as LC_ALL=C sets it") << QByteArray("C") << "...";
    QTest::newRow("POSIX") << QByteArray("POSIX") << "...";
    QTest::newRow("C.UTF-8") << QByteArray("C.UTF-8") << "…";
}

void TestTerminalText::charsetFromTheLocale() {
    QFETCH(QByteArray, locale);
    QFETCH(QString, ellipsis);
    // setlocale's result is copied because later setlocale calls may overwrite it. The old locale
    // is put back before QCOMPARE, so a failure, which returns early, does not leave the process
    // in the test's locale.
    const QByteArray before = std::setlocale(LC_ALL, nullptr);
    // setlocale returns null when the locale is not available on the machine, and the row is
    // skipped rather than failed.
    if (!std::setlocale(LC_ALL, locale.constData())) QSKIP("the locale is not installed");
    const bool utf8 = LocaleIsUtf8();
    std::setlocale(LC_ALL, before.constData());
    QCOMPARE(Ellipsis(utf8), ellipsis);
}

QTEST_GUILESS_MAIN(TestTerminalText)
#include "test_terminaltext.moc"
