#pragma once
// Serial ports plugged in on Windows. Once a port's driver has made it, Windows broadcasts
// WM_DEVICECHANGE with DBT_DEVICEARRIVAL and the port's name (DBT_DEVTYP_PORT) to every top-level
// window, so the watch has a hidden one: a message-only window hears no broadcast.

#include <windows.h>

#include <optional>

#include "serialmap.h"

// The COM port, "COM3", that a WM_DEVICECHANGE with `wParam` and `lParam` announces as arrived;
// nothing for any other change, device or port name (a printer's LPT1).
std::optional<String> ArrivedPort(WPARAM wParam, LPARAM lParam);

class TWin32PortWatch : public TPortWatch {
public:
    // Raises Exception when the window cannot be made.
    explicit TWin32PortWatch(TPortsAppeared onAppeared);
    ~TWin32PortWatch() override;
    TWin32PortWatch(const TWin32PortWatch&) = delete;
    TWin32PortWatch& operator=(const TWin32PortWatch&) = delete;

    HWND Window() const { return FWindow; }

private:
    TPortsAppeared FOnAppeared;
    HWND FWindow = nullptr;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
