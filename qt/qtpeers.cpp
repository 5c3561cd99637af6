/*
 * Implements the control peers on Qt widgets. The form peer owns the top-level window, sizes it to
 * the scaled design in the middle of the screen, and places each child through an anchor layout.
 * It also records each child's anchors, so that a wrapping label anchored only to the bottom can
 * grow upwards. The button, label and rich-edit peers each own a widget parented to the form's
 * window and pass the generic peer calls on to it. The rich-edit peer also shows a tooltip for
 * each line, which it asks its owner's callback for.
 */
#include "qtpeers.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QToolTip>
#include <algorithm>

#include "anchors.h"
#include "designscale.h"
#include "logview.h"
#include "selectabletext.h"

namespace {

QString ToQt(const String& text) {
    return QString::fromStdString(text);
}

String FromQt(const QString& text) {
    return text.toStdString();
}

}  // namespace

QWidget* QtWidgetOf(const TControlPeer& peer) {
    // dynamic_cast to a reference throws std::bad_cast for a peer that is not a TQtPeer.
    return dynamic_cast<const TQtPeer&>(peer).Widget();
}

// The window itself, which tells its peer when the user closes it.
class TQtFormPeer::TWindow : public QWidget {
public:
    explicit TWindow(TQtFormPeer& peer) : FPeer(peer) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // Closing runs before the event is accepted, and the close is accepted in every case.
        if (FPeer.Closing) FPeer.Closing();
        event->accept();
    }

private:
    TQtFormPeer& FPeer;
};

// FScale reads the window's font, so FWindow must be declared before FScale for this
// initialisation order to hold.
TQtFormPeer::TQtFormPeer(int clientWidth, int clientHeight)
    : FWindow(std::make_unique<TWindow>(*this)), FScale(DesignScale(FWindow->font())) {
    // The desktop's text size, with the design grown to match, as far as the screen allows; in
    // the middle of the screen.
    const QSize design(clientWidth, clientHeight);
    const QRect desktop = FWindow->screen()->availableGeometry();
    // boundedTo caps the scaled size at the available area, so a design too large for the screen
    // is cut to it before centring.
    FWindow->setGeometry(QStyle::alignedRect(
        ::Qt::LeftToRight, ::Qt::AlignCenter, Scaled(design, FScale).boundedTo(desktop.size()),
        desktop));
    // The layout receives the unscaled design size and scales it itself. As a QObject child of the
    // window, it is deleted along with the window.
    FAnchors = new TAnchorLayout(FWindow.get(), design, FScale);
}

TQtFormPeer::~TQtFormPeer() = default;

QWidget* TQtFormPeer::Widget() const {
    return FWindow.get();
}

void TQtFormPeer::SetEnabled(bool enabled) {
    FWindow->setEnabled(enabled);
}

bool TQtFormPeer::Enabled() const {
    return FWindow->isEnabled();
}

void TQtFormPeer::SetFocus() {
    FWindow->activateWindow();
}

bool TQtFormPeer::Focused() const {
    return FWindow->isActiveWindow();
}

void TQtFormPeer::SetAccessibility(const String& name, const String& description) {
    FWindow->setAccessibleName(ToQt(name));
    FWindow->setAccessibleDescription(ToQt(description));
}

void TQtFormPeer::SetCaption(const String& caption) {
    FWindow->setWindowTitle(ToQt(caption));
}

String TQtFormPeer::Caption() const {
    return FromQt(FWindow->windowTitle());
}

void TQtFormPeer::SetMinClientSize(int width, int height) {
    // Scaled like the design, so the minimum grows with the text size.
    FWindow->setMinimumSize(Scaled(QSize(width, height), FScale));
}

void TQtFormPeer::Place(TControlPeer& child, const TRect& design, TAnchors anchors) {
    QWidget* widget = QtWidgetOf(child);
    // TRect's fields go straight into a QRect; TAnchorLayout applies the scale.
    FAnchors->Place(widget, QRect(design.Left, design.Top, design.Width, design.Height), anchors);
    // FPlaced keeps a copy of the anchors for LetGrow to check; placing a child again updates its
    // entry instead of adding a second one.
    const auto placed = std::find_if(FPlaced.begin(), FPlaced.end(),
                                     [widget](const auto& p) { return p.first == widget; });
    if (placed != FPlaced.end())
        placed->second = anchors;
    else
        FPlaced.emplace_back(widget, anchors);
    // Both this path and SetWordWrap(true) call LetGrow, so it does not matter whether a wrapping
    // label is placed or set to wrap first.
    if (auto* label = dynamic_cast<TSelectableText*>(widget); label && label->wordWrap())
        LetGrow(label);
}

