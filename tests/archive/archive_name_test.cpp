// The archive file name rule, which the window's file choice and the
// command line both apply: ".dat" exactly, or no extension, which then gets
// it; the extension runs from the last dot of the name part.
#include "archive/archive_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "archive/archive_file.h"
#include "platform/utf8_path.h"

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

// A path with a backslash in it: on Windows the last one ends the folder
// part as "/" does; elsewhere it is a letter of the name like any other.
struct BackslashCase {
    const char* name;
    const char* chosen;
    NameCase windows;
    NameCase elsewhere;
};

void PrintTo(const BackslashCase& c, std::ostream* os) { *os << c.name; }

// Whether the running system splits paths on a backslash.
const bool kBackslashSeparates = std::filesystem::path("a\\b").filename() == "b";

const BackslashCase kBackslashCases[] = {
    {"FullPath",
     "C:\\x\\archive.dat",
     {"", "", "C:\\x\\archive.dat", ".dat", true},
     {"", "", "C:\\x\\archive.dat", ".dat", true}},
    {"NoExtensionDotInFolder",
     "dir.x\\a",
     {"", "", "dir.x\\a.dat", "", true},
     {"", "", "dir.x\\a", ".x\\a", false}},
    {"CyrillicFolderWithDotsAndBlanks",
     "Z:\\tmp\\Архив v1.2\\котельная",
     {"", "", "Z:\\tmp\\Архив v1.2\\котельная.dat", "", true},
     {"", "", "Z:\\tmp\\Архив v1.2\\котельная", ".2\\котельная", false}},
    {"DatFolder",
     "arch.dat\\a",
     {"", "", "arch.dat\\a.dat", "", true},
     {"", "", "arch.dat\\a", ".dat\\a", false}},
    {"BothSeparators",
     "dir.x\\sub/a",
     {"", "", "dir.x\\sub/a.dat", "", true},
     {"", "", "dir.x\\sub/a.dat", "", true}},
    {"OtherExtensionAfterBackslash",
     "dir\\a.txt",
     {"", "", "dir\\a.txt", ".txt", false},
     {"", "", "dir\\a.txt", ".txt", false}},
    {"OnlyTheExtension",
     "dir\\.dat",
     {"", "", "dir\\.dat", ".dat", true},
     {"", "", "dir\\.dat", ".dat", true}},
};

class ArchiveNameWithBackslash : public ::testing::TestWithParam<BackslashCase> {};

TEST_P(ArchiveNameWithBackslash, SplitsAsTheRunningSystemDoes) {
    const BackslashCase& c = GetParam();
    const NameCase& expected = kBackslashSeparates ? c.windows : c.elsewhere;
    const ArchiveName name = ApplyArchiveNameRule(c.chosen);
    EXPECT_EQ(name.fileName, expected.fileName);
    EXPECT_EQ(name.fileExt, expected.fileExt);
    EXPECT_EQ(name.accepted, expected.accepted);
}

INSTANTIATE_TEST_SUITE_P(Names, ArchiveNameWithBackslash, ::testing::ValuesIn(kBackslashCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The archive file that a kept copy's name leads back to.
struct CopyNameCase {
    const char* name;
    const char* copy;
    const char* archive;  // empty: no copy's name
};

void PrintTo(const CopyNameCase& c, std::ostream* os) { *os << c.name; }

const CopyNameCase kCopyNameCases[] = {
    {"Copy", "a.dat.20260615-104207.bak", "a.dat"},
    {"SecondInOneSecond", "a.dat.20260615-104207-2.bak", "a.dat"},
    {"InAFolder", "dir.x/arch 1.dat.20261216-235813-10.bak", "dir.x/arch 1.dat"},
    {"Cyrillic", "котельная.dat.20260101-000000.bak", "котельная.dat"},
    // A copy of a copy leads to the copy it was kept from.
    {"CopyOfACopy", "a.dat.20260615-104207.bak.20260616-090000.bak", "a.dat.20260615-104207.bak"},
    {"NoStamp", "a.dat.bak", ""},
    {"ShortStamp", "a.dat.2026061-104207.bak", ""},
    {"LettersInTheStamp", "a.dat.2026O615-104207.bak", ""},
    {"NumberTooLong", "a.dat.20260615-104207-12345678.bak", ""},
    {"OtherEnd", "a.dat.20260615-104207.tmp", ""},
    {"NothingBeforeTheStamp", ".20260615-104207.bak", ""},
    {"PlainArchive", "a.dat", ""},
};

class CopyName : public ::testing::TestWithParam<CopyNameCase> {};

TEST_P(CopyName, LeadsToTheArchiveFileItWasKeptFrom) {
    const CopyNameCase& c = GetParam();
    EXPECT_EQ(Utf8Of(ArchiveFileOfCopy(PathFromUtf8(c.copy))), c.archive);
}

INSTANTIATE_TEST_SUITE_P(Names, CopyName, ::testing::ValuesIn(kCopyNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArchiveNameRule, TakesTheDialogsDefaultExtension) {
    EXPECT_TRUE(ApplyArchiveNameRule("a.arc", ".arc").accepted);
    EXPECT_FALSE(ApplyArchiveNameRule("a.dat", ".arc").accepted);
    EXPECT_EQ(ApplyArchiveNameRule("a", ".arc").fileName, "a.arc");
}

}  // namespace
