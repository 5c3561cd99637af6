// The window's boxes: modal, centred by the toolkit, one OK button that is both default and escape.

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "messageboxes.h"

class TestMessageBoxes : public QObject {
    Q_OBJECT
private slots:
    void boxesAreModalWithOneOkButton_data();
    void boxesAreModalWithOneOkButton();
};

void TestMessageBoxes::boxesAreModalWithOneOkButton_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::newRow("message") << false << QMessageBox::NoIcon;
    QTest::newRow("error") << true << QMessageBox::Critical;
}

void TestMessageBoxes::boxesAreModalWithOneOkButton() {
    QFETCH(bool, error);
    QFETCH(QMessageBox::Icon, icon);
    TMessageBoxes boxes;
    bool seen = false;
    // The timer fires 50 ms later, in the event loop the modal box runs, so it inspects the box
    // while Message or Error is still waiting; clicking the default button closes the box and lets
    // that call return.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failing QVERIFY here leaves only the lambda, so seen stays false and the check after
        // the call reports it.
        QVERIFY(box);
        seen = true;
        QCOMPARE(box->windowTitle(), "orvinto");
        QCOMPARE(box->text(), "COM Port Closed");
        QCOMPARE(box->icon(), icon);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButton(box->defaultButton()), QMessageBox::Ok);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        box->defaultButton()->click();
    });
    if (error)
        boxes.Error("orvinto", "COM Port Closed");
    else
        boxes.Message("orvinto", "COM Port Closed");
    // Fails if the timer never found a modal box before the call returned.
    QVERIFY(seen);
}

QTEST_MAIN(TestMessageBoxes)
#include "test_messageboxes.moc"
