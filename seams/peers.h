#pragma once
// What a platform implements for the toolkit's form and controls: one peer for each, a widget of
// its own. The toolkit makes them through the New...Peer functions, which the platform's room
// defines; which platform is chosen by what a program is linked with.

#include <functional>
#include <memory>
#include <vector>

#include "graphics.h"
#include "sysutils.h"

class TControlPeer {
public:
    virtual ~TControlPeer() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetFocus() = 0;
    virtual bool Focused() const = 0;
    virtual void SetAccessibility(const String& name, const String& description) = 0;
};

class TFormPeer : public TControlPeer {
public:
    virtual void SetCaption(const String& caption) = 0;
    virtual String Caption() const = 0;
    virtual void SetMinClientSize(int width, int height) = 0;
    // Places a control of this form, and again whenever the form is resized.
    virtual void Place(TControlPeer& child, const TRect& design, TAnchors anchors) = 0;
    virtual void SetTabOrder(TControlPeer& child, int order) = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
    virtual bool Visible() const = 0;
    // Set by the form: the window is being closed.
    std::function<void()> Closing;
};

class TButtonPeer : public TControlPeer {
public:
    virtual void SetCaption(const String& caption) = 0;
    virtual String Caption() const = 0;
    virtual void SetDefault(bool isDefault) = 0;
    // Set by the button: the user pressed it.
    std::function<void()> Clicked;
};

class TLabelPeer : public TControlPeer {
public:
    virtual void SetCaption(const String& caption) = 0;
    virtual String Caption() const = 0;
    virtual void SetAlignment(TAlignment alignment) = 0;
    virtual void SetWordWrap(bool wrap) = 0;
    virtual void SetHint(const String& hint) = 0;
    virtual void Announce() = 0;
    virtual void SetSelectable(bool selectable) = 0;
};

class TRichEditPeer : public TControlPeer {
public:
    virtual void Clear() = 0;
    virtual void AddLine(const String& text) = 0;
    virtual void SetSelText(const String& fragment) = 0;
    virtual void SetSelColor(TColor color) = 0;
    virtual bool Modified() const = 0;
    virtual void BeginRun() = 0;
    virtual void EndRun() = 0;
    virtual bool ReadOnly() const = 0;
    virtual std::vector<TTextRun> Runs() const = 0;
    // Set by the log: what resting the pointer on a line shows.
    std::function<String(const String& line)> LineHint;
};

std::unique_ptr<TFormPeer> NewFormPeer(int clientWidth, int clientHeight);
std::unique_ptr<TButtonPeer> NewButtonPeer(TFormPeer& form);
std::unique_ptr<TLabelPeer> NewLabelPeer(TFormPeer& form);
std::unique_ptr<TRichEditPeer> NewRichEditPeer(TFormPeer& form);
