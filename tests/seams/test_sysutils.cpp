// Text to integer, as the port list converts port numbers.

#include <QtTest>

#include "sysutils.h"

class TestSysUtils : public QObject {
    Q_OBJECT
private slots:
    void strToInt_data();
    void strToInt();
};

void TestSysUtils::strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("decimal") << "12" << true << 12;
    QTest::newRow("leading zeros") << "007" << true << 7;
    // Leading spaces are skipped, but a trailing space or a space after the sign is refused, as
    // rows below show.
    QTest::newRow("leading spaces") << "  3" << true << 3;
    QTest::newRow("plus") << "+4" << true << 4;
    QTest::newRow("minus") << "-4" << true << -4;
    // Hex needs a $ or 0x prefix, in either letter case; bare hex digits are refused.
    QTest::newRow("dollar hex") << "$1F" << true << 31;
    QTest::newRow("0x hex") << "0x1f" << true << 31;
    // The sign comes before the prefix: -$10 is minus sixteen.
    QTest::newRow("negative hex") << "-$10" << true << -16;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // Written as long long and narrowed, since 2147483648 does not fit in an int.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483648LL);
    QTest::newRow("overflow") << "2147483648" << false << 0;
    // Hex is range-checked like decimal: $80000000 is one past the int maximum and is refused, not
    // wrapped to a negative.
    QTest::newRow("hex overflow") << "$80000000" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("spaces only") << "   " << false << 0;
    QTest::newRow("trailing space") << "3 " << false << 0;
    QTest::newRow("space after sign") << "- 3" << false << 0;
    QTest::newRow("letters") << "A0" << false << 0;
    QTest::newRow("hex digits without prefix") << "1F" << false << 0;
    QTest::newRow("prefix only") << "$" << false << 0;
    QTest::newRow("decimal point") << "1.5" << false << 0;
    // Only ASCII digits count; a Unicode digit is refused.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0663") << false << 0;
}

void TestSysUtils::strToInt() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    try {
        const int result = StrToInt(text.toStdString());
        QVERIFY2(valid, "accepted an invalid integer");
        QCOMPARE(result, value);
    } catch (const EConvertError& e) {
        QVERIFY2(!valid, "rejected a valid integer");
        // The message quotes the text exactly as given, empty and spaces-only input included.
        QCOMPARE(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    }
}

QTEST_GUILESS_MAIN(TestSysUtils)
#include "test_sysutils.moc"
