#pragma once
// The toolkit's form and controls on the Win32 API: a top-level window, a push button, a static
// label and a rich edit log, each a peer owning its window. The form places its controls by
// their anchors, in design pixels scaled for its monitor's DPI and the system's text size.

#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "accessibility.h"
#include "peers.h"

class TRichLog;

// Every peer of this room: its window, for the room itself and its tests.
class TWin32Peer {
public:
    virtual ~TWin32Peer() = default;
    virtual HWND Handle() const = 0;
};

// The window behind a control's or a form's peer, which must be one of this room's.
HWND Win32HandleOf(const TControlPeer& peer);

// The visible form of this thread that boxes belong to, or none.
HWND ActiveForm();

class TWin32FormPeer : public TFormPeer, public TWin32Peer {
public:
    TWin32FormPeer(int clientWidth, int clientHeight);
    ~TWin32FormPeer() override;

    HWND Handle() const override { return FWindow; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    void SetFocus() override;
    bool Focused() const override;
    void SetAccessibility(const String& name, const String& description) override;
    void SetCaption(const String& caption) override;
    String Caption() const override;
    void SetMinClientSize(int width, int height) override;
    void Place(TControlPeer& child, const TRect& design, TAnchors anchors) override;
    void SetTabOrder(TControlPeer& child, int order) override;
    void Show() override;
    void Close() override;
    bool Visible() const override;

    // For the controls: their font, their accessibility, where WM_COMMAND from them goes, the
    // focus they ask for before the window shows.
    HFONT Font() const { return FFont; }
    TAnnotations& Annotations() { return FAnnotations; }
    void Adopt(HWND child, std::function<void(WORD code)> command = {});
    void Forget(HWND child);
    void Focus(HWND child);
    // A label that wraps grows upwards when anchored to the bottom and not the top; placed
    // again whenever its text changes.
    void SetWraps(HWND label, bool wraps);
    void Relayout();
    // How many screen pixels a design pixel is now.
    double Scale() const { return FScale; }

private:
    struct TItem {
        HWND Window;
        TRect Design;
        TAnchors Anchors;
    };
    HWND FWindow = nullptr;
    int FDesignWidth, FDesignHeight;
    int FMinWidth = 0, FMinHeight = 0;
    UINT FDpi = USER_DEFAULT_SCREEN_DPI;
    double FScale = 1;
    HFONT FFont = nullptr;
    TAnnotations FAnnotations;
    std::vector<TItem> FItems;
    std::set<HWND> FWrapping;
    std::map<HWND, std::function<void(WORD)>> FCommands;
    std::vector<std::pair<int, HWND>> FTabOrder;
    HWND FFocusWhenShown = nullptr;
    HWND FLastFocus = nullptr;

    void UseDpi(UINT dpi);
    SIZE WindowSizeFor(int designWidth, int designHeight) const;
    int Growth(const TItem& item, int width, int height) const;
    LRESULT Message(UINT message, WPARAM w, LPARAM l);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
};

class TWin32ButtonPeer : public TButtonPeer, public TWin32Peer {
public:
    explicit TWin32ButtonPeer(TWin32FormPeer& form);
    ~TWin32ButtonPeer() override;

    HWND Handle() const override { return FButton; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    void SetFocus() override;
    bool Focused() const override;
    void SetAccessibility(const String& name, const String& description) override;
    void SetCaption(const String& caption) override;
    String Caption() const override;
    void SetDefault(bool isDefault) override;

private:
    TWin32FormPeer& FForm;
    HWND FButton;
    bool FDefault = false;

    void Press();
    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                     DWORD_PTR self);
};

class TWin32LabelPeer : public TLabelPeer, public TWin32Peer {
public:
    explicit TWin32LabelPeer(TWin32FormPeer& form);
    ~TWin32LabelPeer() override;

    HWND Handle() const override { return FLabel; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    void SetFocus() override;
    bool Focused() const override;
    void SetAccessibility(const String& name, const String& description) override;
    void SetCaption(const String& caption) override;
    String Caption() const override;
    void SetAlignment(TAlignment alignment) override;
    void SetWordWrap(bool wrap) override;
    void SetHint(const String& hint) override;
    void Announce() override;
    void SetSelectable(bool selectable) override;
    // The hint's tooltip, once there is one.
    HWND Tooltip() const { return FTooltip; }
    // Puts the whole caption on the clipboard, as Ctrl+C, Ctrl+Insert, WM_COPY and the context
    // menu's Copy do once it is selectable; whether it could.
    bool Copy() const;

private:
    TWin32FormPeer& FForm;
    HWND FLabel;
    HWND FTooltip = nullptr;
    TAlignment FAlignment = TAlignment::taLeftJustify;
    bool FWrap = false;
    bool FHinted = false;
    bool FSelectable = false;

    void Restyle();
    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR id,
                                     DWORD_PTR self);
};

class TWin32RichEditPeer : public TRichEditPeer, public TWin32Peer {
public:
    explicit TWin32RichEditPeer(TWin32FormPeer& form);
    ~TWin32RichEditPeer() override;

    HWND Handle() const override;
    TRichLog& Log() const { return *FLog; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    void SetFocus() override;
    bool Focused() const override;
    void SetAccessibility(const String& name, const String& description) override;
    void Clear() override;
    void AddLine(const String& text) override;
    void SetSelText(const String& fragment) override;
    void SetSelColor(TColor color) override;
    bool Modified() const override;
    void BeginRun() override;
    void EndRun() override;
    bool ReadOnly() const override;
    std::vector<TTextRun> Runs() const override;

private:
    TWin32FormPeer& FForm;
    std::unique_ptr<TRichLog> FLog;
};
