// The main window's status bar lines, measured in letters so that every
// case is exact: paths kept whole or shortened in their folder part, no
// empty line, the port line's words, and the line that remembers it was
// lost.

#include "ui/status_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "serial/watched_line.h"
#include "support/fake_port.h"

namespace {

// One pixel a letter.
const TextWidth kLetters = [](const QString& text) { return static_cast<int>(text.size()); };

struct ShortenCase {
    const char* name;
    QString path;
    int width;
    QString shown;
};

void PrintTo(const ShortenCase& c, std::ostream* os) { *os << c.name; }

const ShortenCase kShortenCases[] = {
    {"FitsWhole", "/home/user/arch.dat", 19, "/home/user/arch.dat"},
    {"LosesTheMiddleOfItsFolders", "/home/user/archives/2026/arch.dat", 20, "/home/…2026/arch.dat"},
    {"AWindowsPath", "C:\\Архивы\\котельная 3\\2026\\arch.dat", 24, "C:\\Архив…3\\2026\\arch.dat"},
    {"KeepsTheFileNameWholeWhenNothingElseFits", "/home/user/очень длинное имя.dat", 10,
     "…очень длинное имя.dat"},
    {"NoFolderAtAll", "arch.dat", 4, "arch.dat"},
};

class ShortenedPath : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenedPath, LosesLettersOnlyInTheFolderPart) {
    const ShortenCase& c = GetParam();
    EXPECT_EQ(ShortenPath(c.path, c.width, kLetters), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Paths, ShortenedPath, ::testing::ValuesIn(kShortenCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LinesCase {
    const char* name;
    QString text;
    QStringList paths;
    int width;
    int maxLines;
    QStringList lines;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

const QString kFile = "/home/user/котельная 3/arch.dat";

const LinesCase kLinesCases[] = {
    {"OneLineThatFits", "Создан файл архива /x/a.dat", {}, 40, 4, {"Создан файл архива /x/a.dat"}},
    // The path does not fit after the words: it goes whole to the next line.
    {"APathIsNeverBrokenBetweenLines",
     "Добавлено записей: 2, файл " + kFile,
     {kFile},
     34,
     4,
     {"Добавлено записей: 2, файл", kFile}},
    // The path alone is too long for a line: its folders give way, with the
    // punctuation after it kept beside it.
    {"APathTooLongForALineIsShortened",
     "Файл архива не удается открыть: " + kFile + ": папка не существует",
     {kFile},
     24,
     4,
     {"Файл архива не удается", "открыть:", "/home/u…ьная 3/arch.dat:", "папка не существует"}},
    // A path no one named, without blanks, is kept whole as well.
    {"AnUnnamedPath",
     "прежний файл сохранен как /var/archives/arch.dat.bak",
     {},
     30,
     4,
     {"прежний файл сохранен как", "/var/archives/arch.dat.bak"}},
    {"NoEmptyLine",
     "первая строка\n\n\nвторая строка\n",
     {},
     40,
     4,
     {"первая строка", "вторая строка"}},
    {"NothingAtAll", "", {}, 40, 4, {}},
    {"TooManyLinesEndInAnEllipsis", "один\nдва\nтри\nчетыре", {}, 40, 3, {"один", "два", "три…"}},
};

class StatusLayout : public ::testing::TestWithParam<LinesCase> {};

TEST_P(StatusLayout, WrapsBetweenWordsAndKeepsPathsWhole) {
    const LinesCase& c = GetParam();
    const QStringList lines = StatusLines(c.text, c.paths, c.width, c.maxLines, kLetters);
    EXPECT_EQ(lines, c.lines);
    for (const QString& line : lines) {
        EXPECT_FALSE(line.trimmed().isEmpty());
        EXPECT_LE(line.size(), c.width) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, StatusLayout, ::testing::ValuesIn(kLinesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PortStatus, SaysOpenClosedOrLost) {
    EXPECT_EQ(PortStatusText(true, "", "COM5", "9600", "N", "1"), "COM5, 9600 8N1");
    EXPECT_EQ(PortStatusText(false, "", "COM5", "9600", "N", "1"), "порт не открыт");
    // Lost, even while the system still counts the port as open.
    EXPECT_EQ(PortStatusText(true, "COM5", "COM5", "9600", "N", "1"),
              "порт COM5 потерян: выберите порт снова (Порт)");
}

TEST(WatchedLine, RemembersAFailedTransferUntilTheLineOpensAgain) {
    exchange_test::TestClock clock;
    auto fake = std::make_unique<exchange_test::FakePort>(clock);
    exchange_test::FakePort& port = *fake;
    WatchedLine line(std::move(fake));
    int changes = 0;
    line.onLostChanged = [&] { ++changes; };
    line.Port = "COM5";
    line.Timeouts.ReadInterval = 7;
    line.Open();
    EXPECT_EQ(port.Port, "COM5");
    EXPECT_EQ(port.Timeouts.ReadInterval, 7);
    EXPECT_EQ(line.LostPort(), "");

    port.throwOnWrite = true;
    const std::uint8_t frame[2] = {1, 2};
    EXPECT_THROW(line.Write(frame, 2), EComPort);
    EXPECT_EQ(line.LostPort(), "COM5");
    EXPECT_TRUE(line.Connected());
    EXPECT_EQ(changes, 1);

    // Closing is no cure; opening again is.
    line.Close();
    EXPECT_EQ(line.LostPort(), "COM5");
    port.throwOnWrite = false;
    line.Port = "COM6";
    line.Open();
    EXPECT_EQ(line.LostPort(), "");
    EXPECT_EQ(port.Port, "COM6");
    EXPECT_EQ(changes, 2);
}

}  // namespace
