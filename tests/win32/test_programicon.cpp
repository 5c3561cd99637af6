// The program's icon as Windows loads it from the program file: every size it carries, each
// image (PNG inside the icon) drawn at that size.

#include <windows.h>

#include <gtest/gtest.h>

#include <set>

#include "programfile.h"
#include "wintext.h"

namespace {

const std::set<int> kSizes{16, 20, 24, 32, 40, 48, 64, 256};

#pragma pack(push, 2)
// Packed to 2 so the structures match the icon group resource: a 6-byte header followed by 14-byte
// entries, where default packing would pad each entry to 16 and misplace every entry after the
// first.
struct TGroupHeader {
    WORD Reserved, Type, Count;
};
struct TGroupEntry {
    BYTE Width, Height, Colors, Reserved;
    WORD Planes, BitCount;
    DWORD Bytes;
    WORD Id;
};
#pragma pack(pop)

class ProgramIcon : public testing::Test {
protected:
    void SetUp() override {
        // Loaded as data and image resources only, so nothing of the program runs; only its
        // resources are read from the file.
        Program = LoadLibraryExW(Wide(BesideProgram("orvinto.exe")).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(Program, nullptr);
    }
    void TearDown() override {
        // Google Test runs TearDown even when SetUp's assertion failed, and then Program is null.
        if (Program) FreeLibrary(Program);
    }
    HMODULE Program = nullptr;
};

TEST_F(ProgramIcon, CarriesEverySize) {
    // Resource type 14 is RT_GROUP_ICON: the directory of the icon's images, one entry each.
    const HRSRC found = FindResourceW(Program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    ASSERT_NE(found, nullptr);
    const auto* header =
        static_cast<const TGroupHeader*>(LockResource(LoadResource(Program, found)));
    ASSERT_NE(header, nullptr);
    const auto* entries = reinterpret_cast<const TGroupEntry*>(header + 1);
    std::set<int> sizes;
    for (WORD i = 0; i < header->Count; ++i) {
        EXPECT_EQ(entries[i].Width, entries[i].Height);
        // An entry's width is one byte, so 256 is stored as 0.
        sizes.insert(entries[i].Width == 0 ? 256 : entries[i].Width);
    }
    EXPECT_EQ(sizes, kSizes);
}

TEST_F(ProgramIcon, LoadsAtEverySize) {
    for (const int size : kSizes) {
        SCOPED_TRACE(size);
        const auto icon =
            static_cast<HICON>(LoadImageW(Program, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        // GetIconInfo hands back bitmaps of its own, which the loop deletes along with the icon.
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        EXPECT_NE(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap), 0);
        EXPECT_EQ(bitmap.bmWidth, size);
        EXPECT_EQ(bitmap.bmHeight, size);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
}

}  // namespace
