// winefacts: what Wine does with the serial calls that the Windows program is to be built on,
// checked on virtual ports (tests/windows/serialfacts.sh sets them up): COM5 is a device that
// echoes what it is sent and is unplugged when sent "U", COM6 leads to a path that does not
// exist, COM9 is not mapped. Where Wine differs from Windows, the check says so; a change of
// Wine's that the program's tests would notice shows here first.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

int failures = 0;

void Expect(bool ok, const std::string& what, const std::string& detail = {}) {
    std::printf("%s - %s%s%s\n", ok ? "ok" : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
                detail.c_str());
    failures += !ok;
}

std::string Error(DWORD error) { return "error " + std::to_string(error); }

constexpr DWORD kTickMs = 55;
constexpr int kPatienceTicks = 40;  // for an echo that comes at once: only a hang exceeds it

HANDLE Open(const wchar_t* port, DWORD flags) {
    return CreateFileW(port, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

bool SetUp(HANDLE port, COMMTIMEOUTS timeouts) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) return false;
    dcb.BaudRate = 38400;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    return SetCommState(port, &dcb) && SetCommTimeouts(port, &timeouts);
}

// One tick of the window's wait: messages keep being handled, nothing spins.
void Tick() {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, kTickMs, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

bool WriteAll(HANDLE port, const std::string& text, OVERLAPPED* overlapped) {
    DWORD written = 0;
    if (!WriteFile(port, text.data(), DWORD(text.size()), &written, overlapped) &&
        !(overlapped && GetLastError() == ERROR_IO_PENDING &&
          GetOverlappedResult(port, overlapped, &written, TRUE)))
        return false;
    return written == text.size();
}

// The poll: a plain handle whose reads return at once with what has come, read once a tick.
void Polling() {
    HANDLE port = Open(L"\\\\.\\COM5", 0);
    Expect(port != INVALID_HANDLE_VALUE, "COM5 opens", Error(GetLastError()));
    const bool set = SetUp(port, {MAXDWORD, 0, 0, 0, 0});
    Expect(set, "COM5 takes 38400 baud and return-at-once reads", Error(GetLastError()));
    char buffer[64];
    DWORD got = 1;
    Expect(ReadFile(port, buffer, sizeof buffer, &got, nullptr) && got == 0,
           "a read with nothing received returns at once, empty");
    Expect(WriteAll(port, "ping", nullptr), "a plain write is taken whole");
    std::string received;
    for (int tick = 0; tick < kPatienceTicks && received.size() < 4; ++tick) {
        Tick();
        if (!ReadFile(port, buffer, sizeof buffer, &got, nullptr)) break;
        received.append(buffer, got);
    }
    Expect(received == "ping", "the echo arrives through the reads of later ticks", received);
    CloseHandle(port);
}

// A one-byte overlapped read armed with "return as soon as a byte is there": its event is
// waited on with the window's messages. Windows ends it empty after the constant as well; Wine
// never does, and Wine's read of more bytes with these timeouts waits until all have come.
struct ArmedRead {
    HANDLE port;
    OVERLAPPED overlapped{};
    char byte = 0;

    explicit ArmedRead(HANDLE p) : port(p) {
        overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~ArmedRead() { CloseHandle(overlapped.hEvent); }

    // True with the byte, or false with the read's error; empty ends are read again.
    bool Next(DWORD& error) {
        for (int tick = 0; tick < kPatienceTicks; ++tick) {
            ResetEvent(overlapped.hEvent);
            DWORD got = 0;
            BOOL done = ReadFile(port, &byte, 1, &got, &overlapped);
            if (!done && GetLastError() == ERROR_IO_PENDING) {
                while (MsgWaitForMultipleObjects(1, &overlapped.hEvent, FALSE, kTickMs,
                                                 QS_ALLINPUT) != WAIT_OBJECT_0)
                    Tick();
                done = GetOverlappedResult(port, &overlapped, &got, FALSE);
            }
            error = done ? 0 : GetLastError();
            if (done && got == 1) return true;
            if (!done && error != ERROR_TIMEOUT) return false;
        }
        error = WAIT_TIMEOUT;
        return false;
    }
};

void Overlapped() {
    HANDLE port = Open(L"\\\\.\\COM5", FILE_FLAG_OVERLAPPED);
    Expect(port != INVALID_HANDLE_VALUE, "COM5 opens for overlapped I/O", Error(GetLastError()));
    const bool set = SetUp(port, {MAXDWORD, MAXDWORD, kTickMs, 0, 0});
    Expect(set, "COM5 takes first-byte-or-timeout reads", Error(GetLastError()));
    OVERLAPPED write{};
    write.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Expect(WriteAll(port, "echo", &write), "an overlapped write is taken whole");
    ArmedRead read(port);
    DWORD error = 0;
    const bool first = read.Next(error);
    Expect(first && read.byte == 'e', "the armed read ends with the first byte", Error(error));

    // The rest is there already: ClearCommError counts it, and a read of that many ends at once.
    DWORD errors = 0;
    COMSTAT status{};
    for (int tick = 0; tick < kPatienceTicks && status.cbInQue < 3; ++tick) {
        if (!ClearCommError(port, &errors, &status)) break;
        if (status.cbInQue < 3) Tick();
    }
    Expect(status.cbInQue == 3, "ClearCommError counts the bytes waiting",
           std::to_string(status.cbInQue));
    char rest[8] = {};
    DWORD got = 0;
    ResetEvent(read.overlapped.hEvent);
    BOOL done = ReadFile(port, rest, status.cbInQue, &got, &read.overlapped) ||
                (GetLastError() == ERROR_IO_PENDING &&
                 GetOverlappedResult(port, &read.overlapped, &got, TRUE));
    Expect(done && std::string(rest, got) == "cho", "a read of the bytes counted takes them",
           std::string(rest, got));

    // A read nobody answers is cancelled before its buffer and event go.
    ResetEvent(read.overlapped.hEvent);
    done = ReadFile(port, rest, 1, &got, &read.overlapped);
    Expect(!done && GetLastError() == ERROR_IO_PENDING, "a read with nothing to come stays pending");
    const bool cancelled = CancelIoEx(port, &read.overlapped);
    Expect(cancelled, "CancelIoEx takes the pending read", Error(GetLastError()));
    done = GetOverlappedResult(port, &read.overlapped, &got, TRUE);
    error = done ? 0 : GetLastError();
    Expect(!done && error == ERROR_OPERATION_ABORTED, "the cancelled read ends aborted",
           Error(error));

    // What a pty cannot do: the modem lines, and waiting for a byte by event (Windows waits).
    DWORD modem = 0;
    const bool modemRead = GetCommModemStatus(port, &modem);
    Expect(!modemRead && GetLastError() == ERROR_NOT_SUPPORTED,
           "GetCommModemStatus fails with ERROR_NOT_SUPPORTED", Error(GetLastError()));
    const bool dtrSet = EscapeCommFunction(port, SETDTR);
    Expect(!dtrSet && GetLastError() == ERROR_NOT_SUPPORTED,
           "EscapeCommFunction(SETDTR) fails with ERROR_NOT_SUPPORTED", Error(GetLastError()));
    DWORD mask = ~0ul;
    ResetEvent(read.overlapped.hEvent);
    SetCommMask(port, EV_RXCHAR);
    BOOL waited = WaitCommEvent(port, &mask, &read.overlapped);
    DWORD waitError = waited ? 0 : GetLastError();
    const bool pending = waitError == ERROR_IO_PENDING;
    if (pending) {
        WaitForSingleObject(read.overlapped.hEvent, kTickMs * kPatienceTicks);
        waited = GetOverlappedResult(port, &read.overlapped, &got, FALSE);
        waitError = waited ? 0 : GetLastError();
    }
    Expect(!waited && waitError == ERROR_OPERATION_ABORTED && mask == 0,
           "WaitCommEvent(EV_RXCHAR) ends aborted, with no byte come",
           std::string(pending ? "pending first, " : "") + "mask " + std::to_string(mask) +
               ", " + Error(waitError));
    if (waitError == ERROR_IO_INCOMPLETE) {
        CancelIoEx(port, &read.overlapped);
        GetOverlappedResult(port, &read.overlapped, &got, TRUE);
    }

    // Unplugged: the device goes while the program holds the port.
    Expect(WriteAll(port, "U", &write), "the device is told to go");
    const bool gone = !read.Next(error);
    Expect(gone && error == ERROR_BROKEN_PIPE,
           "after the device has gone, reads fail with ERROR_BROKEN_PIPE", Error(error));
    const bool cleared = ClearCommError(port, &errors, &status);
    Expect(!cleared, "and ClearCommError fails", Error(GetLastError()));
    const bool written = WriteAll(port, "x", &write);
    Expect(!written, "and writes fail", Error(GetLastError()));
    CloseHandle(write.hEvent);
    CloseHandle(port);
}

// What opening reports: Windows refuses a second open of a port with ERROR_ACCESS_DENIED, Wine
// lets it through.
void Opening() {
    struct Case {
        const wchar_t* port;
        DWORD openError;      // 0: opens
        DWORD getStateError;  // 0: GetCommState succeeds
        const char* what;
    };
    const Case cases[] = {
        {L"\\\\.\\COM9", ERROR_FILE_NOT_FOUND, 0, "a port Wine does not know is not found"},
        {L"\\\\.\\COM6", 0, ERROR_INVALID_FUNCTION,
         "a port that leads nowhere opens, and GetCommState fails"},
        {L"\\\\.\\COM5", 0, 0, "a port on a device opens, and GetCommState succeeds"},
    };
    for (const Case& c : cases) {
        HANDLE port = Open(c.port, 0);
        const DWORD openError = port == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        const DWORD stateError =
            openError ? 0 : GetCommState(port, &dcb) ? 0 : GetLastError();
        Expect(openError == c.openError && stateError == c.getStateError, c.what,
               "open " + Error(openError) + ", GetCommState " + Error(stateError));
        if (!openError) CloseHandle(port);
    }
    HANDLE first = Open(L"\\\\.\\COM5", 0);
    HANDLE second = Open(L"\\\\.\\COM5", 0);
    const DWORD secondError = second == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    Expect(!secondError, "Wine lets a second open of an open port through", Error(secondError));
    if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
    CloseHandle(first);
}

}  // namespace

int main() {
    Opening();
    Polling();
    Overlapped();  // last: it unplugs the device
    return failures ? 1 : 0;
}
