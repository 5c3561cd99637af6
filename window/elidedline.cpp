#include "elidedline.h"

#include <QEvent>
#include <QLabel>

TElidedLine::TElidedLine(QLabel* label) : QObject(label), FLabel(label) {
    label->installEventFilter(this);
}

void TElidedLine::SetText(const QString& text) {
    FText = text;
    FLabel->setToolTip(text);
    FLabel->setAccessibleName(text);
    Elide();
}

bool TElidedLine::eventFilter(QObject* /*watched*/, QEvent* event) {
    // Until a line is set, the label shows what it was given directly.
    if (event->type() == QEvent::Resize && !FText.isNull()) Elide();
    return false;
}

void TElidedLine::Elide() {
    FLabel->setText(FLabel->fontMetrics().elidedText(FText, Qt::ElideRight, FLabel->width()));
}
