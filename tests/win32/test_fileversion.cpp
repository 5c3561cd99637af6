// The program file's version, from its version resource, read as the title shows it.

#include <gtest/gtest.h>

#include "fileversion.h"
#include "programfile.h"

namespace {

TEST(FileVersion, OfTheProgramIsItsVersionResourcesFileVersion) {
    EXPECT_EQ(FileVersion(BesideProgram("orvinto.exe")), ORVINTO_VERSION);
}

TEST(FileVersion, IsEmptyForAFileWithoutOne) {
    // This test carries no version resource; the others are no programs, or not there.
    EXPECT_EQ(FileVersion(ProgramFile()), "");
    EXPECT_EQ(FileVersion(ORVINTO_LICENSE), "");
    EXPECT_EQ(FileVersion(BesideProgram("no-such-program.exe")), "");
}

}  // namespace
