#include "comportdevice.h"

#include <atomic>
#include <memory>

#include "winmessageloop.h"
#include "portwords.h"
#include "serialmap.h"
#include "wintext.h"

namespace {

// An open on the opening threads, shared by the open and the port: whichever of them learns second
// that the other is done with it closes a handle nobody will use.
struct TOpening {
    enum TState { Waiting, Done, Abandoned };
    HANDLE Finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    TOpenResult Result;
    std::atomic<TState> State{Waiting};
    ~TOpening() {
        if (Finished) CloseHandle(Finished);
    }
};

// What an opening thread is handed: the open's own copies, nothing of the port's.
struct TOpenWork {
    std::shared_ptr<TOpening> Opening;
    TPortOpener Opener;
    std::wstring Path;
};

void CALLBACK RunOpen(PTP_CALLBACK_INSTANCE /*instance*/, void* context) {
    const std::unique_ptr<TOpenWork> work(static_cast<TOpenWork*>(context));
    const TOpenResult result = work->Opener(work->Path);
    work->Opening->Result = result;
    if (work->Opening->State.exchange(TOpening::Done) == TOpening::Abandoned &&
        result.Handle != INVALID_HANDLE_VALUE)
        CloseHandle(result.Handle);
    SetEvent(work->Opening->Finished);
}

HANDLE NewEvent() {
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event) throw Exception("Cannot make an event: " + SystemMessage(GetLastError()));
    return event;
}

}  // namespace

TOpenResult OpenComPort(const std::wstring& path) {
    const HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    return {port, port == INVALID_HANDLE_VALUE ? GetLastError() : 0};
}

TWin32ComPortDevice::TWin32ComPortDevice(TWin32MessageLoop& loop, TPortOpener opener,
                                         std::chrono::milliseconds openLimit)
    : FLoop(loop), FOpener(std::move(opener)), FOpenLimit(openLimit) {
    // Threads of a pool of the port's own, one kept waiting: a thread made for each open costs
    // more than the open itself under Wine. Opens given up on may still hold a few; the rest
    // wait their turn and are given up on in turn.
    FOpeners = CreateThreadpool(nullptr);
    if (!FOpeners || !SetThreadpoolThreadMinimum(FOpeners, 1))
        throw Exception("Cannot make the threads that open ports: " +
                        SystemMessage(GetLastError()));
    SetThreadpoolThreadMaximum(FOpeners, kOpeners);
    InitializeThreadpoolEnvironment(&FOpening);
    SetThreadpoolCallbackPool(&FOpening, FOpeners);
    FRead.hEvent = NewEvent();
    FWrite.hEvent = NewEvent();
    FRest = NewEvent();
}

TWin32ComPortDevice::~TWin32ComPortDevice() {
    Close();
    CloseHandle(FRead.hEvent);
    CloseHandle(FWrite.hEvent);
    CloseHandle(FRest);
    // An open still running keeps the pool until it ends; it touches nothing of the port's.
    DestroyThreadpoolEnvironment(&FOpening);
    CloseThreadpool(FOpeners);
}

bool TWin32ComPortDevice::Open(std::uint16_t comNumber, std::int32_t baud) {
    Close();
    FDevice = ComName(comNumber);
    FPort = OpenInThread(L"\\\\.\\" + Wide(FDevice));
    if (FPort == INVALID_HANDLE_VALUE) return false;
    // Asked again just before the line is set up, which raises DTR and RTS and so resets some
    // boards: a request to end that came while the port opened stops this open as well.
    if (Events.Ending && Events.Ending()) {
        Close();
        return false;
    }
    SetUp(baud);
    FLoop.Watch(FRead.hEvent, [this] { ReadEnded(); });
    FLoop.Watch(FWrite.hEvent, [this] { WriteEnded(); });
    StartRead();
    return true;
}

