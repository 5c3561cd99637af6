/*
 * Each control forwards its properties and actions to its platform peer, while TControl keeps the
 * bounds and anchors itself and hands them to the form's peer through Placed. Every derived
 * constructor calls Placed only after making its own peer, because ControlPeer is pure virtual and
 * would have no peer to return from TControl's constructor. The button routes its peer's Clicked
 * through Click, and the rich edit answers its peer's LineHint from OnLineHint.
 */
#include "controls.h"

#include "forms.h"
#include "peers.h"

// The form becomes the owner, so destroying the form destroys the control.
TControl::TControl(TForm* AParent) : TComponent(AParent), FParent(AParent) {}

TControl::~TControl() = default;

void TControl::Placed() {
    FParent->Peer().Place(ControlPeer(), FBounds, FAnchors);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    FBounds = {ALeft, ATop, AWidth, AHeight};
    // Bounds and anchors are always sent together, so either change places the control afresh.
    Placed();
}

void TControl::SetAnchors(TAnchors anchors) {
    FAnchors = anchors;
    Placed();
}

void TControl::SetTabOrder(int order) {
    FParent->Peer().SetTabOrder(ControlPeer(), order);
}

bool TControl::Enabled() const {
    return ControlPeer().Enabled();
}

void TControl::SetEnabled(bool enabled) {
    ControlPeer().SetEnabled(enabled);
}

void TControl::SetFocus() {
    ControlPeer().SetFocus();
}

bool TControl::Focused() const {
    return ControlPeer().Focused();
}

void TControl::SetAccessibility(const String& name, const String& description) {
    ControlPeer().SetAccessibility(name, description);
}

TButton::TButton(TForm* AParent) : TControl(AParent), FPeer(NewButtonPeer(AParent->Peer())) {
    // User clicks go through Click, so the enabled check applies to them as to programmatic
    // clicks.
    FPeer->Clicked = [this] { Click(); };
    Placed();
}

TButton::~TButton() = default;

TControlPeer& TButton::ControlPeer() const {
    return *FPeer;
}

void TButton::SetCaption(const String& caption) {
    FPeer->SetCaption(caption);
}

String TButton::Caption() const {
    return FPeer->Caption();
}

void TButton::SetDefault(bool isDefault) {
    FPeer->SetDefault(isDefault);
}

void TButton::Click() {
    // With no handler set, a click does nothing.
    if (Enabled() && OnClick) OnClick(this);
}

TLabel::TLabel(TForm* AParent) : TControl(AParent), FPeer(NewLabelPeer(AParent->Peer())) {
    Placed();
}

TLabel::~TLabel() = default;

TControlPeer& TLabel::ControlPeer() const {
    return *FPeer;
}

void TLabel::SetCaption(const String& caption) {
    FPeer->SetCaption(caption);
}

String TLabel::Caption() const {
    return FPeer->Caption();
}

void TLabel::SetAlignment(TAlignment alignment) {
    FPeer->SetAlignment(alignment);
}

void TLabel::SetWordWrap(bool wrap) {
    FPeer->SetWordWrap(wrap);
}

void TLabel::SetHint(const String& hint) {
    FPeer->SetHint(hint);
}

void TLabel::Announce() {
    FPeer->Announce();
}

void TLabel::SetSelectable(bool selectable) {
    FPeer->SetSelectable(selectable);
}

void TRichEdit::TLines::Add(const String& text) {
    // Writes through the peer's AddLine, which is where the line break rules are carried out.
    FEdit.Peer().AddLine(text);
}

// Lines is declared before FPeer and FLines, so it is set first and FLines takes ownership of the
// same object, leaving Lines a const pointer for callers.
TRichEdit::TRichEdit(TForm* AParent)
    : TControl(AParent),
      Lines(new TLines(*this)),
      FPeer(NewRichEditPeer(AParent->Peer())),
      FLines(Lines) {
    FPeer->LineHint = [this](const String& line) {
        // With no handler, the empty string means the line shows no hint.
        return OnLineHint ? OnLineHint(line) : String();
    };
    Placed();
}

TRichEdit::~TRichEdit() = default;

TControlPeer& TRichEdit::ControlPeer() const {
    return *FPeer;
}

void TRichEdit::Clear() {
    FPeer->Clear();
}

void TRichEdit::SetSelText(const String& fragment) {
    FPeer->SetSelText(fragment);
}

void TRichEdit::SetSelColor(TColor color) {
    FPeer->SetSelColor(color);
}

bool TRichEdit::Modified() const {
    return FPeer->Modified();
}

void TRichEdit::BeginRun() {
    FPeer->BeginRun();
}

void TRichEdit::EndRun() {
    FPeer->EndRun();
}

bool TRichEdit::ReadOnly() const {
    return FPeer->ReadOnly();
}

std::vector<TTextRun> TRichEdit::Runs() const {
    return FPeer->Runs();
}
