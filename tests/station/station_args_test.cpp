// orbi3-station's command line: each command with what it takes, and what
// is wrong with a line that is not one.
#include "station_args.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace {

using station::ParseStationArgs;
using station::StationArgs;

// Runs ParseStationArgs over a table of command lines, one named test for each row. The parser
// returns a variant that holds either the parsed arguments or an error text, and the row's `error`
// decides which of the two the test demands. For a row with an error the test returns before it
// looks at the other expected fields, which is why they are blank there.
struct ArgsCase {
    // Becomes the test's name, so it must be unique in the table and hold just letters and digits.
    const char* name;
    std::vector<std::string> args;
    // What it asks for, or the error ("" for none).
    const char* command;
    // Empty for commands that take no file.
    const char* file;
    bool json;
    // Compared as a whole, so a change of wording in the parser has to be repeated here.
    const char* error;
};

// The error quotes the parameter that does not fit: with two files it is the second, 'b.toml', and
// for "install --json a.toml" it is '--json', not the file after it.
const ArgsCase kCases[] = {
    {"Run", {"run", "a.toml"}, "run", "a.toml", false, ""},
    {"Check", {"check", "a.toml"}, "check", "a.toml", false, ""},
    {"Status", {"status", "a.toml"}, "status", "a.toml", false, ""},
    {"StatusJson", {"status", "--json", "a.toml"}, "status", "a.toml", true, ""},
    {"Install",
     {"install", "C:\\Станция ОРБИ\\станция.toml"},
     "install",
     "C:\\Станция ОРБИ\\станция.toml",
     false,
     ""},
    {"Uninstall", {"uninstall"}, "uninstall", "", false, ""},
    {"Service", {"service", "C:\\s.toml"}, "service", "C:\\s.toml", false, ""},
    {"Help", {"--help"}, "help", "", false, ""},
    {"HelpShort", {"-h"}, "help", "", false, ""},
    {"HelpWord", {"help"}, "help", "", false, ""},
    {"Nothing", {}, "", "", false, "не задана команда"},
    {"UnknownCommand", {"start", "a.toml"}, "", "", false, "неизвестная команда 'start'"},
    {"RunWithoutFile", {"run"}, "", "", false, "не задан файл настроек"},
    {"InstallWithoutFile", {"install"}, "", "", false, "не задан файл настроек"},
    {"ServiceWithoutFile", {"service"}, "", "", false, "не задан файл настроек"},
    {"UninstallTakesNoFile", {"uninstall", "a.toml"}, "", "", false, "лишний параметр 'a.toml'"},
    {"TwoFiles", {"install", "a.toml", "b.toml"}, "", "", false, "лишний параметр 'b.toml'"},
    {"JsonOnlyForStatus",
     {"install", "--json", "a.toml"},
     "",
     "",
     false,
     "лишний параметр '--json'"},
    {"UnknownOption", {"run", "--auto", "a.toml"}, "", "", false, "лишний параметр '--auto'"},
};

class StationArgsCase : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(StationArgsCase, ParsesAsExpected) {
    const ArgsCase& c = GetParam();
    const auto parsed = ParseStationArgs(c.args);
    // A non-empty `error` means that the line must be refused.
    if (*c.error != '\0') {
        const auto* error = std::get_if<std::string>(&parsed);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(*error, c.error);
        return;
    }
    const auto* args = std::get_if<StationArgs>(&parsed);
    // The message is built just when the assertion fails, and then the variant holds the error
    // text, so std::get does not throw.
    ASSERT_NE(args, nullptr) << std::get<std::string>(parsed);
    EXPECT_EQ(args->command, c.command);
    EXPECT_EQ(args->file, c.file);
    EXPECT_EQ(args->json, c.json);
}

INSTANTIATE_TEST_SUITE_P(Lines, StationArgsCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