// CreateFileW alone may block: a Bluetooth port's open connects to its remote first. It runs on
// one of the port's opening threads, which touches nothing but its TOpenWork, while the window
// keeps painting and can be closed; the port is given up on after FOpenLimit, or at once when the
// program is ending. INVALID_HANDLE_VALUE when the program began ending meanwhile.
HANDLE TWin32ComPortDevice::OpenInThread(const std::wstring& path) {
    auto opening = std::make_shared<TOpening>();
    if (!opening->Finished) Refuse(GetLastError());
    auto work = std::make_unique<TOpenWork>(TOpenWork{opening, FOpener, path});
    if (!TrySubmitThreadpoolCallback(RunOpen, work.get(), &FOpening)) Refuse(GetLastError());
    work.release();
    const bool finished =
        FLoop.WaitFor(opening->Finished, std::chrono::steady_clock::now() + FOpenLimit);
    if (!finished && opening->State.exchange(TOpening::Abandoned) != TOpening::Done) {
        if (Events.Ending && Events.Ending()) return INVALID_HANDLE_VALUE;
        const long long seconds = FOpenLimit.count() / 1000;
        const TOpenFailure failure{"it did not open within " + IntToStr(seconds) +
                                   (seconds == 1 ? " second" : " seconds")};
        throw EInOutError(RefusalText({FDevice, failure}), failure);
    }
    if (opening->Result.Handle == INVALID_HANDLE_VALUE) Refuse(opening->Result.Error);
    return opening->Result.Handle;
}

// Eight data bits, no parity, one stop bit, no flow control, DTR and RTS raised. A read returns
// at once with what is there, else waits for the first byte (the constant, just short of
// MAXDWORD, is the longest that Windows still reads this way: it never runs out while a probe
// waits). Nothing that came before the open counts.
void TWin32ComPortDevice::SetUp(std::int32_t baud) {
    if (!GetCommState(FPort, &FFound)) {
        const DWORD error = GetLastError();
        Close();
        // The name leads to no serial device at all: Wine's answer for a port whose device
        // is missing.
        if (error == ERROR_INVALID_FUNCTION) throw EBadId("ie_BadId - " + FDevice + " does not exist");
        Refuse(error);
    }
    DCB line = FFound;
    line.BaudRate = DWORD(baud);
    line.ByteSize = 8;
    line.Parity = NOPARITY;
    line.StopBits = ONESTOPBIT;
    line.fBinary = TRUE;
    line.fParity = FALSE;
    line.fOutxCtsFlow = FALSE;
    line.fOutxDsrFlow = FALSE;
    line.fDtrControl = DTR_CONTROL_ENABLE;
    line.fDsrSensitivity = FALSE;
    line.fOutX = FALSE;
    line.fInX = FALSE;
    line.fErrorChar = FALSE;
    line.fNull = FALSE;
    line.fRtsControl = RTS_CONTROL_ENABLE;
    line.fAbortOnError = FALSE;
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, MAXDWORD - 1, 0, 0};
    if (!SetCommState(FPort, &line) || !SetCommTimeouts(FPort, &timeouts) ||
        !PurgeComm(FPort, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR)) {
        const DWORD error = GetLastError();
        Close();
        Refuse(error);
    }
    FSetUp = true;
}

// A port that is missing raises EBadId; one that another program holds (Windows opens a port
// for one program at a time, and does not say which) EAlreadyOpen; anything else EInOutError,
// with the system's words.
void TWin32ComPortDevice::Refuse(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        throw EBadId("ie_BadId - " + FDevice + " does not exist");
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
        throw EAlreadyOpen("ie_Open - device already open");
    const TOpenFailure failure{SystemMessage(error)};
    throw EInOutError(RefusalText({FDevice, failure}), failure);
}

// One byte asked for at a time: Wine ends a longer read only once all of it has come. The read
// ends on the loop's thread, through its event, like any message.
void TWin32ComPortDevice::StartRead() {
    FReading = true;
    DWORD got = 0;
    if (ReadFile(FPort, &FByte, 1, &got, &FRead)) {
        SetEvent(FRead.hEvent);  // ended at once: taken in the loop, as any other end
        return;
    }
    if (GetLastError() == ERROR_IO_PENDING) return;
    FReading = false;
    Fail(TDeviceFailure::Read);
}

