#pragma once
// The status log on the screen: a rich-text view with the four writing operations a search uses.
// The user may edit it and undo those edits; what the program writes is no undo step.

#include <QTextEdit>
#include <optional>

#include <vector>

#include "controls.h"
#include "graphics.h"

class TLogView : public QTextEdit {
    Q_OBJECT
public:
    // The TColor a run of text was written in, kept beside the colour it is drawn in, which may
    // be lightened to stay legible on the log's background.
    static constexpr int kColorProperty = QTextFormat::UserProperty;

    explicit TLogView(QWidget* parent = nullptr);

    // Empties the log and its modified flag; new text takes the default colour.
    void Clear();
    // Writes at the end of the log, never at the caret: the text and a line break when the log is
    // empty or ends with a break; otherwise a break and then the text. The caret ends up at the
    // end.
    void AddLine(const QString& text);
    // Replaces the selection, or inserts at the caret, and leaves the caret after the fragment.
    // A carriage return ends the line.
    void SetSelText(const QString& fragment);
    // Colours the selection, or with none, the text inserted next at the caret. 0 is the log's
    // own text colour, which follows the theme.
    void SetSelColor(TColor color);

    // From BeginRun to EndRun the user can select, copy and scroll but not edit, and the writing
    // operations go through a caret of their own, which no click, selection or key moves.
    void BeginRun();
    void EndRun();

    // The text as it stands, lines ending with "\n", in runs of the colour each was written in;
    // none for the log's own colour.
    std::vector<TTextRun> Runs() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    std::optional<QTextCursor> FRunCaret;

    QColor Drawn(TColor color) const;
    void Recolour();

    QTextCursor Caret() const;
    void MoveCaret(const QTextCursor& to);
};
