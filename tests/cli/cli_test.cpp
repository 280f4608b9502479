// orbi3-cli as scripts use it: the built program is started with real files
// in a temporary folder; `read` talks to the device simulator, served from
// this process on a pseudo-terminal. Outcomes are asserted, not durations.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include "cli_process.h"
#include "platform/baud_rates.h"
#include "serial/comport.h"
#include "sim/simulator.h"
#include "support/damaged_archive_files.h"
#include "support/pty_line.h"
#include "support/sim_replies.h"

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// An archive file is 1024 slots of 8 bytes, which makes the 8192 bytes of the ring, followed by a
// 4-byte offset of the next slot to write: 8192 + 4 = 8196. Both constants must change together,
// since the offset is read and written at kRingSize.
constexpr int kFileSize = 8196;
constexpr int kRingSize = 8192;

// Asks only whether the name resolves. access() follows links, so a link whose target is gone
// counts as absent.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// What `create` must leave behind. The offset bytes are 0xFF as well, so NextWriteOffset reads -1
// from such a file, while a finished read leaves 0; that is how the tests tell an empty archive
// from a filled one.
Bytes NeverFilled() { return Bytes(kFileSize, 0xFF); }

// Takes the four bytes after the ring as a little-endian signed number. at() throws when the file
// is too short, so a test that may get a file of another size checks the size first.
std::int32_t NextWriteOffset(const Bytes& file) {
    std::uint32_t value = 0;
    // Runs from the highest byte down, so each step shifts what is already there. The bytes 18 00
    // 00 00 give 0x18 = 24, which is slot 3; FF FF FF FF gives -1 after the cast.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | file.at(static_cast<std::size_t>(kRingSize + i));
    return static_cast<std::int32_t>(value);
}

// The inverse of NextWriteOffset. The file comes in by value, so the caller's bytes stay as they
// were and the changed copy is returned.
Bytes WithNextWriteOffset(Bytes file, std::int32_t offset) {
    const auto value = static_cast<std::uint32_t>(offset);
    for (int i = 0; i < 4; ++i) {
        // The lowest byte goes first: offset 24 is stored as 18 00 00 00. The shift is done on the
        // unsigned value, so a negative offset would be split into its bytes as well.
        file.at(static_cast<std::size_t>(kRingSize + i)) =
            static_cast<std::uint8_t>(value >> (8 * i));
    }
    return file;
}

// A pseudo-terminal for the program's standard input or error: the program
// opens the terminal side by name; this side types into it and collects
// what the program writes, on a thread of its own so that the program never
// blocks on a full terminal.
class Terminal {
  public:
    Terminal() {
        // Without a line nothing is opened and no thread is started: slave_ stays -1, Ready()
        // answers false and the destructor has nothing to join or close.
        if (line_.Path().empty()) return;
        master_ = line_.Master();
        path_ = line_.Path();
        // Held open here too, so that the line lives before and after the
        // program has it open.
        slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        // Started last, when master_ is set. The members declared below reader_ exist by now too,
        // because they are initialised before the constructor's body runs, so Collect may use the
        // mutex and the output at once.
        reader_ = std::thread([this] { Collect(); });
    }
    ~Terminal() {
        // The order matters: the flag lets Collect leave its loop within one poll of 20 ms, the
        // join makes sure nobody reads master_ any longer, and only then are the descriptors given
        // up, slave_ here and line_ when the members are destroyed.
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (slave_ >= 0) ::close(slave_);
    }
    // The reader thread works on this very object through `this`, so a copy would have no thread
    // of its own and would close the same slave_ twice.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // To be asserted before Type or a run: when the line could not be made, master_ or path_ may
    // be unusable.
    bool Ready() const { return slave_ >= 0; }
    QString Path() const { return QString::fromStdString(path_); }

    void Type(const std::string& text) {
        // A short write counts as a failure too. ASSERT leaves only this function, so the calling
        // test goes on with the failure recorded.
        ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // Waits (as a hang guard only) until the output holds `text`.
    std::string WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            {
                // Held just for the search and released before the sleep, so that Collect can
                // append between two looks.
                std::lock_guard lock(mutex_);
                if (output_.find(text) != std::string::npos) return output_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Time is up: what has come so far is returned rather than an error, so the caller's own
        // expectation fails and prints the text that did arrive.
        std::lock_guard lock(mutex_);
        return output_;
    }

  private:
    void Collect() {
        while (!stop_) {
            // A wait of 20 ms instead of an endless one, since stop_ is looked at only between two
            // polls. A timeout and an interrupted poll both just start the next round.
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) continue;
            // Taken after the read, so a WaitFor in the test's thread is held up only for the
            // append and not for the time the terminal is quiet.
            std::lock_guard lock(mutex_);
            output_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Declared first and therefore destroyed last, after the destructor has joined the thread that
    // reads its master side.
    PtyLine line_;
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    // Atomic because the destructor sets it in the test's thread while Collect reads it in its
    // own, without the mutex.
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::string output_;
};

// The terminals are borrowed: they must outlive the process that is started with them. A null
// member means a pipe, so `{}` is a run as a script would make it, with no terminal on either
// stream.
struct Streams {
    Terminal* input = nullptr;  // standard input on a terminal instead of an empty pipe
    Terminal* error = nullptr;  // standard error on a terminal instead of a pipe
};

// Starts the program and returns while it runs, for tests that act on it meanwhile; they end with
// FinishCli. RunCli does both steps for the others.
void StartCli(QProcess& process, const QStringList& args, Streams streams = {}) {
    process.setProgram(QStringLiteral(ORBI3_CLI_PATH));
    process.setArguments(args);
    if (streams.input) process.setStandardInputFile(streams.input->Path());
    // Append is given because Qt's default for this call is to truncate the file, which has no
    // meaning for a terminal.
    if (streams.error) process.setStandardErrorFile(streams.error->Path(), QIODevice::Append);
    process.start();
    // The failure is recorded without ending the test, because a helper cannot leave its caller;
    // the caller still goes on to FinishCli.
    if (!process.waitForStarted(kHangGuardMs)) {
        ADD_FAILURE() << "orbi3-cli did not start";
        return;
    }
    // Closing the pipe gives the program end of input at once. Left open, a program that reads an
    // answer from standard input would wait for one that nobody sends. With a terminal there is no
    // pipe to close.
    if (!streams.input) process.closeWriteChannel();
}

// One complete run. The exit codes the tests expect of it are 0 for success, 1 for a port or
// device that failed, 2 for a bad command line, 3 for a file that cannot be used and 4 for a
// question that was not answered with yes.
CliResult RunCli(const QStringList& args, Streams streams = {}) {
    QProcess process;
    StartCli(process, args, streams);
    return FinishCli(process);
}

class CliTest : public ::testing::Test {
  protected:
    // A fatal failure here makes the test framework skip the body of a plain CliTest, so nothing
    // is written to a path without a folder.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string Path(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }

    // Each test gets a folder of its own, which is removed with its contents when the fixture is
    // destroyed. This keeps tests that all use arch.dat apart.
    QTemporaryDir dir_;
};

// ---------------------------------------------------------------- create

struct CreateName {
    // `given` goes on the command line and `made` is the file that must appear: a name without an
    // extension gets .dat, so "new" makes new.dat.
    const char* given;
    const char* made;
};

// The test framework finds this by the argument's type and uses it in messages; without it a
// parameter would be printed as its raw bytes. The other PrintTo functions do the same for their
// types.
void PrintTo(const CreateName& name, std::ostream* os) { *os << name.given; }

class CliCreateNameTest : public CliTest, public ::testing::WithParamInterface<CreateName> {};

TEST_P(CliCreateNameTest, CreatesANeverFilledFileAndConfirmsIt) {
    const CliResult r = RunCli(Args({"create", Path(GetParam().given)}));
    const std::string made = Path(GetParam().made);

    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Compares size and contents in one go, so both a short file and a stray byte fail.
    EXPECT_EQ(ReadBytes(made), NeverFilled());
    EXPECT_THAT(r.out, HasSubstr("Подтверждение: Создан файл архива " + made + "\n"));
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Names, CliCreateNameTest,
                         ::testing::Values(CreateName{"new.dat", "new.dat"},
                                           CreateName{"new", "new.dat"}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // file name with its dot cannot serve as the name.
                             return std::string(info.param.given) == "new" ? "NoExtension"
                                                                           : "DatExtension";
                         });

TEST_F(CliTest, CreateLeavesAnExistingFileAloneWhenStdinIsNoTerminal) {
    const std::string file = Path("old.dat");
    // Neither the size nor the contents of an archive: whether the program emptied, resized or
    // rewrote the file, the comparison below would show it.
    const Bytes old(100, 0x5A);
    WriteBytes(file, old);

    const CliResult r = RunCli(Args({"create", file}));

    // The empty pipe holds no answer, and that counts as a refusal: the question is still printed,
    // on standard error, and the file keeps its bytes.
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_THAT(r.err, HasSubstr("Создание файла: Файл с таким именем существует.\nСоздать его "
                                 "заново?"));
    EXPECT_THAT(r.out, Not(HasSubstr("Создан файл архива")));
}

TEST_F(CliTest, CreateWithForceRecreatesAnExistingFileOfAnySize) {
    const std::string file = Path("old.dat");
    // Longer than an archive, so an overwrite in place that did not cut the file would leave 9000
    // bytes and fail the comparison with 8196.
    WriteBytes(file, Bytes(9000, 0x00));

    const CliResult r = RunCli(Args({"create", "--force", file}));

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(file), NeverFilled());
    EXPECT_THAT(r.out, HasSubstr("Подтверждение: Создан файл архива " + file));
    EXPECT_THAT(r.err, Not(HasSubstr("Создать его заново?")));
}

// `typed` is sent byte for byte, so it includes the newline that ends a line on a terminal. The
// last case sends 0x04 alone, which is Ctrl-D, the end of input for a terminal that works by
// lines.
struct TerminalAnswer {
    const char* name;
    const char* typed;
    bool yes;
};

void PrintTo(const TerminalAnswer& answer, std::ostream* os) { *os << answer.name; }

class CliCreateAnswerTest : public CliTest, public ::testing::WithParamInterface<TerminalAnswer> {};

TEST_P(CliCreateAnswerTest, AsksOnTheTerminalBeforeRecreating) {
    const std::string file = Path("old.dat");
    // Of the right size but all zeros, so a kept file and a recreated one cannot be mistaken for
    // each other.
    const Bytes old(kFileSize, 0x00);
    WriteBytes(file, old);
    Terminal terminal;
    ASSERT_TRUE(terminal.Ready());
    // Typed ahead: the terminal keeps it until the program reads.
    terminal.Type(GetParam().typed);

    const CliResult r = RunCli(Args({"create", file}), {.input = &terminal});

    // The question must appear for both answers, and on standard error, which is a pipe here; only
    // standard input is the terminal.
    EXPECT_THAT(r.err, HasSubstr("Файл с таким именем существует.\nСоздать его заново?"));
    if (GetParam().yes) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadBytes(file), NeverFilled());
    } else {
        EXPECT_EQ(r.exitCode, 4) << r.err;
        EXPECT_EQ(ReadBytes(file), old);
    }
}

