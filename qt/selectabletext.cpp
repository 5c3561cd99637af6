#include "selectabletext.h"

#include <QFocusEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <cmath>
#include <memory>

namespace {

// A long answer, such as a port's by-id name, wraps short of the window's edges.
constexpr int kSideMargin = 4;

}  // namespace

TSelectableText::TSelectableText(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);  // what it says comes from the machine as well, and is never markup
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(kSideMargin, 0, kSideMargin, 0);
    document()->setDocumentMargin(0);
    // Text to read, not to write in: no caret blinks in it, even while it has the focus.
    setCursorWidth(0);
    // Tab leaves it, as it leaves a label.
    setTabChangesFocus(true);
    // Drawn on the window's own background, in the window's text colour, as a label is.
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setWordWrap(false);
    setSelectable(false);
    FollowPalette();
}

void TSelectableText::setText(const QString& text) {
    if (text == FText) return;
    FText = text;
    setPlainText(text);
    updateGeometry();
}

// As it was given: the document's plain text would have its no-break spaces as spaces.
QString TSelectableText::text() const {
    return FText;
}

// As the clipboard has it: lines apart as lines.
QString TSelectableText::selectedText() const {
    return textCursor().selection().toPlainText();
}

void TSelectableText::setWordWrap(bool wrap) {
    setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    setWordWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    updateGeometry();
}

bool TSelectableText::wordWrap() const {
    return lineWrapMode() != QTextEdit::NoWrap;
}

void TSelectableText::setTextAlignment(Qt::Alignment alignment) {
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
}

void TSelectableText::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                       : Qt::NoTextInteraction);
    setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
    viewport()->setCursor(selectable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

bool TSelectableText::hasHeightForWidth() const {
    return wordWrap();
}

// Every line the text takes at that width, laid out on a copy so that what is shown stays as it
// is.
int TSelectableText::heightForWidth(int width) const {
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(font());
    copy->setTextWidth(std::max(0, width - 2 * kSideMargin));
    return int(std::ceil(copy->size().height()));
}

QSize TSelectableText::sizeHint() const {
    const std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(font());
    copy->setTextWidth(-1);
    const QSizeF size = copy->size();
    return {int(std::ceil(size.width())) + 2 * kSideMargin, int(std::ceil(size.height()))};
}

QSize TSelectableText::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

// Tab and Shift+Tab select the whole text as they arrive, as in a text field, so that Ctrl+C
// then copies it; a click keeps the selection it makes.
void TSelectableText::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        selectAll();
}

void TSelectableText::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) FollowPalette();
    if (event->type() == QEvent::FontChange) updateGeometry();
}

void TSelectableText::FollowPalette() {
    QPalette colours = palette();
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive,
                                             QPalette::Disabled}) {
        const QBrush text = colours.brush(group, QPalette::WindowText);
        if (colours.brush(group, QPalette::Text) != text) {
            colours.setBrush(group, QPalette::Text, text);
            changed = true;
        }
    }
    if (changed) setPalette(colours);
}
