/*
 * Puts the toolkit's rich-edit log peer on a TRichLog child window of a Windows form, and provides
 * the factories that make each Windows peer. The peer registers the log's window with its form on
 * construction and removes it on destruction; its methods forward to the log or, for focus and
 * accessibility, to the form.
 */
#include "richlog.h"
#include "win32peers.h"
#include "wintext.h"

// The log's lines show no tooltips here: what they would show is the device behind a COM port,
// and Windows has no name for it but the port's own (TWin32PortMap::DeviceOf).
TWin32RichEditPeer::TWin32RichEditPeer(TWin32FormPeer& form)
    : FForm(form), FLog(std::make_unique<TRichLog>(form.Handle())) {
    // Adopt gives the log the form's font, if the form has one, and an entry in the form's command
    // map.
    form.Adopt(FLog->Handle());
}

TWin32RichEditPeer::~TWin32RichEditPeer() {
    // The form then keeps no placement, tab order, wrapping or pending focus for a window about to
    // be destroyed.
    FForm.Forget(FLog->Handle());
}

HWND TWin32RichEditPeer::Handle() const {
    return FLog->Handle();
}

void TWin32RichEditPeer::SetEnabled(bool enabled) {
    EnableWindow(Handle(), enabled);
}

bool TWin32RichEditPeer::Enabled() const {
    return IsWindowEnabled(Handle());
}

void TWin32RichEditPeer::SetFocus() {
    // Through the form, so that a form not yet visible hands the log the focus when Show runs.
    FForm.Focus(Handle());
}

bool TWin32RichEditPeer::Focused() const {
    return GetFocus() == Handle();
}

void TWin32RichEditPeer::SetAccessibility(const String& name, const String& description) {
    FForm.Annotations().Set(Handle(), name, description);
}

void TWin32RichEditPeer::Clear() {
    FLog->Clear();
}

void TWin32RichEditPeer::AddLine(const String& text) {
    FLog->AddLine(Wide(text));
}

void TWin32RichEditPeer::SetSelText(const String& fragment) {
    FLog->SetSelText(Wide(fragment));
}

void TWin32RichEditPeer::SetSelColor(TColor color) {
    FLog->SetSelColor(color);
}

bool TWin32RichEditPeer::Modified() const {
    return FLog->Modified();
}

void TWin32RichEditPeer::BeginRun() {
    FLog->BeginRun();
}

void TWin32RichEditPeer::EndRun() {
    FLog->EndRun();
}

bool TWin32RichEditPeer::ReadOnly() const {
    return FLog->ReadOnly();
}

std::vector<TTextRun> TWin32RichEditPeer::Runs() const {
    return FLog->Runs();
}

std::unique_ptr<TFormPeer> NewFormPeer(int clientWidth, int clientHeight) {
    return std::make_unique<TWin32FormPeer>(clientWidth, clientHeight);
}

// The static cast requires a form made by NewFormPeer.
std::unique_ptr<TButtonPeer> NewButtonPeer(TFormPeer& form) {
    return std::make_unique<TWin32ButtonPeer>(static_cast<TWin32FormPeer&>(form));
}

std::unique_ptr<TLabelPeer> NewLabelPeer(TFormPeer& form) {
    return std::make_unique<TWin32LabelPeer>(static_cast<TWin32FormPeer&>(form));
}

std::unique_ptr<TRichEditPeer> NewRichEditPeer(TFormPeer& form) {
    return std::make_unique<TWin32RichEditPeer>(static_cast<TWin32FormPeer&>(form));
}
