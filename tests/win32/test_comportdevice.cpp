// How the serial port component's Windows device opens a port, with the open's system call
// replaced: the failures Wine never shows (a port in use, access denied), an open that takes
// too long, and a program that begins ending while a port opens. What the device then does on a
// real line, under Wine on virtual ports, the scenario comparison checks
// (tests/tools/test_winscenario.cpp).

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "comportdevice.h"
#include "winmessageloop.h"
#include "wintext.h"

namespace {

using Clock = std::chrono::steady_clock;

// A file that goes when its last handle is closed: a handle the device can take as its port's,
// and see closed.
class TScratch {
public:
    TScratch() {
        wchar_t folder[MAX_PATH], name[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"orv", 0, name);
        Path = name;
    }
    ~TScratch() { DeleteFileW(Path.c_str()); }
    TOpenResult Open() const {
        return {CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr),
                0};
    }
    bool Gone() const { return GetFileAttributesW(Path.c_str()) == INVALID_FILE_ATTRIBUTES; }
    std::wstring Path;
};

struct TRefusalCase {
    DWORD Error;
    const char* Kind;  // the exception class
    std::string Message;
};

class Refusal : public testing::TestWithParam<TRefusalCase> {};

TEST_P(Refusal, AFailedOpenRaisesWhatTheComponentReports) {
    TWin32MessageLoop loop;
    std::wstring asked;
    TWin32ComPortDevice device(loop, [&](const std::wstring& path) {
        asked = path;
        return TOpenResult{INVALID_HANDLE_VALUE, GetParam().Error};
    });
    std::string kind, message;
    std::optional<TRefusalReason> reason;
    try {
        device.Open(7, 38400);
    } catch (const EBadId& e) {
        kind = "EBadId", message = e.Message();
    } catch (const EAlreadyOpen& e) {
        kind = "EAlreadyOpen", message = e.Message();
        EXPECT_FALSE(e.Holder);  // Windows does not say who holds a port
    } catch (const EInOutError& e) {
        kind = "EInOutError", message = e.Message(), reason = e.Reason;
    }
    EXPECT_EQ(asked, L"\\\\.\\COM7");
    EXPECT_EQ(kind, GetParam().Kind);
    EXPECT_EQ(message, GetParam().Message);
    if (reason) {
        const auto* failure = std::get_if<TOpenFailure>(&*reason);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ("Cannot open COM7: " + failure->SystemMessage, GetParam().Message);
    }
    EXPECT_EQ(device.Device(), "COM7");
}

INSTANTIATE_TEST_SUITE_P(
    Errors, Refusal,
    testing::Values(
        TRefusalCase{ERROR_FILE_NOT_FOUND, "EBadId", "ie_BadId - COM7 does not exist"},
        TRefusalCase{ERROR_PATH_NOT_FOUND, "EBadId", "ie_BadId - COM7 does not exist"},
        TRefusalCase{ERROR_ACCESS_DENIED, "EAlreadyOpen", "ie_Open - device already open"},
        TRefusalCase{ERROR_SHARING_VIOLATION, "EAlreadyOpen", "ie_Open - device already open"},
        TRefusalCase{ERROR_GEN_FAILURE, "EInOutError",
                     "Cannot open COM7: " + SystemMessage(ERROR_GEN_FAILURE)},
        TRefusalCase{ERROR_SEM_TIMEOUT, "EInOutError",
                     "Cannot open COM7: " + SystemMessage(ERROR_SEM_TIMEOUT)}));

TEST(ComPortDevice, NothingIsSetUpWhenTheProgramBeganEndingDuringTheOpen) {
    TWin32MessageLoop loop;
    TScratch file;
    TWin32ComPortDevice device(loop, [&](const std::wstring&) { return file.Open(); });
    device.Events.Ending = [] { return true; };
    EXPECT_FALSE(device.Open(7, 38400));
    EXPECT_TRUE(file.Gone());
}

// An open that blocks until the test lets it go, in the open's own thread.
class SlowOpen : public testing::Test {
protected:
    TWin32MessageLoop loop;
    TScratch file;
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    TWin32ComPortDevice device{loop,
                               [this](const std::wstring&) {
                                   WaitForSingleObject(release, INFINITE);
                                   return file.Open();
                               },
                               std::chrono::milliseconds(1000)};

    ~SlowOpen() override {
        SetEvent(release);
        // The open's thread closes what it opened late; its file goes then.
        for (int i = 0; i < 500 && !file.Gone(); ++i) Sleep(10);
        EXPECT_TRUE(file.Gone());
        CloseHandle(release);
    }
};

TEST_F(SlowOpen, IsGivenUpOnAfterItsLimitWhileTheWindowKeepsItsEvents) {
    bool delivered = false;
    loop.Post([&] { delivered = true; });
    const Clock::time_point started = Clock::now();
    try {
        device.Open(7, 38400);
        FAIL() << "it opened";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Cannot open COM7: it did not open within 1 second");
    }
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_TRUE(delivered);
}

TEST_F(SlowOpen, EndsAtOnceWhenTheProgramBeginsEnding) {
    device.Events.Ending = [this] { return loop.EndRequested(); };
    loop.Post([this] { loop.Quit(); });
    EXPECT_FALSE(device.Open(7, 38400));
}

}  // namespace
