// The ports Windows announces as plugged in: which WM_DEVICECHANGE messages name one, and the
// watch's window, which must hear the broadcasts that only top-level windows are sent.

#include <gtest/gtest.h>
#include <windows.h>

#include <dbt.h>

#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "portwatch.h"

namespace {

// A DEV_BROADCAST_PORT_W with `name`, as Windows sends it: the name fills the structure's end.
struct TPortMessage {
    explicit TPortMessage(const std::wstring& name, DWORD type = DBT_DEVTYP_PORT)
        : Bytes(offsetof(DEV_BROADCAST_PORT_W, dbcp_name) + (name.size() + 1) * sizeof(wchar_t)) {
        auto* port = reinterpret_cast<DEV_BROADCAST_PORT_W*>(Bytes.data());
        port->dbcp_size = DWORD(Bytes.size());
        port->dbcp_devicetype = type;
        name.copy(port->dbcp_name, name.size());
    }
    LPARAM Param() { return reinterpret_cast<LPARAM>(Bytes.data()); }

    std::vector<std::byte> Bytes;
};

struct TCase {
    const char* What;
    WPARAM Event;
    std::wstring Name;
    DWORD Type;
    std::optional<String> Port;
};

class ArrivedPorts : public testing::TestWithParam<TCase> {};

TEST_P(ArrivedPorts, NameOnlyAComPortThatArrived) {
    TPortMessage message(GetParam().Name, GetParam().Type);
    EXPECT_EQ(ArrivedPort(GetParam().Event, message.Param()), GetParam().Port);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ArrivedPorts,
    testing::Values(
        TCase{"a port arrived", DBT_DEVICEARRIVAL, L"COM3", DBT_DEVTYP_PORT, "COM3"},
        TCase{"a port of many digits, in lower case", DBT_DEVICEARRIVAL, L"com101",
              DBT_DEVTYP_PORT, "COM101"},
        TCase{"a port removed", DBT_DEVICEREMOVECOMPLETE, L"COM3", DBT_DEVTYP_PORT, std::nullopt},
        TCase{"a volume arrived", DBT_DEVICEARRIVAL, L"COM3", DBT_DEVTYP_VOLUME, std::nullopt},
        TCase{"an interface arrived", DBT_DEVICEARRIVAL, L"COM3", DBT_DEVTYP_DEVICEINTERFACE,
              std::nullopt},
        TCase{"a printer port arrived", DBT_DEVICEARRIVAL, L"LPT1", DBT_DEVTYP_PORT, std::nullopt},
        TCase{"a port without a number", DBT_DEVICEARRIVAL, L"COM", DBT_DEVTYP_PORT, std::nullopt},
        TCase{"a port numbered 0", DBT_DEVICEARRIVAL, L"COM0", DBT_DEVTYP_PORT, std::nullopt},
        TCase{"a name that goes on", DBT_DEVICEARRIVAL, L"COM3X", DBT_DEVTYP_PORT, std::nullopt}),
    [](const testing::TestParamInfo<TCase>& info) {
        std::string name;
        for (const char c : std::string(info.param.What))
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

TEST(ArrivedPort, NothingForAChangeWithoutADevice) {
    EXPECT_EQ(ArrivedPort(DBT_DEVNODES_CHANGED, 0), std::nullopt);
    EXPECT_EQ(ArrivedPort(DBT_DEVICEARRIVAL, 0), std::nullopt);
}

TEST(ArrivedPort, ANameIsReadNoFurtherThanTheStructureGoes) {
    TPortMessage message(L"COM12");
    // A sender that counted the name's last digit out of the structure: it ends there.
    reinterpret_cast<DEV_BROADCAST_HDR*>(message.Bytes.data())->dbch_size -= 2 * sizeof(wchar_t);
    EXPECT_EQ(ArrivedPort(DBT_DEVICEARRIVAL, message.Param()), "COM1");
}

TEST(PortWatch, ItsWindowIsAHiddenTopLevelOneAndTellsOfAPort) {
    std::vector<std::vector<TRegistryValue>> told;
    TWin32PortWatch watch([&](const std::vector<TRegistryValue>& ports) { told.push_back(ports); });
    const HWND window = watch.Window();
    ASSERT_NE(window, nullptr);
    // A message-only window's parent is the message window, which no broadcast reaches.
    EXPECT_EQ(GetAncestor(window, GA_PARENT), GetDesktopWindow());
    EXPECT_FALSE(IsWindowVisible(window));

    TPortMessage port(L"COM7"), printer(L"LPT2");
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, port.Param());
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, printer.Param());
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, port.Param());
    ASSERT_EQ(told.size(), 1u);
    ASSERT_EQ(told[0].size(), 1u);
    EXPECT_EQ(told[0][0].Name, "");  // Windows has no device path to show
    EXPECT_EQ(told[0][0].Data, "COM7");
}

}  // namespace
