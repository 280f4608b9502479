// File names as UTF-8 text on every system: a name goes to the file
// system and comes back letter for letter, also on Windows, whose narrow
// names would take the ANSI code page. Alike on Linux and under Wine.

#include "platform/utf8_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>

namespace {

struct NameCase {
    const char* title;
    const char* name;
    // What the path says its extension is.
    const char* extension;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.title; }

const NameCase kNameCases[] = {
    {"Latin", "arch1.dat", ".dat"},
    {"Cyrillic", "котельная.dat", ".dat"},
    {"CyrillicWithBlankAndDots", "Архив v1.2 котельная 3.dat", ".dat"},
    {"CopyOfAnArchive", "котельная.dat.20261216-235813.bak", ".bak"},
    {"CyrillicExtension", "журнал.тхт", ".тхт"},
    {"NoExtension", "котельная", ""},
    {"FourByteLetter", "архив-\xF0\x9F\x93\x88.dat", ".dat"},
};

class Utf8Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Utf8Names, ComeBackLetterForLetter) {
    const std::filesystem::path path = PathFromUtf8(GetParam().name);
    EXPECT_EQ(Utf8Of(path), GetParam().name);
    EXPECT_EQ(Utf8Of(path.extension()), GetParam().extension);
}

TEST_P(Utf8Names, NameAFileOnDiskThatTheFolderListsSo) {
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        PathFromUtf8("utf8-имена-" +
                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(folder, error);
    ASSERT_TRUE(std::filesystem::create_directories(folder, error)) << error.message();
    const std::filesystem::path file = folder / PathFromUtf8(GetParam().name);
    std::ofstream(file) << "x";

    std::string listed;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        listed += Utf8Of(entry.path().filename());
    }
    EXPECT_EQ(listed, GetParam().name);
    EXPECT_TRUE(std::filesystem::is_regular_file(PathFromUtf8(Utf8Of(file)), error));
    std::filesystem::remove_all(folder, error);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8Names, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.title); });

}  // namespace