// The accepted words differ in case and in blanks around them, so neither counts. A word that
// merely begins with an accepted one is refused: "дада" starts with "да" and is still a no, as are
// an empty line and the end of input.
INSTANTIATE_TEST_SUITE_P(
    Answers, CliCreateAnswerTest,
    ::testing::Values(TerminalAnswer{"Da", "да\n", true}, TerminalAnswer{"DaUpper", "ДА\n", true},
                      TerminalAnswer{"D", "Д\n", true}, TerminalAnswer{"Y", "y\n", true},
                      TerminalAnswer{"Yes", " Yes \n", true}, TerminalAnswer{"Net", "нет\n", false},
                      TerminalAnswer{"Empty", "\n", false}, TerminalAnswer{"Dada", "дада\n", false},
                      TerminalAnswer{"EndOfInput", "\x04", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, CreateRefusesAnotherExtension) {
    // The second name differs from the right extension only in case, which is enough to be
    // refused.
    for (const char* name : {"arch.txt", "arch.DAT"}) {
        SCOPED_TRACE(name);
        const CliResult r = RunCli(Args({"create", Path(name)}));

        EXPECT_EQ(r.exitCode, 3);
        EXPECT_THAT(r.err, HasSubstr("задание имени файла: Неверно задано имя файла"));
        EXPECT_FALSE(Exists(Path(name)));
        // Guards against a refusal that still made a file under the name in small letters.
        EXPECT_FALSE(Exists(Path("arch.dat")));
    }
}

TEST_F(CliTest, CreateInAMissingFolderFails) {
    const std::string file = Path("missing/arch.dat");
    // --force answers the question about an existing file; it does not make folders that are
    // missing.
    const CliResult r = RunCli(Args({"create", "--force", file}));

    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.err, HasSubstr("Создание файла: Файл архива не удается создать"));
    EXPECT_FALSE(Exists(file));
}

// ---------------------------------------------------------------- read

class CliReadTest : public CliTest {
  protected:
    // The order is needed: the device is put on the bus before the line is served, and the port
    // has a name to ask for only once the line is started.
    void SetUp() override {
        CliTest::SetUp();
        // A borrowed pointer to the device that the bus keeps, used by the tests to set faults and
        // to see what was asked. Its address is 1, the one a read asks for without --device.
        device_ = &simulator_.GetBus().AddDevice(1, archive_);
        ASSERT_NO_THROW(simulator_.StartPty());
        port_ = simulator_.PortPath();
    }

    // Fast line and a short pause, since waiting is not the point here.
    QStringList ReadArgs(const std::string& file, std::initializer_list<std::string> extra = {}) {
        // The extras come after these defaults, and the program takes the last of a repeated
        // option. That is how a test that adds its own --port replaces the one given here.
        QStringList args = Args({"read", "--port", port_, "--baud", "115200", "--tx-delay", "1"});
        args << Args(extra);
        args << QString::fromStdString(file);
        return args;
    }

    // Waits (as a hang guard only) until the device was asked for `block`.
    bool WaitForRequestOf(int block) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // A copy is taken in every round, so the search works on one fixed list while the
            // simulator goes on noting requests.
            const std::vector<int> asked = device_->RequestedBlocks();
            if (std::find(asked.begin(), asked.end(), block) != asked.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A second line with a device of its own, for a second program that
    // reads at the same time or after one that was killed.
    sim::Device& StartOtherLine(const sim::Archive& archive) {
        // A second call destroys the line made by the first, so a device reference returned
        // earlier must no longer be used. Assigning to other_ also keeps the new line alive until
        // the fixture ends.
        other_ = std::make_unique<sim::Simulator>(
            sim::LineSettings{.baud = 115200, .parity = 'N', .stopBits = 2});
        sim::Device& device = other_->GetBus().AddDevice(1, archive);
        other_->StartPty();
        return device;
    }
    QStringList OtherLineReadArgs(const std::string& file) {
        // Needs StartOtherLine first: other_ is null until then, and the port's name comes from
        // it. The line settings match those of ReadArgs.
        return Args(
            {"read", "--port", other_->PortPath(), "--baud", "115200", "--tx-delay", "1", file});
    }

    // Compared with what a read stores. Tests that need an archive which cannot be taken for this
    // one generate it with another number, such as 2, 8 or 9.
    const sim::Archive archive_ = sim::GenerateArchive(7);
    sim::Simulator simulator_{sim::LineSettings{.baud = 115200, .parity = 'N', .stopBits = 2}};
    sim::Device* device_ = nullptr;
    std::string port_;
    std::unique_ptr<sim::Simulator> other_;
};

// The file holds `archive` as a complete read into a never-filled file
// leaves it.
void ExpectWholeArchive(const std::string& file, const sim::Archive& archive) {
    const Bytes stored = ReadBytes(file);
    // Must hold before the offset is read, as that lies behind the ring. ASSERT leaves this helper
    // only; the test that called it continues.
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(kFileSize));
    // 1024 records of 8 bytes fill the ring exactly, so the offset has come round from 8192 to 0.
    // A failed first block leaves 0 too, which is why the records are compared as well.
    EXPECT_EQ(NextWriteOffset(stored), 0);
    const sim::Archive read = sim::ArchiveFromFile(file);
    // Position 0 is the newest record. 15 and 16 stand on both sides of the border between the
    // first two blocks of 16 records, and 1019 is the last one kept before the four end markers at
    // 1020 to 1023.
    for (int position : {0, 1, 15, 16, 517, 1019}) {
        SCOPED_TRACE(position);
        EXPECT_TRUE(
            std::ranges::equal(sim::RecordAt(read, position), sim::RecordAt(archive, position)));
    }
}

// The hidden copies a write-back makes beside the file.
std::vector<std::string> CopiesBeside(const std::string& file) {
    const std::filesystem::path path(file);
    // For arch.dat this looks for names such as ".arch.dat.<something>.tmp". The leading dot and
    // the one after the name keep the archive itself and the copies of other files out.
    const std::string start = "." + path.filename().string() + ".";
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(start) && name.ends_with(".tmp")) copies.push_back(name);
    }
    return copies;
}

TEST_F(CliReadTest, ReadsTheWholeArchiveIntoANeverFilledFile) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());

    const CliResult r = RunCli(ReadArgs(file));

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Закончено чтение архива"));
    const Bytes stored = ReadBytes(file);
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(kFileSize));
    EXPECT_EQ(NextWriteOffset(stored), 0);
    // Newest first, as the device sent them; the four oldest carry the end
    // markers in their first byte.
    const sim::Archive read = sim::ArchiveFromFile(file);
    for (int position : {0, 1, 15, 16, 517, 1019}) {
        SCOPED_TRACE(position);
        EXPECT_TRUE(
            std::ranges::equal(sim::RecordAt(read, position), sim::RecordAt(archive_, position)));
    }
    // The end markers cover one byte of each of the four oldest records. For 1020 to 1023 byte 0
    // must be 0xFF while bytes 1 to 7 are still those the device sent.
    for (int position = 1020; position < 1024; ++position) {
        SCOPED_TRACE(position);
        const auto record = sim::RecordAt(read, position);
        EXPECT_EQ(record[0], 0xFF);
        EXPECT_TRUE(std::equal(record.begin() + 1, record.end(),
                               sim::RecordAt(archive_, position).begin() + 1));
    }
    // 1024 records in blocks of 16 make 64 requests, so nothing was asked twice and no extra
    // request was made first.
    EXPECT_EQ(device_->RequestedBlocks().size(), 64u);
}

TEST_F(CliReadTest, ReadingAgainAsksForOneBlockAndChangesNothing) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());
    ASSERT_EQ(RunCli(ReadArgs(file)).exitCode, 0);
    const Bytes first = ReadBytes(file);
    // Forgets the 64 requests of the first read, so that what is counted below belongs to the
    // second one alone.
    device_->ResetCounters();

    const CliResult r = RunCli(ReadArgs(file));

    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Block 1 holds the newest records. When these are already in the file there is nothing to
    // fetch, and the read ends there with success.
    EXPECT_EQ(device_->RequestedBlocks(), std::vector<int>{1});
    EXPECT_EQ(ReadBytes(file), first);
    EXPECT_THAT(r.out, HasSubstr("Закончено чтение архива"));
}

