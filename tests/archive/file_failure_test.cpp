// Why a file could not be used, in the words every front end shows beside
// its box: the reasons for the errors a user can do something about,
// looked at against real files, and the two commands' results and log
// notes over the failing file system and over real files (a missing
// folder, a read-only file, a file another program holds).
// Linux only: POSIX permissions and another process that holds the file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "archive/archive_commands.h"
#include "archive/archive_format.h"
#include "archive/archive_result.h"
#include "archive/file_error_text.h"
#include "archive_test_support.h"
#include "exchange/comportclass.h"
#include "support/fake_port.h"
#include "support/scripted.h"

namespace archive_test {
namespace {

// Taken from the same generic category as the errors given to the code under test, so the expected
// words follow the C library's messages and are not spelled out here.
std::string SystemText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The command's notes, as the exchange log takes them.
class Notes : public ExchangeObserver {
  public:
    // Only notes are compared in these tests, so the events of the exchange are dropped.
    void OnExchangeEvent(const ExchangeEvent&) override {}
    // The view is copied into a string, because the text it points at need not outlive the call.
    void OnNote(std::string_view text) override { notes.emplace_back(text); }
    std::vector<std::string> notes;
};

// A file with a record worth keeping.
Bytes FileWithARecord() {
    // The one record is what sets this file apart from NeverFilledFile(): with it in place, the
    // create case that denies new files expects BackupFailed, the failure of the copy.
    ArchiveImage image = ArchiveImage::NeverFilled();
    image.NextWriteOffset = 0;
    for (ArchiveRecord& slot : image.Ring) slot = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    image.Append(ToStoredForm({0x10, 0x20, 1, 2, 3, 4, 5, 0}));
    image.WriteEndMarkers();
    return FileOf(image);
}

// ------------------------------------------------------------ the reasons

struct ReasonCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // ASCII letters, digits and underscores.
    const char* name;
    // Makes what stands at the path; returns the path.
    std::function<std::string(const TempDir& dir)> arrange;
    // The errno value handed straight to the text functions. It need not be one that the arranged
    // path would really give: the DiskFull case passes ENOSPC for an ordinary file.
    int error;
    // Changes the words for one and the same error: EACCES on a 0644 file blames the file for
    // Existing and the folder for NewBeside.
    FileUse use;
    std::string words;  // empty: the system's text alone
    // Whether the system's text follows in parentheses, saying more.
    bool systemAdds = false;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

// The mode is set after the writing, since an ordinary user could not write into a file that is
// already 0444. A separate chmod also keeps the umask out of the result.
std::string Present(const TempDir& dir, mode_t mode) {
    const std::string path = dir / "arch.dat";
    WriteFile(path, NeverFilledFile());
    ::chmod(path.c_str(), mode);
    return path;
}

// The error number alone does not settle the words; what stands at the path counts too. EACCES
// gives "read-only" for a 0444 file, "no access to the file" for a 0644 one and "no access to the
// folder" when nothing is there. ENOENT names the folder or the file, depending on which is
// missing.
const ReasonCase kReasonCases[] = {
    {"MissingFolder", [](const TempDir& dir) { return dir / "нет такой папки/arch.dat"; }, ENOENT,
     FileUse::Existing, "папка не существует"},
    {"MissingFile", [](const TempDir& dir) { return dir / "arch.dat"; }, ENOENT, FileUse::Existing,
     "файл не существует"},
    {"APathThroughAFile", [](const TempDir& dir) { return Present(dir, 0644) + "/x.dat"; }, ENOTDIR,
     FileUse::Existing, "папка не существует"},
    {"ReadOnlyFile", [](const TempDir& dir) { return Present(dir, 0444); }, EACCES,
     FileUse::Existing, "файл только для чтения"},
    {"AnotherUsersFile", [](const TempDir& dir) { return Present(dir, 0644); }, EACCES,
     FileUse::Existing, "нет доступа к файлу"},
    {"ClosedFolder", [](const TempDir& dir) { return dir / "arch.dat"; }, EACCES, FileUse::Existing,
     "нет доступа к папке"},
    {"ACopyInAClosedFolder", [](const TempDir& dir) { return Present(dir, 0644); }, EACCES,
     FileUse::NewBeside, "нет доступа к папке"},
    {"DiskFull", [](const TempDir& dir) { return Present(dir, 0644); }, ENOSPC, FileUse::Existing,
     "нет места на диске"},
    {"QuotaUsedUp", [](const TempDir& dir) { return Present(dir, 0644); }, EDQUOT,
     FileUse::Existing, "нет места на диске", true},
    {"HeldByAnother", [](const TempDir& dir) { return Present(dir, 0644); }, EWOULDBLOCK,
     FileUse::Existing, "файл занят другой программой"},
    {"Busy", [](const TempDir& dir) { return Present(dir, 0644); }, EBUSY, FileUse::Existing,
     "файл занят другой программой"},
    {"ReadOnlyDisk", [](const TempDir& dir) { return Present(dir, 0644); }, EROFS,
     FileUse::Existing, "диск только для чтения"},
    {"AFolder", [](const TempDir& dir) { return dir.Path(); }, EISDIR, FileUse::Existing,
     "это папка, а не файл"},
    {"NotPermitted", [](const TempDir& dir) { return Present(dir, 0644); }, EPERM,
     FileUse::Existing, "нет доступа к файлу", true},
    {"TooManyOpenFiles", [](const TempDir& dir) { return Present(dir, 0644); }, EMFILE,
     FileUse::Existing, "открыто слишком много файлов", true},
    {"NameTooLong", [](const TempDir& dir) { return Present(dir, 0644); }, ENAMETOOLONG,
     FileUse::Existing, "слишком длинное имя файла"},
    {"DiskError", [](const TempDir& dir) { return Present(dir, 0644); }, EIO, FileUse::Existing,
     "ошибка чтения или записи диска"},
    {"NoWordsOfOurOwn", [](const TempDir& dir) { return Present(dir, 0644); }, ENOEXEC,
     FileUse::Existing, ""},
};

class FileReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(FileReason, NamesWhatTheUserCanDoSomethingAboutAndTheSystemsTextWhereItAdds) {
    const ReasonCase& c = GetParam();
    // A new folder for each case, so that the cases about a missing file or folder do not find
    // what another case left.
    TempDir dir;
    const std::string path = c.arrange(dir);
    const std::string system = SystemText(c.error);
    // Three forms are possible. NoWordsOfOurOwn expects the system's text alone, QuotaUsedUp
    // expects "нет места на диске" with the system's text in parentheses, and DiskFull expects the
    // same words with nothing after them.
    const std::string reason = c.words.empty() ? system
                               : c.systemAdds  ? c.words + " (" + system + ")"
                                               : c.words;