void TWin32ComPortDevice::ReadEnded() {
    if (!FReading) {
        ResetEvent(FRead.hEvent);
        return;
    }
    DWORD got = 0;
    if (!GetOverlappedResult(FPort, &FRead, &got, FALSE)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_INCOMPLETE) return;
        FReading = false;
        ResetEvent(FRead.hEvent);
        // An empty end after the constant, on Windows, is no failure.
        if (error != ERROR_TIMEOUT) return Fail(TDeviceFailure::Read);
        return StartRead();
    }
    FReading = false;
    std::string data = got == 1 ? std::string(1, FByte) : std::string();
    bool failed = false;
    data += TakeWaiting(failed);
    if (!data.empty() && Events.Received) Events.Received(data);
    // Whoever heard it may have closed the port.
    if (FPort == INVALID_HANDLE_VALUE) return;
    if (failed) {
        ResetEvent(FRead.hEvent);
        return Fail(TDeviceFailure::Read);
    }
    StartRead();
}

// What came after the first byte, all of it there already: ClearCommError counts it, and a read
// of exactly that many ends at once. `failed` when the device has gone.
std::string TWin32ComPortDevice::TakeWaiting(bool& failed) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(FPort, &errors, &status)) {
        failed = true;
        return {};
    }
    if (status.cbInQue == 0) return {};
    std::string rest(status.cbInQue, '\0');
    OVERLAPPED read{};
    read.hEvent = FRest;
    DWORD got = 0;
    if (!ReadFile(FPort, rest.data(), status.cbInQue, &got, &read) &&
        (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(FPort, &read, &got, TRUE))) {
        failed = true;
        return {};
    }
    rest.resize(got);
    return rest;
}

void TWin32ComPortDevice::Write(std::string_view bytes) {
    if (FPort == INVALID_HANDLE_VALUE || FFailed) return;
    FQueued += bytes;
    if (!FWriteBusy) StartWrite();
}

void TWin32ComPortDevice::StartWrite() {
    FWriting = std::move(FQueued);
    FQueued.clear();
    if (FWriting.empty()) return;
    FWriteBusy = true;
    DWORD written = 0;
    if (WriteFile(FPort, FWriting.data(), DWORD(FWriting.size()), &written, &FWrite)) {
        SetEvent(FWrite.hEvent);
        return;
    }
    if (GetLastError() == ERROR_IO_PENDING) return;
    FWriteBusy = false;
    Fail(TDeviceFailure::Write);
}

void TWin32ComPortDevice::WriteEnded() {
    if (!FWriteBusy) {
        ResetEvent(FWrite.hEvent);
        return;
    }
    DWORD written = 0;
    if (!GetOverlappedResult(FPort, &FWrite, &written, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return;
        FWriteBusy = false;
        ResetEvent(FWrite.hEvent);
        return Fail(TDeviceFailure::Write);
    }
    FWriteBusy = false;
    ResetEvent(FWrite.hEvent);
    // What the driver did not take goes first in the next write.
    if (written < FWriting.size()) FQueued.insert(0, FWriting.substr(written));
    if (!FQueued.empty()) StartWrite();
}

void TWin32ComPortDevice::Fail(TDeviceFailure failure) {
    if (FFailed) return;
    FFailed = true;
    if (Events.Failed) Events.Failed(failure);
}

// What is pending is cancelled, and waited for: Windows writes into the buffers of a read or
// write until it has ended.
void TWin32ComPortDevice::Close() {
    if (FPort == INVALID_HANDLE_VALUE) return;
    FLoop.Unwatch(FRead.hEvent);
    FLoop.Unwatch(FWrite.hEvent);
    PurgeComm(FPort, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR);
    CancelIoEx(FPort, nullptr);
    DWORD ignored = 0;
    if (FReading) GetOverlappedResult(FPort, &FRead, &ignored, TRUE);
    if (FWriteBusy) GetOverlappedResult(FPort, &FWrite, &ignored, TRUE);
    if (FSetUp) SetCommState(FPort, &FFound);
    CloseHandle(FPort);
    FPort = INVALID_HANDLE_VALUE;
    FReading = FWriteBusy = FSetUp = FFailed = false;
    FWriting.clear();
    FQueued.clear();
    ResetEvent(FRead.hEvent);
    ResetEvent(FWrite.hEvent);
}
