#pragma once
// A label's one line kept readable however narrow the label is: a line too long for it shows its
// start, ended with "…", and the whole line is the label's tooltip and accessible name.

#include <QObject>
#include <QString>

class QLabel;

class TElidedLine : public QObject {
public:
    explicit TElidedLine(QLabel* label);
    void SetText(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* FLabel;
    QString FText;

    void Elide();
};
