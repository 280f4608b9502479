// Standard output and error of orbi3-cli by the calls they make: a console
// gets UTF-16 through its own call, a file or a pipe the UTF-8 bytes, and
// the progress line is redrawn without escape sequences where the console
// draws none. A real console cannot be driven in a test; the calls can.
// Runs on Linux and under Wine.
#include "cli/console_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/terminal.h"

namespace {

// What was written, in order: "wide <stream>: <text as UTF-8>" or
// "bytes <stream>: <text>".
class RecordingConsoleCalls final : public cli::ConsoleCalls {
  public:
    RecordingConsoleCalls(bool outputConsole, bool errorConsole, bool escapes)
        : outputConsole_(outputConsole), errorConsole_(errorConsole), escapes_(escapes) {}

    bool IsConsole(std::FILE* stream) override {
        return stream == stderr ? errorConsole_ : outputConsole_;
    }
    bool EnableEscapes(std::FILE* stream) override {
        asked.push_back(Name(stream));
        return escapes_;
    }
    bool WriteWide(std::FILE* stream, std::u16string_view text) override {
        wide.emplace_back(text);
        writes.push_back("wide " + Name(stream) + ": " + Narrow(text));
        return true;
    }
    bool WriteBytes(std::FILE* stream, std::string_view bytes) override {
        writes.push_back("bytes " + Name(stream) + ": " + std::string(bytes));
        if (fileSize) *fileSize += bytes.size();
        return true;
    }
    std::optional<std::uint64_t> FileSize(std::FILE*) override { return fileSize; }

    // The size of the file that the streams go to; none for a pipe.
    std::optional<std::uint64_t> fileSize;

    std::vector<std::string> asked;
    std::vector<std::string> writes;
    std::vector<std::u16string> wide;

