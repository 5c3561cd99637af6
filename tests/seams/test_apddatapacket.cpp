// The reply detector: which streams, cut into which reads, raise which packets.

#include <QtTest>

#include "apddatapacket.h"

namespace {

using Reads = QList<QByteArray>;

// Feeds the reads to a detector armed as the main form arms it; returns the packets raised.
QList<QByteArray> Packets(const Reads& reads) {
    // Null owner: the detector lives on this function's stack and goes when it returns, after the
    // packets have been copied out.
    TApdDataPacket detector(nullptr);
    detector.StartString = "MARLOVENTICS";
    QList<QByteArray> packets;
    // The handler captures packets and detector by reference, which holds because both outlive
    // every PortData call below; each packet is copied out of the detector's buffer at once.
    detector.OnPacket = [&](TObject* sender, const void* data, int size) {
        QCOMPARE(sender, &detector);
        packets.append(QByteArray(static_cast<const char*>(data), size));
    };
    // Opening is what arms the detector; bytesBeforeTheOpenAreNeverSeen shows that data fed before
    // it is ignored.
    detector.PortOpened();
    // toStdString copies the QByteArray by its size, so embedded NUL bytes reach the detector, as
    // the NUL row needs.
    for (const QByteArray& read : reads) detector.PortData(read.toStdString());
    return packets;
}

// One single-byte read per byte of the stream, so every match must carry its state across reads.
Reads Bytewise(const QByteArray& stream) {
    Reads reads;
    for (const char c : stream) reads.append(QByteArray(1, c));
    return reads;
}

}  // namespace

class TestApdDataPacket : public QObject {
    Q_OBJECT
private slots:
    void detects_data();
    void detects();
    void bytesBeforeTheOpenAreNeverSeen();
    void closingDropsAPartialMatch();
};

void TestApdDataPacket::detects_data() {
    QTest::addColumn<Reads>("reads");
    QTest::addColumn<QList<QByteArray>>("packets");
    const QByteArray id = "MARLOVENTICS";
    QTest::newRow("upper case") << Reads{id} << QList{id};
    // The packet is the matched bytes as received, not StartString: lower or mixed case comes back
    // unchanged.
    QTest::newRow("lower case") << Reads{"marloventics"} << QList<QByteArray>{"marloventics"};
    QTest::newRow("mixed case, in a reply")
        << Reads{"\r\nELM v1\r\nMarLoVentICS 2.1\r\n>"} << QList<QByteArray>{"MarLoVentICS"};
    QTest::newRow("split across two reads") << Reads{"xxMARLO", "VENTICSyy"} << QList{id};
    QTest::newRow("one byte a read") << Bytewise("MMARLOVENTICS") << QList{id};
    // The first read leaves a seven-letter partial match; the second read's M breaks it and must
    // start a new match itself instead of being thrown away.
    QTest::newRow("split where a partial match restarts")
        << Reads{"MARLOVE", "MARLOVENTICS"} << QList{id};
    QTest::newRow("doubled first letter") << Reads{"MMARLOVENTICS"} << QList{id};
    QTest::newRow("failed attempt inside the next") << Reads{"MARLMARLOVENTICS"} << QList{id};
    QTest::newRow("two in one read")
        << Reads{"MARLOVENTICS\r\nmarloventics"} << QList<QByteArray>{id, "marloventics"};
    QTest::newRow("two back to back, split")
        << Reads{"MARLOVENTICSMARLO", "VENTICS"} << QList{id, id};
    QTest::newRow("missing letter") << Reads{"MARLOVENTIS"} << QList<QByteArray>{};
    QTest::newRow("letter swapped") << Reads{"MARLOVENITCS"} << QList<QByteArray>{};
    QTest::newRow("gap across reads") << Reads{"MARLOV", " ", "ENTICS"} << QList<QByteArray>{};
    // \x73 is an ASCII lower-case s and matches; \xd3 lies outside ASCII and must not fold to S,
    // although it differs from s only in the top bit.
    QTest::newRow("folding is ASCII only")
        << Reads{"MARLOVENTIC\xd3", "MARLOVENTIC\x73"} << QList<QByteArray>{"MARLOVENTIC\x73"};
    // @ sits beside A in ASCII and \x13 shares S's low five bits, so a fold done by masking bits
    // would match them.
    QTest::newRow("no folding of neighbours of letters")
        << Reads{"M@RLOVENTICS", "MARLOVENTIC\x13"} << QList<QByteArray>{};
    QTest::newRow("NUL bytes around") << Reads{QByteArray("\0MARLOVENTICS\0", 14)} << QList{id};
}

void TestApdDataPacket::detects() {
    QFETCH(Reads, reads);
    QFETCH(QList<QByteArray>, packets);
    QCOMPARE(Packets(reads), packets);
}

void TestApdDataPacket::bytesBeforeTheOpenAreNeverSeen() {
    TApdDataPacket detector(nullptr);
    detector.StartString = "MARLOVENTICS";
    int packets = 0;
    detector.OnPacket = [&](TObject*, const void*, int) { ++packets; };
    // The whole start string, fed before PortOpened, raises nothing and leaves no state, so
    // VENTICS after the open completes nothing.
    detector.PortData("MARLOVENTICS");
    detector.PortOpened();
    detector.PortData("VENTICS");
    QCOMPARE(packets, 0);
}

void TestApdDataPacket::closingDropsAPartialMatch() {
    TApdDataPacket detector(nullptr);
    detector.StartString = "MARLOVENTICS";
    int packets = 0;
    detector.OnPacket = [&](TObject*, const void*, int) { ++packets; };
    detector.PortOpened();
    detector.PortData("MARLOVEN");
    // PortClosing drops the partial MARLOVEN; TICS fed while closed, and again after reopening,
    // must not complete it.
    detector.PortClosing();
    detector.PortData("TICS");
    detector.PortOpened();
    detector.PortData("TICS");
    QCOMPARE(packets, 0);
    detector.PortData("MARLOVENTICS");
    QCOMPARE(packets, 1);
}

QTEST_GUILESS_MAIN(TestApdDataPacket)
#include "test_apddatapacket.moc"