TEST_F(CliReadTest, ASilentDeviceFailsTheReadAndTheFileIsWrittenBack) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());

    // No device 7 on this bus.
    const CliResult r = RunCli(ReadArgs(file, {"--device", "7"}));

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err,
                HasSubstr("Предупреждение: устройство 7 " + port_ + " не отвечает на запрос"));
    EXPECT_THAT(r.out, HasSubstr("Закончено чтение архива"));
    // The first block failed: the file is filled from now on, with no record.
    const Bytes stored = ReadBytes(file);
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(kFileSize));
    EXPECT_EQ(NextWriteOffset(stored), 0);
    // Only the offset has changed, from -1 to 0; the 8192 bytes of the ring are as empty as
    // before.
    EXPECT_TRUE(std::all_of(stored.begin(), stored.begin() + kRingSize,
                            [](std::uint8_t b) { return b == 0xFF; }));
    // The device at address 1 shares the line but was not the one spoken to, so it counts no
    // request for itself.
    EXPECT_EQ(device_->ValidRequests(), 0);
}

// Why the port of a read does not open, as the command line tells it: the
// port's name and the reason, once, instead of the window's box and its
// nameless follow-up.
enum class PortTrouble {
    Missing,
    HeldByAReader,
    LockedByAnotherProgram,
    NoPermission,
    NotADevice,
    WindowsName
};

// `reason` is the text expected after the port's name. The port itself cannot be listed here,
// because two of the names exist only once a test has made its line and one lies in the test's
// folder.
struct UnopenablePort {
    const char* name;
    PortTrouble trouble;
    const char* reason;
};

void PrintTo(const UnopenablePort& port, std::ostream* os) { *os << port.name; }

class CliPortTest : public CliReadTest, public ::testing::WithParamInterface<UnopenablePort> {
  protected:
    ~CliPortTest() override {
        // Closing the descriptor is what releases the lock, so it is kept until the program has
        // run and the test is over.
        if (locked_ >= 0) ::close(locked_);
    }

    // Makes the trouble real and returns the port to ask for.
    std::string Prepare(PortTrouble trouble) {
        switch (trouble) {
            case PortTrouble::Missing:
                return "/dev/orbi3-no-such-port";
            case PortTrouble::HeldByAReader:
                // Another reader has the device open, as the program opens it.
                holder_.Port = port_;
                // The port stays open for as long as the fixture lives, which covers the program's
                // run. The expected reason is the same error 16 as for a locked device, though the
                // way to it differs.
                holder_.Open();
                return port_;
            case PortTrouble::LockedByAnotherProgram:
                // Another program that locks the device it serves (the
                // simulator on a serial port does).
                locked_ = ::open(port_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                // The lock belongs to the open descriptor in locked_, not to this call, so it
                // holds while the program tries. LOCK_NB makes a lock that cannot be had fail the
                // test instead of stopping it.
                EXPECT_EQ(::flock(locked_, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
                return port_;
            case PortTrouble::NoPermission: {
                // A line of its own, so that taking away the permissions does not touch the
                // simulator's port. Opening it then fails with error 13, permission denied.
                const std::string name = unreadable_.Path();
                EXPECT_FALSE(name.empty());
                EXPECT_EQ(::chmod(name.c_str(), 0), 0) << std::strerror(errno);
                return name;
            }
            case PortTrouble::NotADevice:
                // The archive the test has just written: it exists and can be opened, and is
                // refused only for not being a device name.
                return Path("arch.dat");
            case PortTrouble::WindowsName:
                // The name a Windows user knows the adapter by.
                return "COM5";
        }
        // Reached by no enumerator, since each case above returns; it gives the function a value
        // on every path.
        return {};
    }

    TComPort holder_;
    int locked_ = -1;
    PtyLine unreadable_;
};

TEST_P(CliPortTest, NamesThePortAndWhyItDoesNotOpen) {
    // The superuser is not held back by file permissions, so the port with mode 0 would open and
    // the case would test nothing.
    if (GetParam().trouble == PortTrouble::NoPermission && ::geteuid() == 0) {
        GTEST_SKIP() << "root opens a port whatever its permissions";
    }
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());
    const std::string port = Prepare(GetParam().trouble);

    // This --port follows the one ReadArgs puts in, and the later one counts.
    const CliResult r = RunCli(ReadArgs(file, {"--port", port}));

    EXPECT_EQ(r.exitCode, 1);
    // The whole of standard error is compared, so a second message after the first would fail
    // here. The two expectations below name the texts that must not return.
    EXPECT_EQ(r.err, "Ошибка: Открытие порта " + port + ": " + GetParam().reason + "\n");
    EXPECT_THAT(r.err, Not(HasSubstr("COM-порт отключен")));
    EXPECT_THAT(r.err, Not(HasSubstr("невозможно открыть последовательный порт")));
    EXPECT_THAT(r.out, Not(HasSubstr("Закончено чтение архива")));
    // A port that does not open leaves the file as it was, byte for byte. That differs from a
    // device that stays silent, where the file is written back with its offset set to 0.
    EXPECT_EQ(ReadBytes(file), NeverFilled());
    EXPECT_EQ(device_->ValidRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, CliPortTest,
    ::testing::Values(UnopenablePort{"Missing", PortTrouble::Missing, "порт не найден (ошибка 2)"},
                      UnopenablePort{"HeldByAReader", PortTrouble::HeldByAReader,
                                     "порт занят другой программой (ошибка 16)"},
                      UnopenablePort{"LockedByAnotherProgram", PortTrouble::LockedByAnotherProgram,
                                     "порт занят другой программой (ошибка 16)"},
                      UnopenablePort{"NoPermission", PortTrouble::NoPermission,
                                     "нет прав доступа к порту (ошибка 13)"},
                      UnopenablePort{"NotADevice", PortTrouble::NotADevice,
                                     "это не имя устройства в /dev; порты этого компьютера "
                                     "перечисляет orbi3-cli ports"},
                      UnopenablePort{"WindowsName", PortTrouble::WindowsName,
                                     "это не имя устройства в /dev; порты этого компьютера "
                                     "перечисляет orbi3-cli ports"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliReadTest, ALineThatGoesAwayKeepsTheBlocksRead) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());
    // Block 3 goes unanswered, so the program is still reading when the
    // line disappears.
    device_->SetBlockFault(3, sim::Fault::Silence());

    QProcess process;
    StartCli(process, ReadArgs(file));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Three requests mean that blocks 1 and 2 were answered and that block 3 has been asked for.
    // The time limit only keeps a broken program from hanging the test.
    while (device_->RequestedBlocks().size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(device_->RequestedBlocks().size(), 3u);
    // Takes the line away under the running program, which is waiting for block 3. FinishCli then
    // collects how it ended.
    simulator_.Stop();
    const CliResult r = FinishCli(process);

    EXPECT_EQ(r.exitCode, 1);
    // The serial port's own message, which names the port.
    EXPECT_THAT(r.err, HasSubstr(port_));
    EXPECT_THAT(r.out, Not(HasSubstr("Закончено чтение архива")));
    // Blocks 1 and 2 must be there, which is 32 records: losing the line does not throw away what
    // was read before.
    EXPECT_TRUE(sim_test::HoldsBlocksBefore(file, archive_, 3));
}

// A cable pulled at block 20: the port's words on standard error, the 19
// blocks read in the file, and where the read stopped before what the file
// took.
TEST_F(CliReadTest, APulledCableAtBlock20KeepsTheNineteenBlocksReadAndSaysWhere) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());
    device_->SetBlockFault(20, sim::Fault::HangUp());

    const CliResult r = RunCli(ReadArgs(file));

    EXPECT_EQ(r.exitCode, 1);
    // Error 5 is the input/output error a terminal line gives once its other side is gone. The
    // same text is expected twice, as the message on standard error and as the cause in the
    // summary.
    const std::string lost = "Чтение из порта " + port_ + ": устройство отключено (ошибка 5)";
    EXPECT_THAT(r.err, HasSubstr(lost));
    EXPECT_TRUE(sim_test::HoldsBlocksBefore(file, archive_, 20));
    const std::vector<std::string> lines = Lines(r.out);
    // Exactly two lines, the place where the read stopped and what the file took. The usual line
    // saying that the read has finished is left out when the line is lost.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0], "Чтение архива прервано на блоке 20 из 64 (прочитано блоков: 19): " + lost);
    // 19 blocks of 16 records: 19 * 16 = 304.
    EXPECT_THAT(lines[1], StartsWith("Добавлено записей: 304, с "));
    EXPECT_THAT(lines[1], HasSubstr(", файл " + file));
}

// A failed request says where the read stopped, not only that it ended
// and what the file took.
TEST_F(CliReadTest, AFailedRequestSaysAtWhichBlockTheReadStopped) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());
    device_->SetBlockFault(7, sim::Fault::ExceptionReply(sim::kExceptionBusy));

    const CliResult r = RunCli(ReadArgs(file));

    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("Идет запись базы данных. Ждите."));
    // Unlike a lost line, a request that failed on a working port still ends with the line that
    // the read has finished. The place of the stop follows, then the count: 6 blocks of 16 records
    // are 96.
    EXPECT_THAT(Lines(r.out),
                ::testing::ElementsAre("Закончено чтение архива",
                                       "Чтение архива прервано на блоке 7 из 64 (прочитано "
                                       "блоков: 6)",
                                       StartsWith("Добавлено записей: 96, с ")));
    EXPECT_TRUE(sim_test::HoldsBlocksBefore(file, archive_, 7));
}

// The time key of a record of the simulator's archive.
std::string KeyOf(std::span<const std::uint8_t, 8> record) {
    // Bytes 2 to 6 are second, minute, hour, day and month in plain binary, printed in decimal.
    // The record 11 22 09 07 05 03 0C 77 gives "05:07:09 03.12". Five numbers of up to three
    // digits and four separators fit in 32 characters.
    char key[32];
    std::snprintf(key, sizeof key, "%02d:%02d:%02d %02d.%02d", record[4], record[3], record[2],
                  record[5], record[6]);
    return key;
}