  private:
    static std::string Name(std::FILE* stream) { return stream == stderr ? "stderr" : "stdout"; }
    // Back to UTF-8, for the record (the BMP is enough here).
    static std::string Narrow(std::u16string_view text) {
        std::string narrow;
        for (const char16_t c : text) {
            if (c < 0x80) {
                narrow.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                narrow.push_back(static_cast<char>(0xC0 | (c >> 6)));
                narrow.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                narrow.push_back(static_cast<char>(0xE0 | (c >> 12)));
                narrow.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                narrow.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return narrow;
    }

    bool outputConsole_;
    bool errorConsole_;
    bool escapes_;
};

using Writes = std::vector<std::string>;

TEST(ConsoleOutput, AConsoleGetsUtf16AndAFileOrPipeTheUtf8Bytes) {
    RecordingConsoleCalls calls(/*outputConsole=*/true, /*errorConsole=*/false, true);
    cli::ConsoleOutput console(calls);
    EXPECT_TRUE(console.IsConsole(stdout));
    EXPECT_FALSE(console.IsConsole(stderr));
    EXPECT_TRUE(console.Write(stdout, "Закончено чтение архива\n"));
    EXPECT_TRUE(console.Write(stderr, "Ошибка: Файл архива не удается открыть\n"));
    EXPECT_TRUE(console.Write(stdout, ""));
    EXPECT_EQ(calls.writes, (Writes{"wide stdout: Закончено чтение архива\n",
                                    "bytes stderr: Ошибка: Файл архива не удается открыть\n"}));
    ASSERT_EQ(calls.wide.size(), 1u);
    EXPECT_EQ(calls.wide[0], u"Закончено чтение архива\n");
    // Only a console is asked to draw escape sequences.
    EXPECT_EQ(calls.asked, Writes{"stdout"});
}

TEST(ConsoleOutput, Utf8BecomesUtf16AndBrokenBytesBecomeReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"COM5", u"COM5"},
        {"блок 3 из 64", u"блок 3 из 64"},
        {"12–14 °C", u"12–14 °C"},
        {"\xF0\x9F\x93\x88", u"\U0001F4C8"},  // outside the BMP: a surrogate pair
        {"a\xFF"
         "b",
         u"a\uFFFDb"},        // no sequence starts with 0xFF
        {"\xD0", u"\uFFFD"},  // cut off
        {"\xD0"
         "A",
         u"\uFFFDA"},                             // no continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate written in UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(cli::Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(cli::TextWidth("блок 3 из 64"), 12u);
}

TEST(ConsoleOutput, TheProgressLineClearsWithAnEscapeWhereTheConsoleDrawsThem) {
    RecordingConsoleCalls calls(true, true, /*escapes=*/true);
    cli::ConsoleOutput console(calls);
    cli::TerminalLine line(stderr, console);
    line.Redraw("Идет чтение архива: блок 10 из 64");
    line.Redraw("Идет чтение архива: блок 9 из 9");
    line.Clear();
    EXPECT_EQ(calls.writes, (Writes{"wide stderr: \rИдет чтение архива: блок 10 из 64\033[K",
                                    "wide stderr: \rИдет чтение архива: блок 9 из 9\033[K",
                                    "wide stderr: \r\033[K"}));
}

TEST(ConsoleOutput, WithoutEscapesTheProgressLineIsCoveredWithBlanks) {
    // Linux terminals and every redirected stream take escapes; only a
    // console can refuse them.
    RecordingConsoleCalls calls(true, true, /*escapes=*/false);
    cli::ConsoleOutput console(calls);
    EXPECT_FALSE(console.Escapes(stderr));
    cli::TerminalLine line(stderr, console);
    line.Redraw("блок 10 из 64");
    line.Redraw("блок 9 из 9");
    line.Break();
    line.Redraw("блок 1 из 64");
    line.Clear();
    EXPECT_EQ(calls.writes, (Writes{"wide stderr: \rблок 10 из 64", "wide stderr: \rблок 9 из 9  ",
                                    "wide stderr: \n", "wide stderr: \rблок 1 из 64",
                                    "wide stderr: \r            \r"}));
    for (const std::string& write : calls.writes) {
        EXPECT_EQ(write.find('\033'), std::string::npos) << write;
    }
}

TEST(ConsoleOutput, AMessageEndsTheProgressLineFirst) {
    RecordingConsoleCalls calls(true, true, true);
    cli::ConsoleOutput console(calls);
    cli::TerminalLine line(stderr, console);
    line.Redraw("блок 2 из 64");
    line.Break();
    line.Break();
    console.Write(stdout, "Закончено чтение архива\n");
    EXPECT_EQ(calls.writes, (Writes{"wide stderr: \rблок 2 из 64\033[K", "wide stderr: \n",
                                    "wide stdout: Закончено чтение архива\n"}));
}

// Text to be read, redirected into a file, in the system's form: on
// Windows with a byte-order mark at the file's start and "\r\n" line ends,
// so that Notepad shows it right; elsewhere, and in a pipe or a console,
// as written; data for other programs always as written.
struct ReadableCase {
    const char* name;
    cli::TextFileForm form;
    bool readable;
    bool console;
    std::optional<std::uint64_t> fileSize;  // none: a pipe
    Writes writes;
};

void PrintTo(const ReadableCase& c, std::ostream* os) { *os << c.name; }

constexpr auto kNotepad = cli::TextFileForm::Notepad;
constexpr auto kAsWritten = cli::TextFileForm::AsWritten;
const ReadableCase kReadableCases[] = {
    {"NotepadFormInAnEmptyFile",
     kNotepad,
     true,
     false,
     0,
     {"bytes stdout: \xEF\xBB\xBFвремя D0\r\nстрока\r\n", "bytes stdout: итог\r\n"}},
    {"NoMarkInTheMiddleOfAFileAppendedTo",
     kNotepad,
     true,
     false,
     100,
     {"bytes stdout: время D0\r\nстрока\r\n", "bytes stdout: итог\r\n"}},
    {"APipeTakesTheTextAsWritten",
     kNotepad,
     true,
     false,
     std::nullopt,
     {"bytes stdout: время D0\nстрока\n", "bytes stdout: итог\n"}},
    {"AConsoleTakesItAsWritten",
     kNotepad,
     true,
     true,
     std::nullopt,
     {"wide stdout: время D0\nстрока\n", "wide stdout: итог\n"}},
    {"DataForAnotherProgramStaysAsWritten",
     kNotepad,
     false,
     false,
     0,
     {"bytes stdout: время D0\nстрока\n", "bytes stdout: итог\n"}},
    {"LinuxFilesTakeItAsWritten",
     kAsWritten,
     true,
     false,
     0,
     {"bytes stdout: время D0\nстрока\n", "bytes stdout: итог\n"}},
};

class ReadableText : public ::testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableText, GoesIntoAFileInTheSystemsForm) {
    const ReadableCase& c = GetParam();
    RecordingConsoleCalls calls(c.console, false, true);
    calls.fileSize = c.fileSize;
    cli::ConsoleOutput console(calls, c.form);
    if (c.readable) console.MarkReadable(stdout);
    EXPECT_TRUE(console.Write(stdout, "время D0\nстрока\n"));
    EXPECT_TRUE(console.Write(stdout, "итог\n"));
    EXPECT_EQ(calls.writes, c.writes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadableText, ::testing::ValuesIn(kReadableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleOutput, ReadableTextKeepsTheLineEndsItHasAndMarksOnlyItsOwnStream) {
    RecordingConsoleCalls calls(false, false, true);
    calls.fileSize = 0;
    cli::ConsoleOutput console(calls, kNotepad);
    console.MarkReadable(stdout);
    EXPECT_TRUE(console.Write(stdout, "a\r\nb\n\n"));
    EXPECT_TRUE(console.Write(stderr, "ошибка\n"));
    EXPECT_EQ(calls.writes, (Writes{"bytes stdout: \xEF\xBB\xBF"
                                    "a\r\nb\r\n\r\n",
                                    "bytes stderr: ошибка\n"}));
}

TEST(ConsoleOutput, EachSystemHasItsFormOfTextFiles) {
#ifdef _WIN32
    EXPECT_EQ(cli::SystemTextFileForm(), kNotepad);
#else
    EXPECT_EQ(cli::SystemTextFileForm(), kAsWritten);
#endif
}

TEST(ConsoleOutput, AStreamRedirectedToAPipeIsNoConsole) {
    // The test runner takes this program's output through pipes.
    EXPECT_FALSE(cli::SystemConsoleCalls().IsConsole(stdout));
    EXPECT_FALSE(cli::SystemConsoleCalls().IsConsole(stderr));
}

}  // namespace
