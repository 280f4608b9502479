// A file's name as one argument of the command a hint suggests, for the
// shell of each system; the hint typed into a real shell is in cli_test
// (Linux) and run-under-wine (cmd.exe under Wine). Runs on Linux and under
// Wine.
#include "cli/shell_words.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using cli::Shell;

struct ShellWordCase {
    const char* name;
    Shell shell;
    // The row's input as raw characters once C++ escapes are undone, so "/tmp/a\\b.dat" holds one
    // backslash.
    const char* word;
    const char* typed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShellWordCase; without it a failure would dump the struct's bytes.
void PrintTo(const ShellWordCase& c, std::ostream* os) { *os << c.name; }

// For Posix, double quotes do for blanks, parentheses and &, but $ and the backslash keep a
// meaning inside them, so those rows expect single quotes. A single quote cannot stand inside
// single quotes: it's becomes 'it'\''s', which closes the quotes, adds an escaped quote and opens
// them again. An empty word still needs "" or the argument would vanish. For Cmd the backslash is
// a plain path separator and forces no quotes.
const ShellWordCase kShellWordCases[] = {
    {"PlainPath", Shell::Posix, "/home/user/arch.dat", "/home/user/arch.dat"},
    {"CyrillicPath", Shell::Posix, "/home/user/котельная.dat", "/home/user/котельная.dat"},
    {"Blanks", Shell::Posix, "/home/user/ОРБИ утилита/котельная 3.dat",
     "\"/home/user/ОРБИ утилита/котельная 3.dat\""},
    {"Parentheses", Shell::Posix, "/tmp/копия(2).dat", "\"/tmp/копия(2).dat\""},
    {"Ampersand", Shell::Posix, "/tmp/a&b.dat", "\"/tmp/a&b.dat\""},
    {"Dollar", Shell::Posix, "/tmp/$HOME.dat", "'/tmp/$HOME.dat'"},
    {"Backslash", Shell::Posix, "/tmp/a\\b.dat", "'/tmp/a\\b.dat'"},
    {"SingleQuote", Shell::Posix, "/tmp/it's $x.dat", "'/tmp/it'\\''s $x.dat'"},
    {"Empty", Shell::Posix, "", "\"\""},
    {"WindowsPlainPath", Shell::Cmd, "C:\\Архив\\arch.dat", "C:\\Архив\\arch.dat"},
    {"WindowsBlanks", Shell::Cmd, "Z:\\tmp\\ОРБИ утилита\\котельная 3.dat",
     "\"Z:\\tmp\\ОРБИ утилита\\котельная 3.dat\""},
    {"WindowsAmpersand", Shell::Cmd, "C:\\A&B\\arch.dat", "\"C:\\A&B\\arch.dat\""},
    {"WindowsParentheses", Shell::Cmd, "C:\\Program Files (x86)\\a.dat",
     "\"C:\\Program Files (x86)\\a.dat\""},
    {"WindowsCaretAndComma", Shell::Cmd, "C:\\a^b,c.dat", "\"C:\\a^b,c.dat\""},
};

class ShellWord : public ::testing::TestWithParam<ShellWordCase> {};

TEST_P(ShellWord, IsQuotedWhereTheShellWouldSplitOrChangeIt) {
    const ShellWordCase& c = GetParam();
    // The cli:: is needed, since the bare name means the fixture class here.
    EXPECT_EQ(cli::ShellWord(c.word, c.shell), c.typed);
}

// Row names become part of the test names, so they must be unique and hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ShellWord, ::testing::ValuesIn(kShellWordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShellWord, EachSystemQuotesForItsOwnShell) {
#ifdef _WIN32
    // The choice is made at compile time, so a Windows build run under Wine also expects Cmd.
    EXPECT_EQ(cli::SystemShell(), Shell::Cmd);
#else
    EXPECT_EQ(cli::SystemShell(), Shell::Posix);
#endif
    // With the shell left out, a blank gives the same double quotes in both tables, so this check
    // needs no #ifdef.
    EXPECT_EQ(cli::ShellWord("a b"), "\"a b\"");
}

}  // namespace
