#pragma once
// The footer line under the log: what a search is doing while it runs, and once it ends, where
// the scan tool answered, in one line that does not scroll away. The outcome is announced to
// assistive technology.

#include <QList>
#include <QString>

class QLabel;
class TDeviceMap;

class TSearchFooter {
public:
    TSearchFooter(QLabel* label, const TDeviceMap& map);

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
    QList<TAnswer> FAnswers;

    QString Outcome(bool completed) const;
    QString Where(const TAnswer& answer) const;
    void Show(const QString& text);
};
