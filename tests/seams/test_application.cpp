// The application object's names: its title, and the text of its error box.

#include <QtTest>

#include "application.h"

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void errorBoxText_data();
    void errorBoxText();
    void titleFromExeName_data();
    void titleFromExeName();
};

void TestApplication::errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // A message ending in a letter gains a period; the rows below show which endings are left
    // alone.
    QTest::newRow("letter") << "ie_Open - device already open"
                            << "ie_Open - device already open.";
    // An apostrophe at the end counts as final, like a period or a bang, so nothing is added.
    QTest::newRow("apostrophe") << "Invalid data type for 'x'"
                                << "Invalid data type for 'x'";
    QTest::newRow("period") << "Done."
                            << "Done.";
    QTest::newRow("digit") << "error 5"
                           << "error 5.";
    QTest::newRow("bang") << "Stop!"
                          << "Stop!";
    // Empty stays empty rather than becoming a lone period.
    QTest::newRow("empty") << ""
                           << "";
}

void TestApplication::errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message.toStdString()), shown.toStdString());
}

void TestApplication::titleFromExeName_data() {
    QTest::addColumn<QString>("exeName");
    QTest::addColumn<QString>("title");
    // The title is the executable's last path component, cut at its first dot, as the two-dots row
    // shows: orv.into.exe gives orv.
    QTest::newRow("plain") << "/usr/bin/orvinto"
                           << "orvinto";
    QTest::newRow("extension") << "/opt/Orvinto.bin"
                               << "Orvinto";
    // An all-capitals name is put into initial capitals, while a name already in lower or mixed
    // case is kept as it is.
    QTest::newRow("capitals") << "/x/ORVINTO"
                              << "Orvinto";
    QTest::newRow("two dots") << "/x/orv.into.exe"
                              << "orv";
    QTest::newRow("dotted directory") << "/x.y/tool"
                                      << "tool";
    // Backslashes separate components too, and the capitals rule applies after the extension is
    // cut.
    QTest::newRow("a Windows path") << "C:\\Program Files\\Orvinto\\ORVINTO.EXE"
                                    << "Orvinto";
}

void TestApplication::titleFromExeName() {
    QFETCH(QString, exeName);
    QFETCH(QString, title);
    QCOMPARE(TitleFromExeName(exeName.toStdString()), title.toStdString());
}

QTEST_GUILESS_MAIN(TestApplication)
#include "test_application.moc"