TEST_F(CliReadTest, EachReadThatWroteTheFileEndsWithWhatItTook) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());

    const CliResult full = RunCli(ReadArgs(file));
    ASSERT_EQ(full.exitCode, 0) << full.err;
    const auto lines = Lines(full.out);
    ASSERT_GE(lines.size(), 2u);
    // The summary is the last line and this one stands just before it; whatever came earlier is
    // not fixed here.
    EXPECT_EQ(lines[lines.size() - 2], "Закончено чтение архива");
    // The 1020 records kept: the device's four oldest became end markers.
    EXPECT_EQ(lines.back(), "Добавлено записей: 1020, с " + KeyOf(sim::RecordAt(archive_, 1019)) +
                                " по 12:00:00 15.06, файл " + file);

    // Nothing new on the device: the count is 0 and the times are left out, as there is no first
    // and last record to name.
    const CliResult again = RunCli(ReadArgs(file));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Lines(again.out).back(), "Добавлено записей: 0, файл " + file);

    // A failed read still writes the file back, and says what it took.
    const CliResult failed = RunCli(ReadArgs(file, {"--device", "7"}));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(Lines(failed.out).back(), "Добавлено записей: 0, файл " + file);

    // Nothing written, nothing said.
    const CliResult noPort = RunCli(ReadArgs(file, {"--port", "/dev/orbi3-no-such-port"}));
    EXPECT_EQ(noPort.exitCode, 1);
    EXPECT_THAT(noPort.out, Not(HasSubstr("Добавлено записей")));
}

// How many times `words` stand in `text`: a box's words and the line that
// says why begin alike, and are told once.
int TimesSaid(const std::string& text, const std::string& words) {
    int times = 0;
    // The next search begins one character after the last hit, so overlapping hits count as well:
    // "aa" stands twice in "aaa". No hit at all gives 0.
    for (auto at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) {
        ++times;
    }
    return times;
}

struct BadArchiveFile {
    // Becomes part of the test's name, so it must consist of letters, digits or underscores.
    std::string name;
    std::string file;              // as given on the command line
    std::optional<Bytes> content;  // written to <file>; none: no such file
    std::string message;
};

// A missing file and each damaged file.
std::vector<BadArchiveFile> BadArchiveFiles() {
    std::vector<BadArchiveFile> files = {
        {"Missing", "none.dat", std::nullopt, "Файл архива не удается открыть"}};
    // Each case starts from a proper empty archive and applies one kind of damage to it, so the
    // damage is the only reason to refuse the file. Entries added to the table are tested with
    // both commands without a change here.
    for (const DamagedArchiveFile& damaged : kDamagedArchiveFiles) {
        files.push_back({damaged.name, std::string(damaged.name) + ".dat",
                         Damaged(NeverFilled(), damaged), "Файл архива поврежден"});
    }
    return files;
}

// A name that is no archive's, which only the read refuses: dump looks at
// any file by its content.
std::vector<BadArchiveFile> BadArchiveNames() {
    // The contents are a valid empty archive, which leaves the name as the sole reason for the
    // refusal.
    return {{"WrongExtension", "arch.bin", NeverFilled(),
             "Открытие файла архива: Неверно задано имя файла"}};
}

void PrintTo(const BadArchiveFile& bad, std::ostream* os) { *os << bad.name; }

// Both commands that open an existing archive file refuse the same files.
class CliFileErrorTest
    : public CliReadTest,
      public ::testing::WithParamInterface<std::tuple<const char*, BadArchiveFile>> {};

TEST_P(CliFileErrorTest, AFileThatCannotBeUsedExits3BeforeAnyRequest) {
    const auto& [command, bad] = GetParam();
    const std::string file = Path(bad.file);
    if (bad.content) WriteBytes(file, *bad.content);

    // `read` gets the working port, so a failure can only come from the file; `dump` needs no
    // port.
    const CliResult r =
        std::string(command) == "read" ? RunCli(ReadArgs(file)) : RunCli(Args({command, file}));

    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.out + r.err, HasSubstr(bad.message));
    // Both streams are counted together, so the same words on standard output and again on
    // standard error would make 2 and fail.
    EXPECT_EQ(TimesSaid(r.out + r.err, bad.message), 1) << r.out + r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("Закончено чтение архива")));
    // The file is judged before the line is used, so the device has not been asked for a single
    // block.
    EXPECT_EQ(device_->ValidRequests(), 0);
    if (bad.content) {
        // A damaged file is refused without being repaired or emptied.
        EXPECT_EQ(ReadBytes(file), *bad.content);
    }
}

// Every kind of bad file is run with both commands, which gives names such as read_Missing and
// dump_Missing. The wrong extension has its own list below, for `read` alone.
INSTANTIATE_TEST_SUITE_P(Files, CliFileErrorTest,
                         ::testing::Combine(::testing::Values("read", "dump"),
                                            ::testing::ValuesIn(BadArchiveFiles())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Names, CliFileErrorTest,
                         ::testing::Combine(::testing::Values("read"),
                                            ::testing::ValuesIn(BadArchiveNames())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST_F(CliReadTest, ShowsTheBlockBeingReadWhenStderrIsATerminal) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());
    Terminal terminal;
    ASSERT_TRUE(terminal.Ready());

    const CliResult r = RunCli(ReadArgs(file), {.error = &terminal});

    EXPECT_EQ(r.exitCode, 0);
    // The program has ended by now, but its last output may still be waiting in the terminal, as
    // Collect reads it on another thread. Looking at the output without waiting would fail now and
    // then.
    const std::string shown = terminal.WaitFor("блок 64 из 64");
    // The carriage return puts the cursor back to the start, so each block overwrites the line of
    // the one before.
    EXPECT_THAT(shown, HasSubstr("\rИдет чтение архива: блок 1 из 64"));
    EXPECT_THAT(shown, HasSubstr("\rИдет чтение архива: блок 64 из 64"));
}

TEST_F(CliReadTest, NoProgressLineWhenStderrIsNoTerminal) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());

    const CliResult r = RunCli(ReadArgs(file));

    EXPECT_EQ(r.exitCode, 0);
    // A script that keeps standard error must find it empty after a good read, so the progress
    // text is tied to a terminal and not merely to the read.
    EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------- one command per file

TEST_F(CliReadTest, OtherCommandsOnTheFileAreRefusedWhileAReadRuns) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());
    // Block 2 goes unanswered, and once asked for it the first read is
    // stopped, so it surely holds the file while the others run.
    device_->SetBlockFault(2, sim::Fault::Silence());
    QProcess first;
    StartCli(first, ReadArgs(file));
    ASSERT_TRUE(WaitForRequestOf(2));
    // Stopped, not killed: the process keeps its lock on the file and makes no further attempts,
    // however long the three commands below take.
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
    // Must come before the program goes on. It then asks for block 2 again, gets its answer, and
    // can finish with exit code 0.
    device_->ClearFaults();

    // The first program has the first port, so the second read needs another line; otherwise it
    // would fail on the port and not on the file.
    sim::Device& otherDevice = StartOtherLine(sim::GenerateArchive(8));
    const CliResult second = RunCli(OtherLineReadArgs(file));
    const CliResult create = RunCli(Args({"create", "--force", file}));
    const CliResult dump = RunCli(Args({"dump", "--csv", file}));

    // A stopped process would not end by itself, so this has to come before FinishCli.
    ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGCONT), 0);
    const CliResult firstResult = FinishCli(first);

    EXPECT_EQ(second.exitCode, 3);
    // The box's words once, the file after them.
    EXPECT_EQ(second.err,
              "Открытие файла архива: Файл архива занят другой программой: " + file + "\n");
    EXPECT_THAT(second.out, Not(HasSubstr("Закончено чтение архива")));
    // The refusal comes before any request, so the second device is not troubled for a file that
    // cannot be written.
    EXPECT_EQ(otherDevice.ValidRequests(), 0);
    EXPECT_EQ(create.exitCode, 3);
    EXPECT_EQ(create.err, "Создание файла: Файл архива занят другой программой: " + file + "\n");
    EXPECT_THAT(create.err, Not(HasSubstr("Создать его заново?")));
    // A dump takes no lock: it shows the file as it was before the read.
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    // The header alone. The first read has already received block 1, but the file is written only
    // when the read is over, so the dump still finds it empty.
    EXPECT_EQ(Lines(dump.out).size(), 1u);

    // The first read ends as if alone.
    EXPECT_EQ(firstResult.exitCode, 0) << firstResult.err;
    ExpectWholeArchive(file, archive_);
    EXPECT_THAT(CopiesBeside(file), ::testing::IsEmpty());
}

TEST_F(CliReadTest, AReadThatWasKilledDoesNotHoldTheFile) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());
    device_->SetBlockFault(2, sim::Fault::Silence());
    QProcess first;
    StartCli(first, ReadArgs(file));
    // Makes sure the kill strikes in the middle: block 1 has been received and the program is
    // waiting for block 2.
    ASSERT_TRUE(WaitForRequestOf(2));
    first.kill();
    const CliResult killed = FinishCli(first);
    // A negative exit code stands for a program ended by a signal; 0 or more would mean it
    // finished before the kill and the test proved nothing.
    ASSERT_LT(killed.exitCode, 0);
    // Block 1 was only in the program's memory, so nothing of it may be in the file.
    EXPECT_EQ(ReadBytes(file), NeverFilled());

    const sim::Archive otherArchive = sim::GenerateArchive(8);
    // The first line still has its silent block 2, so the next read uses a line without faults.
    // Its archive differs, which shows that the records come from this read.
    StartOtherLine(otherArchive);
    const CliResult next = RunCli(OtherLineReadArgs(file));

    EXPECT_EQ(next.exitCode, 0) << next.err;
    ExpectWholeArchive(file, otherArchive);
}

