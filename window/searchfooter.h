#pragma once
// The footer line under the log: what a search is doing while it runs, and once it ends, where
// the scan tool answered, in one line that does not scroll away; or, when it did not, what kept
// it from a port that a user can put right. A line too long for the window shows its start, and
// the whole in its tooltip. The outcome is announced to assistive technology.

#include <QList>
#include <QString>
#include <QStringList>

#include "bluetooth.h"

class QLabel;
class TDeviceMap;
class TElidedLine;
struct TPortHolder;

class TSearchFooter {
public:
    TSearchFooter(QLabel* label, const TDeviceMap& map);

    void Started();
    void Looking(const QString& port, qint32 baud);
    void Found(const QString& port, qint32 baud);
    // The Bluetooth link of the port being looked on: "Connecting to OBDII…", and whether it
    // came up.
    void Link(const QString& device, TLinkState state);
    // The port being looked on is held by another program.
    void Refused(const QString& device, const TPortHolder& holder);
    // `completed` is false when the search stopped on a failure.
    void Ended(bool completed);

private:
    struct TAnswer {
        QString Port;
        QList<qint32> Bauds;
    };
    QLabel* FLabel;
    TElidedLine* FLine;  // owned by the label
    const TDeviceMap& FMap;
    bool FLooked = false;
    QString FLooking;  // what the footer said while looking on the current port
    QString FPort;
    QList<TAnswer> FAnswers;
    QStringList FNotes;  // what kept the search from a port, with the remedy
    QString FStopped;    // why the search stopped, with the remedy

    QString Outcome(bool completed) const;
    QString Where(const TAnswer& answer) const;
    void Note(const QString& note);
    void Show(const QString& text);
};
