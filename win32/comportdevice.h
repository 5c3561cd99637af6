#pragma once
// The serial port component's side on Windows: COM<n> opened by its name, exclusively, on a
// thread of the port's own, then set up (8N1, no flow control, DTR and RTS on) and read with
// overlapped one-byte reads whose events the message loop waits on.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "apdcomport.h"

class TWin32MessageLoop;

// What opening a port's path gave: the handle, or INVALID_HANDLE_VALUE and the error.
struct TOpenResult {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    DWORD Error = 0;
};
// Opens a port's path, as CreateFileW does; tests replace it with failures Wine never shows, such
// as a port in use. Called on an opening thread: it may block for seconds.
using TPortOpener = std::function<TOpenResult(const std::wstring& path)>;

// \\.\COM<n> for reading and writing, shared with nobody, for overlapped I/O.
TOpenResult OpenComPort(const std::wstring& path);

class TWin32ComPortDevice : public TComPortDevice {
public:
    // How long an open may take before the port is given up on: a Bluetooth port's open
    // connects to its remote, which answers within a few seconds when it is in range at all.
    static constexpr std::chrono::milliseconds kOpenLimit{10000};
    // How many opens may run at once, those given up on among them.
    static constexpr DWORD kOpeners = 4;

    explicit TWin32ComPortDevice(TWin32MessageLoop& loop, TPortOpener opener = OpenComPort,
                                 std::chrono::milliseconds openLimit = kOpenLimit);
    ~TWin32ComPortDevice() override;
    TWin32ComPortDevice(const TWin32ComPortDevice&) = delete;
    TWin32ComPortDevice& operator=(const TWin32ComPortDevice&) = delete;

    bool Open(std::uint16_t comNumber, std::int32_t baud) override;
    // Windows connects a Bluetooth port's link within the open itself.
    bool Linking() const override { return false; }
    TLinkState PollLink() override { return TLinkState::Up; }
    bool CompleteOpen() override { return false; }
    void Write(std::string_view bytes) override;
    void Close() override;
    String Device() const override { return FDevice; }

private:
    TWin32MessageLoop& FLoop;
    TPortOpener FOpener;
    std::chrono::milliseconds FOpenLimit;
    PTP_POOL FOpeners;
    TP_CALLBACK_ENVIRON FOpening;
    String FDevice;
    HANDLE FPort = INVALID_HANDLE_VALUE;
    DCB FFound{};          // the line's settings as the open found them, put back at the close
    bool FSetUp = false;
    bool FFailed = false;  // reported; the port then stays quiet until it is closed
    OVERLAPPED FRead{};
    char FByte = 0;
    bool FReading = false;
    HANDLE FRest;  // the event of the read that takes what came after the first byte
    OVERLAPPED FWrite{};
    std::string FWriting;  // being written: its buffer must stay until the write ends
    std::string FQueued;   // to be written once it has
    bool FWriteBusy = false;

    HANDLE OpenInThread(const std::wstring& path);
    void SetUp(std::int32_t baud);
    [[noreturn]] void Refuse(DWORD error);
    void StartRead();
    void ReadEnded();
    std::string TakeWaiting(bool& failed);
    void StartWrite();
    void WriteEnded();
    void Fail(TDeviceFailure failure);
};