// ---------------------------------------------------------------- only regular files

enum class Node { Fifo, Socket, Folder, SymlinkToNullDevice, SymlinkToRegularFile };

// Gives the second half of the test's name. The last enumerator leaves the switch and gets the
// return below, so every path returns a string.
const char* NodeName(Node node) {
    switch (node) {
        case Node::Fifo:
            return "Fifo";
        case Node::Socket:
            return "Socket";
        case Node::Folder:
            return "Folder";
        case Node::SymlinkToNullDevice:
            return "SymlinkToNullDevice";
        case Node::SymlinkToRegularFile:
            break;
    }
    return "SymlinkToRegularFile";
}

// Makes the node at `path`; a link to a regular file leads to `target`.
bool MakeNode(Node node, const std::string& path, const std::string& target) {
    switch (node) {
        case Node::Fifo:
            return ::mkfifo(path.c_str(), 0666) == 0;
        case Node::Socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The name must leave room for its closing zero byte, so one that just fills the field
            // is refused. The structure was zeroed above, which supplies that byte after the copy.
            if (path.size() >= sizeof address.sun_path) return false;
            std::copy(path.begin(), path.end(), address.sun_path);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address),
                                                 sizeof address) == 0;
            // Closing the descriptor does not remove the node that bind() made, and the node is
            // what the test needs. Nobody listens on it.
            if (fd >= 0) ::close(fd);
            return bound;
        }
        case Node::Folder:
            return ::mkdir(path.c_str(), 0777) == 0;
        case Node::SymlinkToNullDevice:
            return ::symlink("/dev/null", path.c_str()) == 0;
        case Node::SymlinkToRegularFile:
            // The target is made before the link, as a proper empty archive, so that all three
            // commands can use it.
            WriteBytes(target, NeverFilled());
            return ::symlink(target.c_str(), path.c_str()) == 0;
    }
    return false;
}

std::filesystem::file_type TypeOf(const std::string& path) {
    // Looks at the name itself without following a link. A program that replaced the link by a
    // regular file would be noticed, while a look through the link would show a regular file both
    // times.
    return std::filesystem::symlink_status(path).type();
}

class CliNodeTest : public CliReadTest,
                    public ::testing::WithParamInterface<std::tuple<const char*, Node>> {};

TEST_P(CliNodeTest, OnlyARegularFileIsUsedAndNothingWaits) {
    const auto& [command, node] = GetParam();
    const std::string file = Path("x.dat");
    const std::string target = Path("target.dat");
    ASSERT_TRUE(MakeNode(node, file, target));
    // Noted before the run and compared after it: a command must not remove a pipe, a socket or a
    // link and put a file in its place, even with --force.
    const auto type = TypeOf(file);

    const std::string name(command);
    // Opening a pipe that has no partner normally blocks, so a command that simply opened the name
    // would hang here instead of returning with code 3.
    const CliResult r = name == "read"     ? RunCli(ReadArgs(file))
                        : name == "create" ? RunCli(Args({"create", "--force", file}))
                                           : RunCli(Args({"dump", file}));

    EXPECT_EQ(TypeOf(file), type);
    if (node == Node::SymlinkToRegularFile) {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (name == "read") {
            // The archive must be in the file the link leads to. As the link itself is unchanged
            // by the check above, the write has gone through it.
            ExpectWholeArchive(target, archive_);
        } else {
            // `create` writes an empty archive over an empty one, and `dump` only looks, so the
            // same contents are right for both.
            EXPECT_EQ(ReadBytes(target), NeverFilled());
        }
        return;
    }
    EXPECT_EQ(r.exitCode, 3);
    const char* message = name == "create" ? "Создание файла: Файл архива не удается создать"
                                           : "Файл архива не удается открыть";
    EXPECT_THAT(r.out + r.err, HasSubstr(message));
    EXPECT_THAT(r.out, Not(HasSubstr("Закончено чтение архива")));
    EXPECT_THAT(r.out, Not(HasSubstr("Создан файл архива")));
    EXPECT_EQ(device_->ValidRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, CliNodeTest,
    ::testing::Combine(::testing::Values("read", "create", "dump"),
                       ::testing::Values(Node::Fifo, Node::Socket, Node::Folder,
                                         Node::SymlinkToNullDevice, Node::SymlinkToRegularFile)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param)) + "_" + NodeName(std::get<1>(info.param));
    });

// ---------------------------------------------------------------- killed while writing

// strace delivers SIGKILL to the program as it renames its finished copy
// over the file: the one moment at which a copy is surely on disk.
constexpr const char* kStrace = "/usr/bin/strace";

bool StraceCanKill() {
    if (::access(kStrace, X_OK) != 0) return false;
    QProcess probe;
    // Traces a trivial program once. strace may be installed and still not be allowed to trace, as
    // in some containers, and only a real run shows that.
    probe.start(kStrace, {"-qq", "-o", "/dev/null", "true"});
    // The wait comes first because the exit status and code mean something only after the process
    // has ended.
    return probe.waitForFinished(kHangGuardMs) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

QStringList KilledAtRename(const QStringList& args) {
    // -f follows threads and children, so a rename made by any of them is caught. Three system
    // calls are listed because a library may rename through any one of them; the signal is sent at
    // each.
    QStringList traced = {"-f",
                          "-qq",
                          "-o",
                          "/dev/null",
                          "-e",
                          "trace=rename,renameat,renameat2",
                          "-e",
                          "inject=rename,renameat,renameat2:signal=SIGKILL",
                          QStringLiteral(ORBI3_CLI_PATH)};
    return traced + args;
}

CliResult RunUnderStrace(const QStringList& args) {
    QProcess process;
    // strace is the program here and orbi3-cli with its arguments comes at the end of its command
    // line, so StartCli, which starts orbi3-cli directly, cannot be used.
    process.setProgram(kStrace);
    process.setArguments(KilledAtRename(args));
    process.start();
    if (!process.waitForStarted(kHangGuardMs)) return {};
    process.closeWriteChannel();
    return FinishCli(process);
}

TEST_F(CliReadTest, ACopyLeftByAKilledWriteBackIsRemovedByTheNextCommand) {
    if (!StraceCanKill()) GTEST_SKIP() << "strace is missing or may not trace here";

    for (const char* command : {"create", "read"}) {
        SCOPED_TRACE(command);
        const bool create = std::string(command) == "create";
        const std::string file = Path(std::string(command) + ".dat");
        // For `create` the file must differ from the result, or a rename that did happen would go
        // unnoticed: zeros with offset 8 against all 0xFF. For `read` an empty file will do, since
        // the records make the difference.
        const Bytes before =
            create ? WithNextWriteOffset(Bytes(kFileSize, 0x00), 8) : NeverFilled();
        WriteBytes(file, before);
        const sim::Archive otherArchive = sim::GenerateArchive(9);
        if (!create) StartOtherLine(otherArchive);

        const CliResult killed =
            RunUnderStrace(create ? Args({"create", "--force", file}) : OtherLineReadArgs(file));

        // strace ends itself with the signal that ended the traced program, so the kill is seen
        // here as a negative code too.
        ASSERT_LT(killed.exitCode, 0) << killed.err;
        EXPECT_EQ(ReadBytes(file), before);
        // Exactly one copy left, and the file beside it still with its old contents: the state
        // from which the next command has to recover.
        ASSERT_EQ(CopiesBeside(file).size(), 1u);
        // The copy was complete: only the rename was missing.
        if (create) {
            EXPECT_EQ(ReadBytes(Path(CopiesBeside(file).front())), NeverFilled());
        }

        // The next read of a killed one goes over a fresh line.
        if (!create) StartOtherLine(otherArchive);
        const CliResult next =
            RunCli(create ? Args({"create", "--force", file}) : OtherLineReadArgs(file));

        EXPECT_EQ(next.exitCode, 0) << next.err;
        // The command has removed the copy left by the killed one as well as its own, and ends
        // with the right contents in the file.
        EXPECT_THAT(CopiesBeside(file), ::testing::IsEmpty());
        if (create) {
            EXPECT_EQ(ReadBytes(file), NeverFilled());
        } else {
            ExpectWholeArchive(file, otherArchive);
        }
    }
}

// ---------------------------------------------------------------- usage

struct BadCommandLine {
    // Both serves as the test's name and is what a failure prints, so it may hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const BadCommandLine& bad, std::ostream* os) { *os << bad.name; }

class CliUsageTest : public CliTest, public ::testing::WithParamInterface<BadCommandLine> {};

TEST_P(CliUsageTest, PrintsUsageAndExits2) {
    QStringList args;
    // Everything ending in .dat gets a path in the test's folder, so a file made by mistake lands
    // where it is looked for below. Options, commands and /dev/null pass as they are.
    for (const auto& arg : GetParam().args) {
        // FILE arguments land in the temporary folder.
        args << QString::fromStdString(arg.ends_with(".dat") ? Path(arg) : arg);
    }

    const CliResult r = RunCli(args);

    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("вызов: orbi3-cli"));
    // Usage after a mistake belongs on standard error alone; a script that reads the output must
    // get nothing from it.
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(Path("a.dat")));
}