void TQtFormPeer::LetGrow(QWidget* label) {
    const auto placed = std::find_if(FPlaced.begin(), FPlaced.end(),
                                     [label](const auto& p) { return p.first == label; });
    // Only a label anchored to the bottom and not to the top grows upwards, and the latest such
    // label replaces any earlier growing one. A label not yet placed is skipped until Place calls
    // again.
    if (placed != FPlaced.end() && (placed->second & akBottom) != 0 &&
        (placed->second & akTop) == 0)
        FAnchors->GrowUpwards(label);
}

void TQtFormPeer::SetTabOrder(TControlPeer& child, int order) {
    QWidget* widget = QtWidgetOf(child);
    // Ordering a widget again first removes its old entry. stable_sort keeps insertion order among
    // equal numbers, and then the whole chain is linked again pair by pair: orders 2, 1, 3 give
    // the chain 1, 2, 3.
    std::erase_if(FTabOrder, [widget](const auto& entry) { return entry.second == widget; });
    FTabOrder.emplace_back(order, widget);
    std::stable_sort(FTabOrder.begin(), FTabOrder.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < FTabOrder.size(); ++i)
        QWidget::setTabOrder(FTabOrder[i - 1].second, FTabOrder[i].second);
}

void TQtFormPeer::Show() {
    FWindow->show();
}

void TQtFormPeer::Close() {
    FWindow->close();
}

bool TQtFormPeer::Visible() const {
    return FWindow->isVisible();
}

TQtButtonPeer::TQtButtonPeer(TQtFormPeer& form)
    : FButton(std::make_unique<QPushButton>(form.Widget())) {
    // The lambda captures this; the button it is connected to is owned by the peer and is
    // destroyed with it, taking the connection along.
    QObject::connect(FButton.get(), &QPushButton::clicked, [this] {
        if (Clicked) Clicked();
    });
}

TQtButtonPeer::~TQtButtonPeer() = default;

QWidget* TQtButtonPeer::Widget() const {
    return FButton.get();
}

void TQtButtonPeer::SetEnabled(bool enabled) {
    FButton->setEnabled(enabled);
}

bool TQtButtonPeer::Enabled() const {
    return FButton->isEnabled();
}

void TQtButtonPeer::SetFocus() {
    FButton->setFocus();
}

bool TQtButtonPeer::Focused() const {
    return FButton->hasFocus();
}

void TQtButtonPeer::SetAccessibility(const String& name, const String& description) {
    FButton->setAccessibleName(ToQt(name));
    FButton->setAccessibleDescription(ToQt(description));
}

void TQtButtonPeer::SetCaption(const String& caption) {
    FButton->setText(ToQt(caption));
}

String TQtButtonPeer::Caption() const {
    return FromQt(FButton->text());
}

// Return on the focused button presses it, as Space does.
void TQtButtonPeer::SetDefault(bool isDefault) {
    FButton->setAutoDefault(isDefault);
}

TQtLabelPeer::TQtLabelPeer(TQtFormPeer& form)
    : FForm(form), FLabel(std::make_unique<TSelectableText>(form.Widget())) {}

TQtLabelPeer::~TQtLabelPeer() = default;

QWidget* TQtLabelPeer::Widget() const {
    return FLabel.get();
}

void TQtLabelPeer::SetEnabled(bool enabled) {
    FLabel->setEnabled(enabled);
}

bool TQtLabelPeer::Enabled() const {
    return FLabel->isEnabled();
}

void TQtLabelPeer::SetFocus() {
    FLabel->setFocus();
}

bool TQtLabelPeer::Focused() const {
    return FLabel->hasFocus();
}

void TQtLabelPeer::SetAccessibility(const String& name, const String& description) {
    // FNamed records whether a name was given explicitly. An empty name falls back to the current
    // caption, and SetCaption keeps the two in step.
    FNamed = !name.empty();
    FLabel->setAccessibleName(ToQt(FNamed ? name : Caption()));
    FLabel->setAccessibleDescription(ToQt(description));
}

