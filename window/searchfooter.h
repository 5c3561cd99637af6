#pragma once
// The footer line under the log: what Start does, what a search is doing while it runs, and once
// it ends, where the scan tool answered, or why the search stopped at a port and what to do about
// it, in a line that does not scroll away and wraps onto more when it must. The outcome is
// announced to assistive technology.

#include <QList>
#include <QString>

class QLabel;
class TApdComPort;
class TDeviceMap;

class TSearchFooter {
public:
    // Learns from `port` why an open of it failed.
    TSearchFooter(QLabel* label, const TDeviceMap& map, const TApdComPort& port);

    void Started();
    void Looking(const QString& port, qint32 baud);
    void Found(const QString& port, qint32 baud);
    // `completed` is false when the search stopped on a failure.
    void Ended(bool completed);

private:
    struct TAnswer {
        QString Port;
        QList<qint32> Bauds;
    };
    QLabel* FLabel;
    const TDeviceMap& FMap;
    bool FLooked = false;
    QString FLookingAt;  // "COM101"
    QString FRefusal;    // why the port looked at could not be opened, and the remedy
    QList<TAnswer> FAnswers;

    QString Outcome(bool completed) const;
    QString Where(const TAnswer& answer) const;
    void Show(const QString& text);
};