// Where a range has a limit, the value just beyond it is taken: 0 and 32 for a device from 1 to
// 31, and 100001 for the pause. 9600x begins with a valid rate, so it catches a parser that stops
// at the first character it cannot read.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, CliUsageTest,
    ::testing::Values(
        BadCommandLine{"NoArguments", {}}, BadCommandLine{"UnknownCommand", {"erase", "a.dat"}},
        BadCommandLine{"CreateWithoutFile", {"create"}},
        BadCommandLine{"CreateWithTwoFiles", {"create", "a.dat", "b.dat"}},
        BadCommandLine{"CreateUnknownOption", {"create", "--overwrite", "a.dat"}},
        BadCommandLine{"CreateForceWithValue", {"create", "--force=yes", "a.dat"}},
        BadCommandLine{"CreateEmptyFile", {"create", ""}},
        BadCommandLine{"ReadWithoutPort", {"read", "a.dat"}},
        BadCommandLine{"ReadPortWithoutValue", {"read", "a.dat", "--port"}},
        BadCommandLine{"ReadWithoutFile", {"read", "--port", "/dev/null"}},
        BadCommandLine{"DeviceZero", {"read", "--port", "/dev/null", "--device", "0", "a.dat"}},
        BadCommandLine{"Device32", {"read", "--port", "/dev/null", "--device", "32", "a.dat"}},
        BadCommandLine{"DeviceNotANumber", {"read", "--port", "/dev/null", "--device=x", "a.dat"}},
        BadCommandLine{"DeviceNegative",
                       {"read", "--port", "/dev/null", "--device", "-1", "a.dat"}},
        BadCommandLine{"BaudNotInTable",
                       {"read", "--port", "/dev/null", "--baud", "128000", "a.dat"}},
        BadCommandLine{"BaudWithTail", {"read", "--port", "/dev/null", "--baud", "9600x", "a.dat"}},
        BadCommandLine{"ParityLower", {"read", "--port", "/dev/null", "--parity", "e", "a.dat"}},
        BadCommandLine{"ParityUnknown", {"read", "--port", "/dev/null", "--parity", "M", "a.dat"}},
        BadCommandLine{"StopBits3", {"read", "--port", "/dev/null", "--stop-bits", "3", "a.dat"}},
        BadCommandLine{"TxDelayTooLong",
                       {"read", "--port", "/dev/null", "--tx-delay", "100001", "a.dat"}},
        BadCommandLine{"TxDelayNegative",
                       {"read", "--port", "/dev/null", "--tx-delay", "-5", "a.dat"}},
        BadCommandLine{"ReadUnknownOption", {"read", "--port", "/dev/null", "--fast", "a.dat"}},
        BadCommandLine{"DumpWithoutFile", {"dump", "--csv"}},
        BadCommandLine{"DumpShortOption", {"dump", "-c", "a.dat"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every rate the exchange sets passes the options; the port, which is no
// serial line, is what fails.
TEST_F(CliTest, ReadTakesEveryBaudRateOfTheTable) {
    for (int rate : kBaudRates) {
        SCOPED_TRACE(rate);
        const CliResult r =
            RunCli(Args({"read", "--port", "/dev/null", "--baud", std::to_string(rate), "a.dat"}));
        // Code 1 is the port's failure, so the options were accepted; a rejected rate would give
        // 2. The file named here is not made by the test, yet the result is not 3 either: the port
        // is reported before the file.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, Not(HasSubstr("вызов:")));
    }
}

TEST_F(CliTest, EachCommandHasHelp) {
    for (const char* command : {"create", "read", "dump"}) {
        SCOPED_TRACE(command);
        const CliResult r = RunCli(Args({command, "--help"}));
        EXPECT_EQ(r.exitCode, 0);
        // Help that was asked for is a result: standard output and exit code 0, unlike the usage
        // text after a mistake.
        EXPECT_THAT(r.out, HasSubstr(std::string("вызов: orbi3-cli ") + command));
    }
    const CliResult r = RunCli(Args({"--help"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.out, HasSubstr("вызов: orbi3-cli"));
}

// Help and usage errors speak Russian like the commands' messages; every
// help line fits a terminal of 80 columns.
struct RussianText {
    const char* name;
    std::vector<std::string> args;
    // Also decides where the text is looked for: 0 means standard output, anything else standard
    // error.
    int exitCode;
    const char* text;
};

TEST_F(CliTest, HelpAndUsageErrorsAreInRussian) {
    const RussianText cases[] = {
        {"Overview", {"--help"}, 0, "Команды архива программы чтения ОРБИ-3 без окна."},
        {"CreateHelp", {"create", "--help"}, 0, "Создает пустой файл архива: 8196 байт 0xFF."},
        {"ReadHelp", {"read", "--help"}, 0, "Читает архив устройства в FILE"},
        {"ReadHelpNamesTheHistory",
         {"read", "--help"},
         0,
         "(котельная 3.dat — котельная 3.history.sqlite)"},
        {"DumpHelp", {"dump", "--help"}, 0, "Выводит записи файла архива"},
        {"ScanHelp", {"scan", "--help"}, 0, "Ищет устройства на шине"},
        {"PortsHelp", {"ports", "--help"}, 0, "Перечисляет последовательные порты"},
        {"NoCommand", {}, 2, "orbi3-cli: не указана команда\n"},
        {"UnknownCommand", {"erase"}, 2, "orbi3-cli: неизвестная команда erase\n"},
        {"NoPort", {"read", "a.dat"}, 2, "orbi3-cli: не указан --port\n"},
        {"UnknownOption",
         {"dump", "--fast", "a.dat"},
         2,
         "orbi3-cli: неизвестный параметр --fast\n"},
        {"NoValue", {"read", "a.dat", "--port"}, 2, "orbi3-cli: параметру --port нужно значение\n"},
        {"Parity",
         {"read", "--port", "/dev/null", "--parity", "M", "a.dat"},
         2,
         "orbi3-cli: --parity должен быть N, O или E, а не 'M'\n"},
        {"Device",
         {"read", "--port", "/dev/null", "--device", "32", "a.dat"},
         2,
         "orbi3-cli: --device должен быть числом от 1 до 31, а не '32'\n"},
        {"NoFile", {"dump"}, 2, "orbi3-cli: не указан FILE\n"},
    };
    for (const RussianText& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args;
        for (const auto& arg : c.args) {
            args << QString::fromStdString(arg.ends_with(".dat") ? Path(arg) : arg);
        }
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        const std::string& shown = c.exitCode == 0 ? r.out : r.err;
        EXPECT_THAT(shown, HasSubstr(c.text));
        // Split as a QString so that characters are counted. In UTF-8 a Cyrillic letter takes two
        // bytes, and a line of 50 such letters would seem to be 100 wide.
        for (const QString& line : QString::fromStdString(shown).split('\n')) {
            EXPECT_LE(line.size(), 79) << line.toStdString();
        }
    }
}

// ---------------------------------------------------------------- dump

// A filled file: newest record in slot 2, an invalid one in slot 1, end
// markers in slots 3 to 6, the rest never written.
Bytes FilledFile() {
    // Starts with 0xFF everywhere, so the slots that are not put below read as never written.
    Bytes file(kFileSize, 0xFF);
    const auto put = [&](int slot, Bytes record) {
        // Slot n begins at byte n * 8, so slot 2 covers bytes 16 to 23.
        std::copy(record.begin(), record.end(), file.begin() + slot * 8);
    };
    // The bytes from the third on are second, minute, hour, day and month: 9, 7, 5, 3, 12 is
    // 05:07:09 on 03.12. The values differ from each other, so two columns swapped by mistake
    // would show.
    put(2, {0x11, 0x22, 9, 7, 5, 3, 12, 0x77});
    put(1, {0xFF, 0x01, 0, 0, 24, 1, 1, 0x00});
    put(0, {0x10, 0x20, 59, 59, 23, 31, 12, 0x00});
    // A first byte of 0xFF alone does not make a marker: the record in slot 1 and the empty slots
    // have it too. The other bytes keep values that still print as a time.
    for (int slot = 3; slot <= 6; ++slot) put(slot, {0xFF, 1, 2, 3, 4, 5, 6, 7});
    // 24 is slot 3, the next to be written, so the newest record is in slot 2 and the walk goes
    // back from there.
    return WithNextWriteOffset(file, 24);
}

TEST_F(CliTest, DumpCsvWalksTheRingOnceFromTheNewestRecord) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, FilledFile());

    const CliResult r = RunCli(Args({"dump", "--csv", file}));

    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    // One header and one line for each of the 1024 slots, so line n holds position n.
    ASSERT_EQ(lines.size(), 1025u);
    EXPECT_EQ(lines[0], "position,slot,time,Data0,Data1,Second,Minute,Hour,Day,Month,Data7,state");
    // The time is printed in decimal and the raw bytes in hexadecimal: the month is 12 in one and
    // 0C in the other.
    EXPECT_EQ(lines[1], "1,2,05:07:09 03.12,11,22,09,07,05,03,0C,77,valid");
    EXPECT_EQ(lines[2], "2,1,24:00:00 01.01,FF,01,00,00,18,01,01,00,invalid");
    EXPECT_EQ(lines[3], "3,0,23:59:59 31.12,10,20,3B,3B,17,1F,0C,00,valid");
    // After slot 0 the walk wraps to 1023. Position p is slot (3 - p) modulo 1024, so 4 gives
    // 1023, 1021 gives 6 and 1024 gives 3. An empty slot has no time, but its column is still
    // there.
    EXPECT_EQ(lines[4], "4,1023,,FF,FF,FF,FF,FF,FF,FF,FF,empty");
    EXPECT_EQ(lines[1021], "1021,6,04:03:02 05.06,FF,01,02,03,04,05,06,07,marker");
    EXPECT_EQ(lines[1024], "1024,3,04:03:02 05.06,FF,01,02,03,04,05,06,07,marker");
}

TEST_F(CliTest, DumpTableShowsTheSameRecords) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, FilledFile());

    const CliResult r = RunCli(Args({"dump", file}));

    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1025u);
    // The table is compared with its blanks, since the alignment of the columns is part of the
    // output. Its states are Russian words where the CSV has English ones.
    EXPECT_EQ(lines[0], "       №  слот  время           D0 D1 сек мин час день мес D7  состояние");
    EXPECT_EQ(lines[1], "       1     2  05:07:09 03.12  11 22  09  07  05   03  0C 77  запись");
    EXPECT_EQ(lines[2], "       2     1  24:00:00 01.01  FF 01  00  00  18   01  01 00  неверная");
    EXPECT_EQ(lines[4], "       4  1023                  FF FF  FF  FF  FF   FF  FF FF  пусто");
    EXPECT_EQ(lines[1021], "    1021     6  04:03:02 05.06  FF 01  02  03  04   05  06 07  маркер");
}

