// The registry's serial device map, read from a key of the test's own as the program reads
// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "portmap.h"

// Found where the values' own type is declared.
bool operator==(const TRegistryValue& a, const TRegistryValue& b) {
    return a.Name == b.Name && a.Data == b.Data;
}

namespace {

class PortMap : public testing::Test {
protected:
    const std::wstring key = L"Software\\Orvinto\\Tests\\SerialComm" +
                             std::to_wstring(GetCurrentProcessId());
    HKEY values = nullptr;

    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &values, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(values);
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    }
    // A string value; `bytes` cuts its data short, say before its terminating NUL.
    void Add(const wchar_t* name, const std::wstring& data, DWORD type = REG_SZ,
             DWORD bytes = DWORD(-1)) {
        if (bytes == DWORD(-1)) bytes = DWORD((data.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(RegSetValueExW(values, name, 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                                 bytes),
                  ERROR_SUCCESS);
    }
    std::vector<TRegistryValue> Read() const {
        return TWin32PortMap(HKEY_CURRENT_USER, key).Values();
    }
};

// Not sorted by port: the search sorts them itself. (Wine enumerates a key's values by name,
// Windows in the order they were written: here those are the same.)
TEST_F(PortMap, ListsTheValuesInTheRegistrysOrder) {
    Add(L"\\Device\\BthModem0", L"COM10", REG_EXPAND_SZ);
    Add(L"\\Device\\Serial2", L"COM3");
    // Written by a driver that counts no terminating NUL; and a name that is not ASCII.
    Add(L"\\Device\\Série0", L"COM7", REG_SZ, 4 * sizeof(wchar_t));
    Add(L"\\Device\\VCP0", L"COM4");
    const std::vector<TRegistryValue> expected{{"\\Device\\BthModem0", "COM10"},
                                               {"\\Device\\Serial2", "COM3"},
                                               {"\\Device\\Série0", "COM7"},
                                               {"\\Device\\VCP0", "COM4"}};
    EXPECT_EQ(Read(), expected);
}

TEST_F(PortMap, AValueOfAnotherTypeFailsAsTheRegistryAccessorDoes) {
    Add(L"\\Device\\Serial0", L"COM1");
    const DWORD number = 5;
    ASSERT_EQ(RegSetValueExW(values, L"\\Device\\Odd", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    try {
        Read();
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for '\\Device\\Odd'");
    }
}

TEST_F(PortMap, AMachineWithoutSerialPortsHasNoKeyAndListsNothing) {
    EXPECT_TRUE(Read().empty());
    EXPECT_TRUE(TWin32PortMap(HKEY_CURRENT_USER, key + L"\\Missing").Values().empty());
}

TEST_F(PortMap, NamesNoDeviceButThePortsOwnName) {
    Add(L"\\Device\\Serial2", L"COM3");
    EXPECT_EQ(TWin32PortMap(HKEY_CURRENT_USER, key).DeviceOf(3), "");
}

}  // namespace
