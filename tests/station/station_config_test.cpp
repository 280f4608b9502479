// The station's configuration file: what it takes, and every kind of
// mistake named by file, line and what is wrong, before anything is read.
#include "station_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "support/temp_folder.h"

namespace {

using station::ConfigError;
using station::LineAddress;
using station::ParseConfig;
using station::StationConfig;
using ::testing::HasSubstr;

// Gives TOML text to ParseConfig under this file name, and real files in a temporary folder to
// LoadConfig. Both return either a StationConfig or a ConfigError, and the tests compare the
// settings or the error text. The name here matters to the results: it starts the error texts, and
// its folder is the one that relative site folders are resolved against. Expected errors carry
// line numbers counted in the TOML text, so adding or moving a line in a text shifts them.
const char* const kFile = "/srv/orbi3/station.toml";

// A port name this system's rule takes.
#ifdef _WIN32
#define PORT "COM1"
#else
// A macro and not a constant, because the texts below join it to their neighbours as adjacent
// string literals.
#define PORT "/dev/ttyS0"
#endif

// A path as the configuration gives it on this system.
std::string Native(const std::filesystem::path& path) { return Utf8Of(path.lexically_normal()); }

// Text that parses gives "(no error)", so a mistake that goes unnoticed shows up as a readable
// mismatch.
std::string ErrorOf(const std::string& text) {
    const auto parsed = ParseConfig(text, kFile);
    const auto* error = std::get_if<ConfigError>(&parsed);
    return error == nullptr ? "(no error)" : error->text;
}

TEST(StationConfig, TakesTheSitesWithTheirSettingsAndDefaults) {
    const auto parsed = ParseConfig(R"(retries = 2
retry_pause = "30s"
quiet_allowance = "2d"

[[site]]
name = "Котельная 3"
line = "tcp://192.168.1.20:4001"
baud = 19200
parity = "even"
stop_bits = 1
tx_delay = 5
net_timeout = 8000
devices = "1,3-5"
folder = "kotelnaya-3"
every = "6h"
clock = "03:00"

[[site]]
name = "ЦТП 1"
line = ")" PORT R"("
devices = "7"
folder = "/var/lib/orbi3/ctp-1"
at = ["18:00", "06:00"]
)",
                                    kFile);
    // The error text is fetched just when the assertion fails, which is when the variant holds it.
    ASSERT_TRUE(std::holds_alternative<StationConfig>(parsed))
        << std::get<ConfigError>(parsed).text;
    const StationConfig& config = std::get<StationConfig>(parsed);
    EXPECT_EQ(config.retries, 2);
    EXPECT_EQ(config.retryPauseS, 30);
    // Days are turned into seconds: "2d" is 2 * 86400 = 172800.
    EXPECT_EQ(config.quietAllowanceS, 2 * 86'400);
    // The text names no journal folder, so the journal goes beside the configuration file.
    EXPECT_EQ(config.journalFolder, Native("/srv/orbi3"));
    EXPECT_EQ(config.JournalPath(), Native("/srv/orbi3/orbi3-station.journal.sqlite"));
    ASSERT_EQ(config.sites.size(), 2u);
    const station::SiteConfig& first = config.sites[0];
    EXPECT_EQ(first.name, "Котельная 3");
    // The line of the [[site]] header, counted from 1: three settings and a blank line come before
    // it.
    EXPECT_EQ(first.line, 5);
    EXPECT_EQ(first.address.kind, LineAddress::Kind::Tcp);
    EXPECT_EQ(first.address.host, "192.168.1.20");
    EXPECT_EQ(first.address.port, 4001);
    EXPECT_EQ(first.baud, 19200);
    EXPECT_EQ(first.parity, 'E');
    EXPECT_EQ(first.stopBits, 1);
    EXPECT_EQ(first.txDelayMs, 5);
    EXPECT_EQ(first.netTimeoutMs, 8000);
    // "1,3-5" is expanded, with both ends of the range included.
    EXPECT_EQ(first.devices, (std::vector<int>{1, 3, 4, 5}));
    // A relative folder is taken from the configuration file's folder, not from the current
    // directory of the process.
    EXPECT_EQ(first.folder, Native("/srv/orbi3/kotelnaya-3"));
    EXPECT_EQ(first.timetable.everyS, 6 * 3600);
    // Times of day are kept as minutes after midnight, so "03:00" is 180.
    EXPECT_EQ(first.clockMinute, 3 * 60);
    const station::SiteConfig& second = config.sites[1];
    EXPECT_EQ(second.address.kind, LineAddress::Kind::Serial);
    // The defaults for a site that gives no line settings: 9600 baud, no parity, 2 stop bits.
    EXPECT_EQ(second.baud, 9600);
    EXPECT_EQ(second.parity, 'N');
    EXPECT_EQ(second.stopBits, 2);
    // The file lists 18:00 before 06:00, and the parsed times are in ascending order: 360, then
    // 1080.
    EXPECT_EQ(second.timetable.atMinutes, (std::vector<int>{6 * 60, 18 * 60}));
    // From 06:00 to 18:00 is 12 hours, and so is the way past midnight back to 06:00.
    EXPECT_EQ(second.timetable.IntervalS(), 12 * 3600);
    EXPECT_FALSE(second.clockMinute);
}

// One line address and what it parses to. With `parses` false, the fields after it are not
// compared.
struct LineCase {
    const char* text;
    bool parses;
    LineAddress::Kind kind;
    const char* host;
    int port;
};

class StationLineAddress : public ::testing::TestWithParam<LineCase> {};

TEST_P(StationLineAddress, ParsesWhatALineMayBe) {
    const LineCase& c = GetParam();
    const std::optional<LineAddress> address = station::ParseLineAddress(c.text);
    // Must stop the test on a mismatch: the checks below dereference the optional, and the return
    // after this line leaves just the rows that have a value.
    ASSERT_EQ(address.has_value(), c.parses) << c.text;
    if (!c.parses) return;
    EXPECT_EQ(address->kind, c.kind);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
}

constexpr LineAddress::Kind kSerial = LineAddress::Kind::Serial;
constexpr LineAddress::Kind kTcp = LineAddress::Kind::Tcp;
constexpr LineAddress::Kind kRfc = LineAddress::Kind::Rfc2217;

const LineCase kLineCases[] = {
    {PORT, true, kSerial, "", 0},
    {"tcp://192.168.1.20:4001", true, kTcp, "192.168.1.20", 4001},
    {"rfc2217://converter.local:2217", true, kRfc, "converter.local", 2217},
    {"tcp://[::1]:4001", true, kTcp, "::1", 4001},
    {"tcp://host:65535", true, kTcp, "host", 65535},
    {"tcp://", false, kTcp, "", 0},
    {"tcp://host", false, kTcp, "", 0},
    {"tcp://host:0", false, kTcp, "", 0},
    {"tcp://host:99999", false, kTcp, "", 0},
    {"tcp://ho st:4001", false, kTcp, "", 0},
    {"tcp://:4001", false, kTcp, "", 0},
    {"tcp://::1:4001", false, kTcp, "", 0},
    {"udp://host:4001", false, kTcp, "", 0},
    {"ttyUSB0", false, kSerial, "", 0},
    {"/dev/../etc/passwd", false, kSerial, "", 0},
};

// These cases have no names and are numbered by position, so a row put in the middle renumbers the
// ones after it.
INSTANTIATE_TEST_SUITE_P(Lines, StationLineAddress, ::testing::ValuesIn(kLineCases));

// A configuration text with one mistake and the start of the error expected for it. The name must
// be unique and hold just letters and digits.
struct MistakeCase {
    const char* name;
    const char* text;
    const char* message;  // after "FILE, строка "
};

// A good site to spoil one key at a time.
#define SITE_HEAD "[[site]]\nname = \"A\"\n"

const MistakeCase kMistakes[] = {
    {"NotToml", "retries = = 3\n", "1: файл не читается как TOML ("},
    {"UnknownStationKey", "retrys = 3\n" SITE_HEAD, "1: неизвестный ключ «retrys»"},
    {"UnknownSiteKey",
     SITE_HEAD "line = \"" PORT "\"\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\nspeed = 1\n",
     "7: неизвестный ключ «speed» в [[site]]"},
    {"RetriesNotANumber", "retries = \"3\"\n" SITE_HEAD, "1: «retries» должен быть целым числом"},
    {"RetryPauseBad", "retry_pause = \"5 min\"\n" SITE_HEAD,
     "1: «retry_pause» должен быть промежутком вида \"30s\", \"15m\", \"6h\" или \"1d\", а не "
     "\"5 min\""},
    {"NoSites", "retries = 1\n", "1: нет ни одной площадки [[site]]"},
    {"ServerWithAPassword", "server = \"host=db password=secret\"\n" SITE_HEAD,
     "1: пароль в «server» не хранится: укажите его в файле паролей libpq"},
    {"SiteServerEmpty",
     SITE_HEAD "line = \"" PORT
               "\"\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\nserver = \"\"\n",
     "7: «server» не может быть пустым"},
    {"SiteNotATable", "site = 3\n", "1: площадки записываются таблицами [[site]]"},
    {"NoLine", SITE_HEAD "devices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\n",
     "1: у площадки нет ключа «line»"},
    {"LineNotAString", SITE_HEAD "line = 5\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\n",
     "3: «line» должен быть строкой в кавычках"},
    {"LineDoesNotParse",
     SITE_HEAD "line = \"tcp://host\"\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\n",
     "3: линия \"tcp://host\" не годится: нужен "},
    {"DevicesDoNotParse",
     SITE_HEAD "line = \"" PORT "\"\ndevices = \"1,40\"\nfolder = \"a\"\nevery = \"1h\"\n",
     "4: «devices» должен быть номерами от 1 до 31 или диапазонами вида 5-7 через запятую, "
     "каждый номер один раз, а не \"1,40\""},
    {"DevicesAsNumber",
     SITE_HEAD "line = \"" PORT "\"\ndevices = 1\nfolder = \"a\"\nevery = \"1h\"\n",
     "4: «devices» должен быть строкой в кавычках"},
    {"BaudNotARate",
     SITE_HEAD "line = \"" PORT
               "\"\nbaud = 1000\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\n",
     "4: «baud» должен быть одной из скоростей "},
    {"ParityBad",
     SITE_HEAD "line = \"" PORT
               "\"\nparity = \"N\"\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\n",
     "4: «parity» должен быть \"none\", \"odd\" или \"even\", а не \"N\""},
    {"StopBitsBad",
     SITE_HEAD "line = \"" PORT
               "\"\nstop_bits = 3\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\n",
     "4: «stop_bits» должен быть от 1 до 2"},
    {"BothEveryAndAt",
     SITE_HEAD "line = \"" PORT
               "\"\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\nat = [\"06:00\"]\n",
     "1: у площадки должен быть ровно один из ключей «every» и «at»"},
    {"NeitherEveryNorAt", SITE_HEAD "line = \"" PORT "\"\ndevices = \"1\"\nfolder = \"a\"\n",
     "1: у площадки должен быть ровно один из ключей «every» и «at»"},
    {"EveryBad", SITE_HEAD "line = \"" PORT "\"\ndevices = \"1\"\nfolder = \"a\"\nevery = \"0s\"\n",
     "6: «every» должен быть промежутком вида"},
    {"AtTimeBad",
     SITE_HEAD "line = \"" PORT
               "\"\ndevices = \"1\"\nfolder = \"a\"\nat = [\"06:00\", \"24:00\"]\n",
     "6: «at» должен быть временем вида \"06:00\", а не \"24:00\""},
    {"AtNotAList",
     SITE_HEAD "line = \"" PORT "\"\ndevices = \"1\"\nfolder = \"a\"\nat = \"06:00\"\n",
     "6: «at» должен быть списком времен вида [\"06:00\", \"18:00\"]"},
    {"ClockBad",
     SITE_HEAD "line = \"" PORT
               "\"\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\nclock = \"3:00\"\n",
     "7: «clock» должен быть временем вида \"06:00\", а не \"3:00\""},
    {"TwoSitesOneFolder",
     SITE_HEAD "line = \"" PORT "\"\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\n"
               "[[site]]\nname = \"B\"\nline = \"" PORT "\"\ndevices = \"1\"\n"
               "folder = \"./a/\"\nevery = \"1h\"\n",
     "7: папка "},
    {"TwoSitesOneName",
     SITE_HEAD "line = \"" PORT "\"\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\n"
               "[[site]]\nname = \"A\"\nline = \"" PORT "\"\ndevices = \"1\"\n"
               "folder = \"b\"\nevery = \"1h\"\n",
     "7: имя площадки \"A\" уже есть в строке 1"},
};

class StationConfigMistake : public ::testing::TestWithParam<MistakeCase> {};

TEST_P(StationConfigMistake, IsNamedByFileLineAndWhatIsWrong) {
    // Compares just the beginning, because some rows stop where the text goes on with details,
    // such as the TOML parser's own message or a path that differs between systems.
    EXPECT_THAT(ErrorOf(GetParam().text),
                ::testing::StartsWith(std::string(kFile) + ", строка " + GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Mistakes, StationConfigMistake, ::testing::ValuesIn(kMistakes),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks the whole message, which the table row for a shared folder cuts off after its first word.
// One folder is relative and the other absolute, and they meet once "a" is resolved against
// /srv/orbi3. Different devices do not make sharing allowed.
TEST(StationConfig, TwoSitesWithOneFolderAreNamedWithIt) {
    EXPECT_EQ(
        ErrorOf(SITE_HEAD "line = \"" PORT "\"\ndevices = \"1\"\nfolder = \"a\"\nevery = \"1h\"\n"
                          "[[site]]\nname = \"B\"\nline = \"" PORT "\"\ndevices = \"2\"\n"
                          "folder = \"/srv/orbi3/a\"\nevery = \"1h\"\n"),
        std::string(kFile) + ", строка 7: папка " + Native("/srv/orbi3/a") +
            " уже занята площадкой в строке 1");
}

TEST(StationConfig, AFolderThatCannotBeMadeStopsBeforeReading) {
    TempFolder temp("station-config");
    // A regular file where the site's folder needs a parent directory, so creating "plain-file/a"
    // has to fail. The stream is a temporary and closes at once.
    std::ofstream(temp.PathOf("plain-file")) << "x";
    const std::string config = Utf8Of(temp.PathOf("station.toml"));
    std::ofstream(temp.PathOf("station.toml")) << "[[site]]\nname = \"A\"\nline = \"" PORT
                                                  "\"\ndevices = \"1\"\n"
                                                  "folder = \"plain-file/a\"\nevery = \"1h\"\n";
    const auto loaded = station::LoadConfig(config);
    ASSERT_TRUE(std::holds_alternative<ConfigError>(loaded));
    // The line is that of the [[site]] header, 1, and not that of the "folder" key, 5. The path is
    // shown resolved against the folder of the configuration file, although the file gives it as
    // relative.
    EXPECT_EQ(std::get<ConfigError>(loaded).text, config + ", строка 1: папку " +
                                                      Native(temp.PathOf("plain-file") / "a") +
                                                      " не удается создать");
}

TEST(StationConfig, AMissingFileIsNamed) {
    TempFolder temp("station-config");
    // The name is outside ASCII, so the test also shows that such a path comes back unchanged in
    // the message.
    const std::string config = Utf8Of(temp.PathOf("нет.toml"));
    const auto loaded = station::LoadConfig(config);
    ASSERT_TRUE(std::holds_alternative<ConfigError>(loaded));
    // No line number here, unlike the other errors, since there is no text to point into.
    EXPECT_EQ(std::get<ConfigError>(loaded).text, config + ": файл настроек не удается открыть");
}

}  // namespace