TEST_F(CliTest, DumpOfANeverFilledFilePrintsNoRecords) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());
    // "--" ends the options without choosing a format, so the second round prints the table. Both
    // formats are to give the header and no line of empty slots.
    for (const char* format : {"--csv", "--"}) {
        SCOPED_TRACE(format);
        const CliResult r = RunCli(Args({"dump", format, file}));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Lines(r.out).size(), 1u);
    }
}

// The backups of `file` beside it, named NAME.YYYYMMDD-HHMMSS[-N].bak.
std::vector<std::string> BackupsOf(const std::string& file) {
    const std::filesystem::path path(file);
    // Matched against what follows the archive's name, so the name's own dots and other signs
    // never get into the expression. For arch.dat, ".20261216-235813-2.bak" fits; plain ".bak"
    // does not.
    const std::regex pattern(R"(\.\d{8}-\d{6}(-\d+)?\.bak)");
    const std::string base = path.filename().string();
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        const std::string name = entry.path().filename().string();
        // The prefix is tested first, which guarantees that the name is long enough for substr();
        // a shorter one would make it throw.
        if (name.starts_with(base) && std::regex_match(name.substr(base.size()), pattern)) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

TEST_F(CliTest, DumpLooksAtAnyFileByItsContent) {
    // A backup, a foreign extension and a name without one, in Cyrillic and with a blank: `dump`
    // has to show the same records for each.
    for (const char* name : {"arch.dat.20261216-235813.bak", "arch.bin", "без расширения"}) {
        SCOPED_TRACE(name);
        const std::string file = Path(name);
        WriteBytes(file, FilledFile());
        const CliResult r = RunCli(Args({"dump", "--csv", file}));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(Lines(r.out).size(), 1025u);
        EXPECT_EQ(Lines(r.out)[1], "1,2,05:07:09 03.12,11,22,09,07,05,03,0C,77,valid");
    }
    // What is no archive by its content is still refused.
    const std::string small = Path("arch.dat.20261216-235813-2.bak");
    // Empty in look but of the wrong length: 100 bytes instead of 8196, so the size is what gives
    // it away.
    WriteBytes(small, Bytes(100, 0xFF));
    const CliResult r = RunCli(Args({"dump", small}));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, small + ": Файл архива поврежден\n");
}

// ---------------------------------------------------------------- restore

TEST_F(CliTest, RestorePutsACopyBackAndKeepsTheFileItReplaced) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, FilledFile());
    // The copy a create kept before it emptied the file.
    ASSERT_EQ(RunCli(Args({"create", "--force", file})).exitCode, 0);
    const std::vector<std::string> kept = BackupsOf(file);
    // Must be exactly one, as the steps below take the first entry for the copy to restore.
    ASSERT_EQ(kept.size(), 1u);
    const CliResult dump = RunCli(Args({"dump", kept[0]}));
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_THAT(dump.out, HasSubstr("05:07:09 03.12  11 22  09  07  05   03  0C 77  запись"));

    // Without a terminal nothing changes, as for create.
    const CliResult asked = RunCli(Args({"restore", kept[0]}));
    EXPECT_EQ(asked.exitCode, 4);
    EXPECT_THAT(asked.err, HasSubstr("Восстановление файла архива: Восстановить файл архива " +
                                     file + " из копии " + kept[0] + "?"));
    // The question was asked and not answered, so the file is still the empty one that `create`
    // made.
    EXPECT_EQ(ReadBytes(file), NeverFilled());

    const CliResult r = RunCli(Args({"restore", "--force", kept[0]}));

    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(file), FilledFile());
    std::vector<std::string> now = BackupsOf(file);
    // Restoring uses up nothing: the copy stays, and the replaced file is kept as a second one,
    // even though it was empty.
    ASSERT_EQ(now.size(), 2u);
    // A folder is listed in no fixed order, so the new copy is found as the one that is not the
    // old.
    const std::string own = now[0] == kept[0] ? now[1] : now[0];
    EXPECT_EQ(ReadBytes(own), NeverFilled());
    EXPECT_EQ(r.out, "Файл архива " + file + " восстановлен из копии " + kept[0] +
                         "; прежний файл сохранен как " + own + "\n");
    EXPECT_EQ(r.err, "");
}

// `copy` is a name within the test's folder. Three such files are written by the test; one case
// names a fourth that is not there.
struct RestoreRefusal {
    const char* name;
    const char* copy;
    int exitCode;
    const char* message;
};

void PrintTo(const RestoreRefusal& c, std::ostream* os) { *os << c.name; }

class CliRestoreRefusalTest : public CliTest,
                              public ::testing::WithParamInterface<RestoreRefusal> {};

TEST_P(CliRestoreRefusalTest, ChangesNothing) {
    const std::string file = Path("arch.dat");
    const Bytes before = FilledFile();
    WriteBytes(file, before);
    // The three copies are all valid archives, so only names and the absence of files can cause
    // the refusals. other.dat has a copy but no archive, and the missing copy's time is one second
    // later than that of the one present.
    WriteBytes(Path("arch.dat.20261216-235813.bak"), NeverFilled());
    WriteBytes(Path("arch.dat.bak"), NeverFilled());
    WriteBytes(Path("other.dat.20261216-235813.bak"), NeverFilled());

    const CliResult r = RunCli(Args({"restore", "--force", Path(GetParam().copy)}));

    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    EXPECT_THAT(r.err,
                HasSubstr(std::string("Восстановление файла архива: ") + GetParam().message));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadBytes(file), before);
    // Just the copy the test wrote: a refused restore has not begun by saving the current file.
    // The copies of other.dat and arch.dat.bak do not match the pattern and are not counted.
    EXPECT_EQ(BackupsOf(file).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliRestoreRefusalTest,
    ::testing::Values(RestoreRefusal{"NoCopysName", "arch.dat.bak", 3,
                                     "Файл не является копией файла архива"},
                      RestoreRefusal{"MissingCopy", "arch.dat.20261216-235814.bak", 3,
                                     "Копию файла архива не удается открыть"},
                      RestoreRefusal{"MissingArchiveFile", "other.dat.20261216-235813.bak", 3,
                                     "Файл архива не удается открыть"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, RestoreOfAHeldFileIsRefused) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, FilledFile());
    const std::string copy = Path("arch.dat.20261216-235813.bak");
    WriteBytes(copy, NeverFilled());
    // Held as a read holds it; a lock of this process stops the program's.
    const int held = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // Such a lock belongs to this open descriptor, so the program, which opens the file for
    // itself, is refused. Close-on-exec keeps the descriptor out of the program that is started.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);

    const CliResult r = RunCli(Args({"restore", "--force", copy}));
    ::close(held);

    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(r.err, HasSubstr("Файл архива занят другой программой"));
    // The copy was fit to restore and --force was given, so the lock alone has kept the old
    // contents in place.
    EXPECT_EQ(ReadBytes(file), FilledFile());
}

// ------------------------------------------------------ backups and counts

TEST_F(CliReadTest, AReadOfAnotherDeviceKeepsTheFileItReplacesAndSaysWhere) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());
    StartOtherLine(sim::GenerateArchive(2));
    ASSERT_EQ(RunCli(OtherLineReadArgs(file)).exitCode, 0);
    // The other device's archive as the file now holds it; the copy made by the next read must
    // match it byte for byte.
    const Bytes before = ReadBytes(file);

    const CliResult r = RunCli(ReadArgs(file));

    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> backups = BackupsOf(file);
    // One and not two: the first read went into an empty file, which left nothing to keep.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadBytes(backups[0]), before);
    EXPECT_THAT(Lines(r.out).back(), StartsWith("Добавлено записей: 1020, с "));
    EXPECT_THAT(Lines(r.out).back(),
                EndsWith(", файл " + file + "; прежний файл сохранен как " + backups[0]));
    ExpectWholeArchive(file, archive_);

    // Read again: only what is new, and no copy.
    EXPECT_EQ(RunCli(ReadArgs(file)).exitCode, 0);
    // The file already belongs to this device, so a further read adds to it without making a copy.
    EXPECT_EQ(BackupsOf(file).size(), 1u);
}

// Standard output has the summary, which says why the read took all: the
// file held another device's archive.
TEST_F(CliReadTest, AReadOfAnotherDeviceSaysThatItReplacedEveryRecord) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());
    StartOtherLine(sim::GenerateArchive(2));
    ASSERT_EQ(RunCli(OtherLineReadArgs(file)).exitCode, 0);

    const CliResult r = RunCli(ReadArgs(file));

    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Replacing the records is reported as a result and not as a warning, so standard error stays
    // empty.
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    // The explanation stands just before the summary, so that a count of 1020 can be understood by
    // someone who expected a few new records.
    EXPECT_EQ(lines[lines.size() - 2],
              "В файле был другой архив (другое устройство или более новый файл): все записи "
              "заменены архивом устройства 1");
    EXPECT_THAT(lines.back(), StartsWith("Добавлено записей: 1020, с "));

    // Read again: nothing was replaced.
    const CliResult again = RunCli(ReadArgs(file));
    EXPECT_THAT(again.out, Not(HasSubstr("другой архив")));
}

