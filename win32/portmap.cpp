/*
 * Lists serial ports by reading a registry key's string values, hands out COM port devices on the
 * application's Windows message loop, and starts a watch for arriving ports. Values opens the key
 * afresh on each call through TKey, which closes it on every exit, including the Exception thrown
 * for a value that is not a string.
 */
#include "portmap.h"

#include "application.h"
#include "portwatch.h"
#include "winmessageloop.h"
#include "wintext.h"

namespace {

// Owns a registry key opened for reading for one scope; a failed open leaves the handle null,
// which callers check before using it.
class TKey {
public:
    TKey(HKEY root, const std::wstring& path) {
        if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &FKey) != ERROR_SUCCESS) FKey = nullptr;
    }
    ~TKey() {
        if (FKey) RegCloseKey(FKey);
    }
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    HKEY Handle() const { return FKey; }

private:
    HKEY FKey = nullptr;
};

}  // namespace

TWin32PortMap::TWin32PortMap(HKEY root, std::wstring key, TPortOpener opener)
    : FRoot(root), FKey(std::move(key)), FOpener(std::move(opener)) {}

std::vector<TRegistryValue> TWin32PortMap::Values() const {
    std::vector<TRegistryValue> values;
    const TKey key(FRoot, FKey);
    if (!key.Handle()) return values;
    DWORD longestName = 0, largestData = 0;
    if (RegQueryInfoKeyW(key.Handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, &longestName, &largestData, nullptr, nullptr) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;;) {
        std::wstring name(longestName + 1, L'\0');
        // Room for a terminating NUL that the data may lack.
        std::wstring data(largestData / sizeof(wchar_t) + 2, L'\0');
        DWORD nameLength = DWORD(name.size());
        // One wchar is held back from the size passed, so the data is always followed by a NUL:
        // largestData 10 gives 7 wchars and a size of 12 bytes.
        DWORD dataSize = DWORD((data.size() - 1) * sizeof(wchar_t));
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(key.Handle(), index, name.data(), &nameLength, nullptr,
                                             &type, reinterpret_cast<BYTE*>(data.data()), &dataSize);
        if (status == ERROR_MORE_DATA) {
            // A value that grew since the key was asked: asked again with room for it.
            longestName = std::max<DWORD>(longestName * 2, 256);
            largestData = std::max<DWORD>(largestData * 2, 1024);
            // The index is not advanced, so the same value is read again with the larger buffers.
            continue;
        }
        // Any other status, including the end of the values, ends the list with what was read so
        // far.
        if (status != ERROR_SUCCESS) break;
        name.resize(nameLength);
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            throw Exception("Invalid data type for '" + Narrow(name) + "'");
        data.resize(dataSize / sizeof(wchar_t));
        // Cut at the first NUL, which drops the string's own terminator and anything after it.
        data.resize(std::wcslen(data.c_str()));
        values.push_back({Narrow(name), Narrow(data)});
        ++index;
    }
    return values;
}

String TWin32PortMap::DeviceOf(int /*comNumber*/) const {
    return {};
}

std::unique_ptr<TComPortDevice> TWin32PortMap::NewDevice(TApplication& application) const {
    // The cast of a reference throws std::bad_cast when the application's loop is of another kind.
    return std::make_unique<TWin32ComPortDevice>(dynamic_cast<TWin32MessageLoop&>(application.Loop()),
                                                 FOpener);
}

std::unique_ptr<TPortWatch> TWin32PortMap::WatchPorts(TPortsAppeared onAppeared,
                                                      TPortsRefused /*onRefused*/) const {
    try {
        return std::make_unique<TWin32PortWatch>(std::move(onAppeared));
    } catch (const Exception&) {
        return nullptr;  // the window works as before, without telling of ports plugged in
    }
}
