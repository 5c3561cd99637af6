#pragma once
// A serial line on a descriptor this process holds: raw eight data bits, no parity, one stop bit
// and no flow control at the rate asked for, DTR and RTS raised; input delivered on the event
// loop as it arrives, output written without waiting for the device. Letting go of the line
// discards what it had not sent or delivered and puts back the settings it was found with.

#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// Whether termios knows `baud` by name (B50 ... B4000000): the rates a line can be set to.
bool IsStandardRate(qint32 baud);

class TSerialLine : public QObject {
public:
    enum class TFailure { Read, Write };

    explicit TSerialLine(QObject* parent = nullptr);
    ~TSerialLine() override;

    // Sets the line up on `fd`, which stays the caller's and must outlive Stop(); 0 when done,
    // otherwise the errno of the refusal (EINVAL for a rate the device does not take), with
    // nothing changed.
    int Start(int fd, qint32 baud);
    bool Started() const { return FFd >= 0; }
    // Writes what the device takes now and the rest as it takes more.
    void Write(const QByteArray& bytes);
    qint64 BytesToWrite() const { return FPending.size(); }
    void Stop();

    // Called with each read, of at most 4096 bytes, so a device that floods cannot make memory
    // grow; and once when the device fails (unplugged, say), after which the line is silent.
    std::function<void(QByteArrayView)> OnData;
    std::function<void(TFailure)> OnFailure;

private:
    int FFd = -1;
    bool FFailed = false;
    struct TSaved;
    std::unique_ptr<TSaved> FSaved;  // the settings found
    QByteArray FPending;
    std::unique_ptr<QSocketNotifier> FReadable;
    std::unique_ptr<QSocketNotifier> FWritable;

    void Read();
    void Flush();
    void Fail(TFailure failure);
};