struct CliFailureCase {
    const char* name;
    const char* command;
    const char* file;  // in the test's folder
    // May end in HINT, which stands for the command that creates the file. The command contains
    // the path in the temporary folder, which is not known when the cases are listed.
    std::string why;   // after "<box words>: <file>: "
};

void PrintTo(const CliFailureCase& c, std::ostream* os) { *os << c.name; }

class CliFailureTest : public CliReadTest, public ::testing::WithParamInterface<CliFailureCase> {};

// A file that cannot be used: nothing on standard output, and the box's
// words, the file and why on standard error.
TEST_P(CliFailureTest, SaysWhyOnStandardErrorAndNothingOnStandardOutput) {
    const CliFailureCase& c = GetParam();
    const std::string file = Path(c.file);
    const std::string command = c.command;
    // Anything that is neither `read` nor `dump` is taken for `create`, so a new command needs a
    // branch here and in the choice of `box` below.
    const CliResult r = command == "read"   ? RunCli(ReadArgs(file))
                        : command == "dump" ? RunCli(Args({"dump", file}))
                                            : RunCli(Args({"create", "--force", file}));

    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "");
    const std::string box =
        command == "create" ? "Файл архива не удается создать" : "Файл архива не удается открыть";
    std::string why = c.why;
    const std::string hint = "orbi3-cli create " + file;
    // Cuts off the four letters and puts the command in their place: "создайте его: HINT" becomes
    // "создайте его: orbi3-cli create <path>". Reasons without the ending are used as they stand.
    if (why.ends_with("HINT")) why = why.substr(0, why.size() - 4) + hint;
    EXPECT_THAT(r.err, HasSubstr(box + ": " + file + ": " + why + "\n")) << r.err;
    // The reason is added to the box's words, not given in a second message that begins with them
    // again.
    EXPECT_EQ(TimesSaid(r.err, box), 1) << r.err;
    EXPECT_EQ(device_->ValidRequests(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CliFailureTest,
    ::testing::Values(
        CliFailureCase{"ReadMissingFile", "read", "none.dat",
                       "файл не существует; создайте его: HINT"},
        CliFailureCase{"ReadMissingFolder", "read", "нет/arch.dat", "папка не существует"},
        CliFailureCase{"CreateMissingFolder", "create", "нет/arch.dat", "папка не существует"},
        // A dump only looks: no hint to create the file.
        CliFailureCase{"DumpMissingFile", "dump", "none.dat", "файл не существует"},
        CliFailureCase{"DumpMissingFolder", "dump", "нет/arch.dat", "папка не существует"}),
    [](const auto& info) { return std::string(info.param.name); });

// The hint for a file that is not there, in a folder whose name has
// blanks, quotes the name, and works typed into a shell as it stands.
TEST_F(CliReadTest, TheHintToCreateAFileQuotesItsNameAndWorksAsWritten) {
    const std::string folder = Path("ОРБИ утилита");
    std::filesystem::create_directory(folder);
    const std::string file = folder + "/котельная 3.dat";
    const CliResult r = RunCli(ReadArgs(file));
    EXPECT_EQ(r.exitCode, 3);
    const std::string hint = "orbi3-cli create \"" + file + "\"";
    // Fatal, because the same text is run by the shell below; with another hint the rest would
    // test a command the user was not given.
    ASSERT_THAT(r.err, HasSubstr("; создайте его: " + hint + "\n")) << r.err;

    QProcess shell;
    // The first word of the hint is replaced by the path of the built program, which need not be
    // on the search path. From the first blank on, the hint goes to the shell unchanged, quotes
    // included.
    shell.start("/bin/sh", {"-c", QString::fromStdString(std::string(ORBI3_CLI_PATH) +
                                                         hint.substr(hint.find(' ')))});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // The file has come into being under the full name with its blanks, so the shell saw the path
    // as one argument.
    EXPECT_EQ(std::filesystem::file_size(file), 8196u);
}

TEST_F(CliTest, CreateOverAFullFileKeepsItAndSaysWhere) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, FilledFile());

    const CliResult r = RunCli(Args({"create", "--force", file}));

    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(file), NeverFilled());
    const std::vector<std::string> backups = BackupsOf(file);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(ReadBytes(backups[0]), FilledFile());
    // The copy is named in a line of its own after the confirmation, and by its full path, so that
    // it can be given to `restore`.
    EXPECT_EQ(Lines(r.out).back(), "прежний файл сохранен как " + backups[0]);

    // The file is empty now: nothing to keep.
    ASSERT_EQ(RunCli(Args({"create", "--force", file})).exitCode, 0);
    // Still the one copy from the first run: an archive that was never filled is recreated without
    // being kept.
    EXPECT_EQ(BackupsOf(file).size(), 1u);
}

// With ten copies beside the file, the one made gives up the oldest, and
// a line after the copy's says which.
TEST_F(CliTest, CreateNamesTheOldCopyThatTheEleventhRemoved) {
    const std::string file = Path("arch.dat");
    WriteBytes(file, FilledFile());
    const std::string oldest = Path("arch.dat.20200101-000000.bak");
    WriteBytes(oldest, FilledFile());
    // Nine copies for the days 2 to 10, which with the one of day 1 above makes ten. The zero in
    // front keeps the date at eight digits, as the name of a copy requires.
    for (int day = 2; day <= 10; ++day) {
        WriteBytes(Path("arch.dat.202001" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                        "-000000.bak"),
                   FilledFile());
    }

    const CliResult r = RunCli(Args({"create", "--force", file}));

    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines[lines.size() - 2], ::testing::StartsWith("прежний файл сохранен как "));
    EXPECT_EQ(lines.back(), "удалена старая копия " + oldest);
    // Ten were there, one was added and one removed: 10 + 1 - 1.
    EXPECT_EQ(BackupsOf(file).size(), 10u);
    EXPECT_FALSE(std::filesystem::exists(oldest));
    EXPECT_EQ(r.err, "");
}

TEST_F(CliReadTest, TheCountOfAReadAgreesWithTheDump) {
    // 32 records the device never wrote, amid its archive.
    sim::Archive archive = archive_;
    // Records 200 to 231, at 8 bytes each. They start and end within blocks of 16, so blocks 13
    // and 15 are partly empty and block 14 wholly; the count must therefore go by records and not
    // by blocks.
    std::fill(archive.begin() + 200 * 8, archive.begin() + 232 * 8, 0xFF);
    device_->SetArchive(archive);
    const std::string file = Path("arch.dat");
    WriteBytes(file, NeverFilled());

    const CliResult r = RunCli(ReadArgs(file));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Of the 1024 records four become end markers and 32 are empty: 1024 - 4 - 32 = 988.
    EXPECT_THAT(Lines(r.out).back(), StartsWith("Добавлено записей: 988, с "));

    const CliResult dump = RunCli(Args({"dump", file}));
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    int valid = 0;
    // Each comparison adds 1 or 0. The word for a valid record ends its line; invalid, empty and
    // marker lines end in other words and add nothing.
    for (const std::string& line : Lines(dump.out)) valid += line.ends_with("  запись");
    EXPECT_EQ(valid, 988);
}

}  // namespace

// ---------------------------------------------------------------- history

// The rows `history FILE --csv` prints, without its header.
std::vector<std::string> HistoryRows(const std::string& file) {
    const CliResult r = RunCli(Args({"history", file, "--csv"}));
    // Does not end the test: a failed command gives whatever it printed, and the comparison in the
    // caller fails as well.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> rows = Lines(r.out);
    // An output without even a header must not reach erase(), for which begin() of an empty vector
    // is not a valid position.
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
}

TEST_F(CliReadTest, AReadKeepsTheRingInTheHistoryOnceHoweverOftenItRuns) {
    const std::string file = Path("котельная 3.dat");
    WriteBytes(file, NeverFilled());

    const CliResult first = RunCli(ReadArgs(file));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_THAT(first.out, Not(HasSubstr("история не обновлена")));
    EXPECT_TRUE(std::filesystem::exists(Path("котельная 3.history.sqlite")));
    const std::vector<std::string> rows = HistoryRows(file);
    // A lower bound and not the exact number: it is enough here that the ring as a whole has gone
    // into the history and not just its newest block.
    EXPECT_GT(rows.size(), 1000u);

    const CliResult again = RunCli(ReadArgs(file));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    // The rows are compared one by one, order included, so a second read may neither add nor
    // change any.
    EXPECT_EQ(HistoryRows(file), rows);
}

TEST_F(CliReadTest, AHistoryThatIsNoDatabaseCostsTheReadNothingAndIsLeftAlone) {
    const std::string file = Path("arch.dat");
    const std::string history = Path("arch.history.sqlite");
    WriteBytes(file, NeverFilled());
    // Long enough to be taken for more than an empty file, and without the header an SQLite
    // database begins with.
    const Bytes notADatabase(3000, 'x');
    WriteBytes(history, notADatabase);

    const CliResult r = RunCli(ReadArgs(file));

    // The history is an addition to the read: when it cannot be updated, the archive is still
    // stored in full and the exit code stays 0.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectWholeArchive(file, archive_);
    // A warning, on standard error; the count stays a result.
    EXPECT_THAT(r.out, HasSubstr("Добавлено записей: 1020"));
    EXPECT_THAT(r.out, Not(HasSubstr("история не обновлена")));
    EXPECT_THAT(r.err, HasSubstr("история не обновлена: "));
    // The warning names the history file, so the user can tell which of the two files beside each
    // other is the trouble.
    EXPECT_THAT(r.err, HasSubstr(history));
    // The file is not replaced by a new database, as it may be something of the user's that only
    // happens to have this name.
    EXPECT_EQ(ReadBytes(history), notADatabase);
}
