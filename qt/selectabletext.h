#pragma once
// The footer's text: read-only, selectable and copyable as a label is, but wrapped as a text
// field wraps, where a run of characters with no place to break (a by-id name joined by '_') is
// broken where the line ends rather than run past the edge. A label wraps at word boundaries
// alone, and what Copy gives must stay the text itself, so no invisible break can be added to it.

#include <QTextEdit>

class TSelectableText : public QTextEdit {
public:
    explicit TSelectableText(QWidget* parent);

    void setText(const QString& text);
    QString text() const;
    QString selectedText() const;
    void setWordWrap(bool wrap);
    bool wordWrap() const;
    void setTextAlignment(Qt::Alignment alignment);
    // Selectable by mouse and keyboard, and in the Tab chain; or neither.
    void setSelectable(bool selectable);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString FText;

    void FollowPalette();
};
