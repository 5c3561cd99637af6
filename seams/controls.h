#pragma once
// The controls a form shows: a push button, a label and the rich-edit log. Each is owned by its
// form and placed on it in the design's pixels at 96 dpi; the platform grows the design with the
// desktop's text size, and keeps each control at its distance to the form's edges it is anchored
// to when the form is resized. The platform's widget behind a control is its peer.

#include <memory>
#include <optional>
#include <vector>

#include "classes.h"
#include "graphics.h"
#include "sysutils.h"

class TForm;
class TControlPeer;
class TButtonPeer;
class TLabelPeer;
class TRichEditPeer;

class TControl : public TComponent {
public:
    ~TControl() override;

    TForm* Parent() const { return FParent; }
    // Where it is in its form's client area, in design pixels, and the edges it is anchored to:
    // on an axis where neither edge is, its centre keeps its place in proportion.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    void SetAnchors(TAnchors anchors);
    const TRect& BoundsRect() const { return FBounds; }
    TAnchors Anchors() const { return FAnchors; }
    // Its place in the order Tab moves the focus in.
    void SetTabOrder(int order);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    void SetFocus();
    bool Focused() const;
    // What assistive technology says it is and does.
    void SetAccessibility(const String& name, const String& description);

    // The platform's widget behind it, for the platform and its tests.
    virtual TControlPeer& ControlPeer() const = 0;

protected:
    explicit TControl(TForm* AParent);
    // Called by each kind of control once its peer is made.
    void Placed();

private:
    TForm* FParent;
    TRect FBounds;
    TAnchors FAnchors = akLeft | akTop;
};

class TButton : public TControl {
public:
    explicit TButton(TForm* AParent);
    ~TButton() override;
    void SetCaption(const String& caption);
    String Caption() const;
    // Return presses it while it has the focus, as Space does.
    void SetDefault(bool isDefault);
    // Runs OnClick, as a click of the user's does, unless the button is disabled.
    void Click();
    TNotifyEvent OnClick;
    TButtonPeer& Peer() const { return *FPeer; }
    TControlPeer& ControlPeer() const override;

private:
    std::unique_ptr<TButtonPeer> FPeer;
};

class TLabel : public TControl {
public:
    explicit TLabel(TForm* AParent);
    ~TLabel() override;
    void SetCaption(const String& caption);
    String Caption() const;
    void SetAlignment(TAlignment alignment);
    // Wraps its text onto more lines when it must; one anchored to the bottom and not the top
    // then grows upwards, and the controls above it make room.
    void SetWordWrap(bool wrap);
    // What resting the pointer on it shows.
    void SetHint(const String& hint);
    // Says the caption to assistive technology now, as news worth interrupting for.
    void Announce();
    // Lets the user reach its text by Tab and copy it, with the mouse or the keyboard.
    void SetSelectable(bool selectable);
    TLabelPeer& Peer() const { return *FPeer; }
    TControlPeer& ControlPeer() const override;

private:
    std::unique_ptr<TLabelPeer> FPeer;
};

class TRichEdit : public TControl {
public:
    // The log's lines, as its Lines list: Add writes at the end of the log, never at the caret.
    class TLines {
    public:
        explicit TLines(TRichEdit& edit) : FEdit(edit) {}
        // When the text is empty or ends with a line break, writes `text` and a line break;
        // otherwise a line break and then `text`. The caret ends up at the end.
        void Add(const String& text);

    private:
        TRichEdit& FEdit;
    };

    explicit TRichEdit(TForm* AParent);
    ~TRichEdit() override;

    // Empties the log and its modified flag; new text takes the window's text colour.
    void Clear();
    // Replaces the selection, or inserts at the caret, and leaves the caret after the fragment.
    // A carriage return ends the line. Not an undo step for the user.
    void SetSelText(const String& fragment);
    // Colours the selection, or with none, the text inserted next at the caret. 0 is the log's
    // own text colour (light on a dark theme), any other the colour itself.
    void SetSelColor(TColor color);
    bool Modified() const;
    // From BeginRun to EndRun the user can select, copy and scroll but not edit, and the writes
    // go through a caret of their own, which no click, selection or key moves.
    void BeginRun();
    void EndRun();
    bool ReadOnly() const;
    // The text as it stands, in runs of one colour.
    std::vector<TTextRun> Runs() const;
    // What resting the pointer on a line shows, asked for that line's text; empty for nothing.
    std::function<String(const String& line)> OnLineHint;

    TLines* const Lines;
    TRichEditPeer& Peer() const { return *FPeer; }
    TControlPeer& ControlPeer() const override;

private:
    std::unique_ptr<TRichEditPeer> FPeer;
    std::unique_ptr<TLines> FLines;
};
