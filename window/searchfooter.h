#pragma once
// The footer line under the log: what Start does, what a search is doing while it runs, and once
// it ends, where the scan tool answered; or, when it did not, why the search stopped at a port or
// what kept it from one, with what the user can do about it. It does not scroll away, and wraps
// onto more lines when it must. The outcome is announced to assistive technology.

#include <QList>
#include <QString>
#include <QStringList>

#include "bluetooth.h"

class QLabel;
class TApdComPort;
class TDeviceMap;
struct TPortHolder;

class TSearchFooter {
public:
    // Learns from `port` why an open of it failed, and how a Bluetooth link comes up.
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
    QString FLooking;    // what the footer said while looking on it
    QString FRefusal;    // why the port looked at could not be opened, and the remedy
    QStringList FNotes;  // what kept the search from a port, with the remedy
    QList<TAnswer> FAnswers;

    void Refused(const QString& device, const TPortHolder& holder);
    void Link(const QString& device, TLinkState state);
    QString Outcome(bool completed) const;
    QString Where(const TAnswer& answer) const;
    void Note(const QString& note);
    void Show(const QString& text);
};