// Assistive technology reads the label again whenever it says something new: its text is its
// name, as a label's is, unless it was given one.
void TQtLabelPeer::SetCaption(const String& caption) {
    FLabel->setText(ToQt(caption));
    if (!FNamed) {
        FLabel->setAccessibleName(ToQt(caption));  // which tells of the change
        return;
    }
    // With an explicit name the name does not change, so NameChanged is raised directly to have
    // the new text read.
    QAccessibleEvent changed(FLabel.get(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

String TQtLabelPeer::Caption() const {
    return FromQt(FLabel->text());
}

void TQtLabelPeer::SetAlignment(TAlignment alignment) {
    // Any alignment other than centre or right justify maps to left.
    FLabel->setTextAlignment(alignment == TAlignment::taCenter        ? ::Qt::AlignCenter
                         : alignment == TAlignment::taRightJustify ? ::Qt::AlignRight
                                                                   : ::Qt::AlignLeft);
}

void TQtLabelPeer::SetWordWrap(bool wrap) {
    FLabel->setWordWrap(wrap);
    if (wrap) FForm.LetGrow(FLabel.get());
}

void TQtLabelPeer::SetHint(const String& hint) {
    FLabel->setToolTip(ToQt(hint));
}

void TQtLabelPeer::Announce() {
    // Raises an Alert accessibility event for the label without changing its text or its name.
    QAccessibleEvent alert(FLabel.get(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

// The text's own control gives the selection, Ctrl+C and its context menu's Copy; it takes the
// focus from a click, and from Tab once it is given a place in the Tab chain.
void TQtLabelPeer::SetSelectable(bool selectable) {
    FLabel->setSelectable(selectable);
}

// Resting the pointer on a line of the log asks the log's owner what to show for it.
class TQtRichEditPeer::THints : public QObject {
public:
    explicit THints(TQtRichEditPeer& peer) : FPeer(peer) {
        // The filter watches the viewport, which is where QTextEdit receives its mouse and tooltip
        // events.
        peer.View().viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        TLogView& view = FPeer.View();
        // The pointer's position maps to its text block, so the hint is asked for with the whole
        // paragraph's text.
        const String line = FromQt(view.cursorForPosition(help->pos()).block().text());
        const QString tip = FPeer.LineHint ? ToQt(FPeer.LineHint(line)) : QString();
        // An empty hint, or no LineHint handler at all, hides any tip shown for an earlier line.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, view.viewport());
        // Tooltip events are consumed either way, so the view's own tooltip handling never runs;
        // all other events pass through.
        return true;
    }

private:
    TQtRichEditPeer& FPeer;
};

// FView is built before FHints in this list, and must also be declared before it, because THints'
// constructor reaches the view's viewport.
TQtRichEditPeer::TQtRichEditPeer(TQtFormPeer& form)
    : FView(std::make_unique<TLogView>(form.Widget())), FHints(std::make_unique<THints>(*this)) {
    // A vertical scroll bar only: the log wraps its lines.
    FView->setVerticalScrollBarPolicy(::Qt::ScrollBarAlwaysOn);
    FView->setHorizontalScrollBarPolicy(::Qt::ScrollBarAlwaysOff);
}

TQtRichEditPeer::~TQtRichEditPeer() = default;

QWidget* TQtRichEditPeer::Widget() const {
    return FView.get();
}

void TQtRichEditPeer::SetEnabled(bool enabled) {
    FView->setEnabled(enabled);
}

bool TQtRichEditPeer::Enabled() const {
    return FView->isEnabled();
}

void TQtRichEditPeer::SetFocus() {
    FView->setFocus();
}

bool TQtRichEditPeer::Focused() const {
    return FView->hasFocus();
}

void TQtRichEditPeer::SetAccessibility(const String& name, const String& description) {
    FView->setAccessibleName(ToQt(name));
    FView->setAccessibleDescription(ToQt(description));
}

void TQtRichEditPeer::Clear() {
    FView->Clear();
}

void TQtRichEditPeer::AddLine(const String& text) {
    FView->AddLine(ToQt(text));
}

void TQtRichEditPeer::SetSelText(const String& fragment) {
    FView->SetSelText(ToQt(fragment));
}

void TQtRichEditPeer::SetSelColor(TColor color) {
    FView->SetSelColor(color);
}

bool TQtRichEditPeer::Modified() const {
    return FView->document()->isModified();
}

void TQtRichEditPeer::BeginRun() {
    FView->BeginRun();
}

void TQtRichEditPeer::EndRun() {
    FView->EndRun();
}

bool TQtRichEditPeer::ReadOnly() const {
    return FView->isReadOnly();
}

std::vector<TTextRun> TQtRichEditPeer::Runs() const {
    return FView->Runs();
}

std::unique_ptr<TFormPeer> NewFormPeer(int clientWidth, int clientHeight) {
    return std::make_unique<TQtFormPeer>(clientWidth, clientHeight);
}

std::unique_ptr<TButtonPeer> NewButtonPeer(TFormPeer& form) {
    // form must be a TQtFormPeer, as made by NewFormPeer; static_cast does not check this.
    return std::make_unique<TQtButtonPeer>(static_cast<TQtFormPeer&>(form));
}

std::unique_ptr<TLabelPeer> NewLabelPeer(TFormPeer& form) {
    return std::make_unique<TQtLabelPeer>(static_cast<TQtFormPeer&>(form));
}

std::unique_ptr<TRichEditPeer> NewRichEditPeer(TFormPeer& form) {
    return std::make_unique<TQtRichEditPeer>(static_cast<TQtFormPeer&>(form));
}