    const std::error_code error(c.error, std::generic_category());
    EXPECT_EQ(FileErrorReason(path, error, c.use), reason);
    EXPECT_EQ(FileErrorText(path, c.error, c.use), path + ": " + reason);
}

INSTANTIATE_TEST_SUITE_P(Errors, FileReason, ::testing::ValuesIn(kReasonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Error 0 must leave no trace: the reason is empty and the text is the bare path, without a
// dangling ": ". The parameterized cases run under the name Errors/FileReason, so this plain test
// does not share a suite with them.
TEST(FileReason, NoErrorNoReason) {
    EXPECT_EQ(FileErrorReason("/x/arch.dat", {}), "");
    EXPECT_EQ(FileErrorText("/x/arch.dat", 0), "/x/arch.dat");
}

// ---------------------------------------------------- the commands' words

enum class Command { Read, Create };

struct FailureCase {
    const char* name;
    // Chooses the branch in CommandFailure::Run.
    Command command;
    // The file the command is given, in `dir`.
    const char* file;
    // Runs before the command, with the full path of the file and the file system whose faults it
    // may switch on.
    std::function<void(const std::string& file, FailingFileSystem& files)> arrange;
    ArchiveOutcome outcome;
    // The first line of the text, without the file: the box's words.
    std::string failure;
    // The test looks only at whether this is zero; the number itself is not compared, the words
    // are.
    int error;          // 0: no reason follows
    // Written out in full, unlike ReasonCase::words: where the system's text belongs, the case
    // adds it itself.
    std::string words;  // the reason, with the system's text where it adds
    // Set for a missing file in a folder that exists. A missing folder gives the same ENOENT but
    // expects no hint.
    bool createHint = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// For the cases where the absence of the file or its folder is already the failure.
void Nothing(const std::string&, FailingFileSystem&) {}

void ReadOnly(const std::string& file, FailingFileSystem& files) {
    WriteFile(file, FileWithARecord());
    ::chmod(file.c_str(), 0444);
    // Root writes any file: the file system refuses as it would refuse a user.
    files.EmulatePermissions();
}

const char kCannotOpen[] = "Файл архива не удается открыть";
const char kCannotCreate[] = "Файл архива не удается создать";
const char kCannotWrite[] = "Файл архива не удается записать";

// One cause can end in different outcomes: the same read-only file gives OpenFailed for a read and
// CreateFailed for a create, each with its own first words.
const FailureCase kFailureCases[] = {
    {"ReadMissingFolder", Command::Read, "нет/arch.dat", Nothing, ArchiveOutcome::OpenFailed,
     kCannotOpen, ENOENT, "папка не существует"},
    {"ReadMissingFile", Command::Read, "arch.dat", Nothing, ArchiveOutcome::OpenFailed, kCannotOpen,
     ENOENT, "файл не существует", true},
    {"ReadReadOnlyFile", Command::Read, "arch.dat", ReadOnly, ArchiveOutcome::OpenFailed,
     kCannotOpen, EACCES, "файл только для чтения"},
    {"ReadUnreadable", Command::Read, "arch.dat",
     [](const std::string& file, FailingFileSystem& files) {
         WriteFile(file, NeverFilledFile());
         // The file is there but cannot be read, and this still counts as a failure to open it,
         // with the disk's error as the reason.
         files.FailReads(EIO);
     },
     ArchiveOutcome::OpenFailed, kCannotOpen, EIO, "ошибка чтения или записи диска"},
    {"ReadDiskFull", Command::Read, "arch.dat",
     [](const std::string& file, FailingFileSystem& files) {
         WriteFile(file, NeverFilledFile());
         // The port of the fixture is closed, so no record can arrive from a device; the write
         // that fails here is one the read command makes on its own.
         files.FailWritesAfter(10, ENOSPC);
     },
     ArchiveOutcome::WriteFailed, kCannotWrite, ENOSPC, "нет места на диске"},
    {"ReadOverQuota", Command::Read, "arch.dat",
     [](const std::string& file, FailingFileSystem& files) {
         WriteFile(file, NeverFilledFile());
         files.FailWritesAfter(10, EDQUOT);
     },
     ArchiveOutcome::WriteFailed, kCannotWrite, EDQUOT,
     "нет места на диске (" + SystemText(EDQUOT) + ")"},
    {"ReadHeldByAnother", Command::Read, "arch.dat",
     [](const std::string& file, FailingFileSystem& files) {
         WriteFile(file, NeverFilledFile());
         // A refused lock has an outcome of its own, Busy, whose first words already give the
         // cause. That is why the case has error 0 and its text ends with the file.
         files.FailLock(EWOULDBLOCK);
     },
     ArchiveOutcome::Busy, "Файл архива занят другой программой", 0, ""},
    {"CreateMissingFolder", Command::Create, "нет/arch.dat", Nothing, ArchiveOutcome::CreateFailed,
     kCannotCreate, ENOENT, "папка не существует"},
    {"CreateReadOnlyFile", Command::Create, "arch.dat", ReadOnly, ArchiveOutcome::CreateFailed,
     kCannotCreate, EACCES, "файл только для чтения"},
    {"CreateDiskFull", Command::Create, "arch.dat",
     [](const std::string&, FailingFileSystem& files) { files.FailWritesAfter(0, ENOSPC); },
     ArchiveOutcome::WriteFailed, kCannotWrite, ENOSPC, "нет места на диске"},
    {"CreateWithoutRoomForTheCopy", Command::Create, "arch.dat",
     [](const std::string& file, FailingFileSystem& files) {
         WriteFile(file, FileWithARecord());
         // The existing file can still be used, but nothing new can be made beside it. The reason
         // therefore names the folder and not the file.
         files.DenyNewFiles(EACCES);
     },
     ArchiveOutcome::BackupFailed, "Копию файла архива не удается записать, файл не изменен",
     EACCES, "нет доступа к папке"},
};

// RealFileFailure reuses this fixture through TEST_F, where no parameter is set. Nothing in the
// fixture may call GetParam(), so Run is given its case as an argument.
class CommandFailure : public ::testing::TestWithParam<FailureCase> {
  protected:
    // The two commands reach the same notes by different ways: the read through the observer set
    // on the exchange, the create through its log field.
    ArchiveResult Run(const FailureCase& c, const std::string& file, ArchiveFileSystem& files) {
        if (c.command == Command::Read) {
            return ReadArchive({.exchange = exchange, .fileName = file, .files = files});
        }
        // The replacement is agreed to at once, so that the result shows the fault of the file
        // system and not a refusal by the user.
        return CreateArchive({.fileName = file,
                              .confirmReplace = [] { return true; },
                              .files = files,
                              .log = &notes});
    }

    // Members are built in the order written: the clock must come before the port, and the clock,
    // port and message boxes before the exchange made from them.
    exchange_test::TestClock clock;
    // Closed: a read that gets as far as its first request ends there.
    exchange_test::FakePort port{clock};
    ScriptedMessageBoxes messages;
    TComPortClass exchange{port, messages, clock};
    Notes notes;
    TempDir dir;
    FailingFileSystem files;

    void SetUp() override { exchange.SetObserver(&notes); }
    // The notes are declared after the exchange and so are destroyed before it; detaching them
    // here keeps the exchange from holding a pointer to a dead observer.
    void TearDown() override { exchange.SetObserver(nullptr); }
};

TEST_P(CommandFailure, NamesTheFileAndWhyInItsTextAndItsLog) {
    const FailureCase& c = GetParam();
    const std::string file = dir / c.file;
    c.arrange(file, files);

    const ArchiveResult result = Run(c, file, files);

    ASSERT_EQ(result.outcome, c.outcome);
    std::string expected = c.failure + ": " + file;
    if (c.error != 0) expected += ": " + c.words;
    if (c.createHint) expected += "; создайте его: Файл → Создать файл архива (F3)";
    EXPECT_EQ(ArchiveOutcomeText(result), expected);
    // The box says what it always said.
    EXPECT_EQ(ArchiveFailureText(result), c.failure);
    // Exactly one note, equal to the whole text: a second note, or one without the file or the
    // reason, fails the case.
    EXPECT_EQ(notes.notes, std::vector<std::string>{expected});
    // The command line names its own way to make the file.
    if (c.createHint) {
        // The second argument replaces the menu path after "создайте его: "; everything before it
        // stays the same.
        EXPECT_EQ(
            ArchiveOutcomeText(result, "orbi3-cli create " + file),
            c.failure + ": " + file + ": " + c.words + "; создайте его: orbi3-cli create " + file);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandFailure, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- real files

class RealFileFailure : public CommandFailure {};

TEST_F(RealFileFailure, AReadIntoAMissingFolderSaysSo) {
    const std::string file = dir / "нет такой папки/arch.dat";
    // No file system is passed, so the command works with its default one on the real disk.
    const ArchiveResult result = ReadArchive({.exchange = exchange, .fileName = file});
    EXPECT_EQ(ArchiveOutcomeText(result),
              std::string(kCannotOpen) + ": " + file + ": папка не существует");
}

TEST_F(RealFileFailure, AFileHeldByAnotherProgramIsNamed) {
    const std::string file = dir / "arch.dat";
    WriteFile(file, NeverFilledFile());
    // Must stay in scope until both commands have run, because they have to meet the file while it
    // is held.
    LockHolder holder(file);
    // Without the lock the commands would not meet a busy file, and the comparisons below would
    // fail for a misleading reason.
    ASSERT_TRUE(holder.Holding());

    const ArchiveResult read = ReadArchive({.exchange = exchange, .fileName = file});
    const ArchiveResult create =
        CreateArchive({.fileName = file, .confirmReplace = [] { return true; }, .log = &notes});

    EXPECT_EQ(ArchiveOutcomeText(read), "Файл архива занят другой программой: " + file);
    EXPECT_EQ(ArchiveOutcomeText(create), "Файл архива занят другой программой: " + file);
    // One note from each command, the read's through the observer and the create's through its
    // log.
    EXPECT_EQ(notes.notes.size(), 2u);
}

// Root writes read-only files: this case runs as an ordinary user
// (ctest runs it so, as archive.read_only_unprivileged).
TEST_F(RealFileFailure, AReadOnlyFileIsNamedReadOnly) {
    // The effective user is what the kernel checks. Unlike the ReadOnly arrangement above, nothing
    // here emulates permissions, so under root the commands would get past the 0444 mode.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
    const std::string file = dir / "arch.dat";
    WriteFile(file, FileWithARecord());
    ::chmod(file.c_str(), 0444);

    const ArchiveResult read = ReadArchive({.exchange = exchange, .fileName = file});
    const ArchiveResult create =
        CreateArchive({.fileName = file, .confirmReplace = [] { return true; }});

    const std::string why = ": файл только для чтения";
    EXPECT_EQ(ArchiveOutcomeText(read), std::string(kCannotOpen) + ": " + file + why);
    EXPECT_EQ(ArchiveOutcomeText(create), std::string(kCannotCreate) + ": " + file + why);
    // Neither command may have changed a byte, although the create was allowed to replace the
    // file. Mode 0444 still lets the test read it back.
    EXPECT_EQ(ReadFile(file), FileWithARecord());
}

}  // namespace
}  // namespace archive_test
