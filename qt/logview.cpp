#include "logview.h"

#include <QScrollBar>
#include <QTextBlock>
#include <vector>

#include "contrast.h"

namespace {

// What the program writes is a record, not an edit of the user's, so it is no undo step. Qt's
// document empties its undo stack when undo is turned off, so the user's undo never reaches past
// the program's last write into text that has moved since; edits the user makes after a run are
// undone and redone as in any editor.
class TProgramWrite {
public:
    explicit TProgramWrite(QTextDocument& document) : FDocument(document) {
        FDocument.setUndoRedoEnabled(false);
    }
    ~TProgramWrite() { FDocument.setUndoRedoEnabled(true); }
    TProgramWrite(const TProgramWrite&) = delete;
    TProgramWrite& operator=(const TProgramWrite&) = delete;

private:
    QTextDocument& FDocument;
};

}  // namespace

TLogView::TLogView(QWidget* parent) : QTextEdit(parent) {
    setAcceptRichText(false);
    setTabChangesFocus(true);
}

void TLogView::Clear() {
    const TProgramWrite write(*document());
    clear();
    // A colour set for the old text does not carry over.
    setCurrentCharFormat(QTextCharFormat());
    if (FRunCaret) FRunCaret->setCharFormat(QTextCharFormat());
    document()->setModified(false);
}

void TLogView::AddLine(const QString& text) {
    const TProgramWrite write(*document());
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    if (end.block().length() == 1) {  // the log is empty or ends with a line break
        end.insertText(text);
        end.insertBlock();
    } else {
        end.insertBlock();
        end.insertText(text);
    }
    MoveCaret(end);
}

void TLogView::SetSelText(const QString& fragment) {
    // The caret carries any colour set for the text inserted next.
    QTextCursor caret = Caret();
    QString text = fragment;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(u'\n', u'\r');
    const QStringList lines = text.split(u'\r');
    const TProgramWrite write(*document());
    caret.beginEditBlock();
    caret.removeSelectedText();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) caret.insertBlock();
        caret.insertText(lines[i]);
    }
    caret.endEditBlock();
    MoveCaret(caret);
}

void TLogView::SetSelColor(TColor color) {
    const TProgramWrite write(*document());
    QTextCursor caret = Caret();
    QTextCharFormat format = caret.charFormat();
    if (color == 0) {
        // No colour of its own: the text follows the palette, light on a dark theme.
        format.clearForeground();
        format.clearProperty(kColorProperty);
    } else {
        format.setForeground(Drawn(color));
        format.setProperty(kColorProperty, color);
    }
    caret.setCharFormat(format);
    MoveCaret(caret);
}

QColor TLogView::Drawn(TColor color) const {
    const QColor rgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return LegibleOn(rgb, palette().color(QPalette::Base));
}

void TLogView::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) Recolour();
}

// A new theme under coloured text: each run is drawn again in its colour as legible on the new
// background.
void TLogView::Recolour() {
    struct Span {
        int start, end;
        TColor color;
    };
    std::vector<Span> coloured;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().hasProperty(kColorProperty))
                coloured.push_back({f.position(), f.position() + f.length(),
                                    f.charFormat().intProperty(kColorProperty)});
        }
    const bool modified = document()->isModified();
    const TProgramWrite write(*document());
    for (const Span& span : coloured) {
        QTextCursor cursor(document());
        cursor.setPosition(span.start);
        cursor.setPosition(span.end, QTextCursor::KeepAnchor);
        QTextCharFormat drawn;
        drawn.setForeground(Drawn(span.color));
        cursor.mergeCharFormat(drawn);
    }
    document()->setModified(modified);
}

void TLogView::BeginRun() {
    FRunCaret = textCursor();
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TLogView::EndRun() {
    FRunCaret.reset();
    setReadOnly(false);
}

QTextCursor TLogView::Caret() const {
    return FRunCaret ? *FRunCaret : textCursor();
}

void TLogView::MoveCaret(const QTextCursor& to) {
    if (!FRunCaret) {
        setTextCursor(to);
        return;
    }
    *FRunCaret = to;
    // The view follows the writing, unless the user is holding a selection, say to copy it.
    const QTextCursor view = textCursor();
    if (view.hasSelection()) return;
    if (view.position() != to.position()) {
        setTextCursor(to);
        return;
    }
    // The view's caret already moved along with the text written at it, and the writing is at
    // the end: showing the end is all that is left, and much cheaper than placing the caret
    // again, which lays its line out once more.
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

std::vector<TTextRun> TLogView::Runs() const {
    std::vector<TTextRun> runs;
    const auto add = [&runs](const QString& text, std::optional<TColor> color) {
        if (!runs.empty() && runs.back().Color == color)
            runs.back().Text += text.toStdString();
        else
            runs.push_back({text.toStdString(), color});
    };
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin()) add(QStringLiteral("\n"), std::nullopt);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            add(it.fragment().text(), format.hasProperty(kColorProperty)
                                          ? std::optional(format.intProperty(kColorProperty))
                                          : std::nullopt);
        }
    }
    return runs;
}
