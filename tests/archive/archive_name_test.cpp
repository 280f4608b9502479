// The archive file name rule, which the window's file choice and the
// command line both apply: ".dat" exactly, or no extension, which then gets
// it; the extension runs from the last dot of the name part.
#include "archive/archive_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct NameCase {
    const char* name;
    const char* chosen;
    const char* fileName;
    const char* fileExt;
    bool accepted;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNameCases[] = {
    {"Dat", "a.dat", "a.dat", ".dat", true},
    {"NoExtension", "a", "a.dat", "", true},
    {"NoExtensionDotInFolder", "dir.x/a", "dir.x/a.dat", "", true},
    {"FullPath", "/tmp/x/archive.dat", "/tmp/x/archive.dat", ".dat", true},
    {"TwoDots", "a.b.dat", "a.b.dat", ".dat", true},
    // A name that is only the extension is a hidden file named ".dat".
    {"OnlyTheExtension", "dir/.dat", "dir/.dat", ".dat", true},
    // Refused names are kept as chosen, with the extension they have.
    {"UpperCase", "a.DAT", "a.DAT", ".DAT", false},
    {"OtherExtension", "a.txt", "a.txt", ".txt", false},
    {"ShorterExtension", "a.da", "a.da", ".da", false},
    {"TrailingDot", "a.", "a.", ".", false},
    {"DatInTheMiddle", "a.dat.bak", "a.dat.bak", ".bak", false},
};

class ArchiveNameRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(ArchiveNameRule, TakesDatOrNoExtension) {
    const NameCase& c = GetParam();
    const ArchiveName name = ApplyArchiveNameRule(c.chosen);
    EXPECT_EQ(name.fileName, c.fileName);
    EXPECT_EQ(name.fileExt, c.fileExt);
    EXPECT_EQ(name.accepted, c.accepted);
    EXPECT_EQ(ExtensionOf(c.chosen), c.fileExt);
}

INSTANTIATE_TEST_SUITE_P(Names, ArchiveNameRule, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveNameRule, TakesTheDialogsDefaultExtension) {
    EXPECT_TRUE(ApplyArchiveNameRule("a.arc", ".arc").accepted);
    EXPECT_FALSE(ApplyArchiveNameRule("a.dat", ".arc").accepted);
    EXPECT_EQ(ApplyArchiveNameRule("a", ".arc").fileName, "a.arc");
}

}  // namespace
