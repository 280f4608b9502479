// The archive file choice and the create command on real files in a
// temporary folder, with scripted dialog and message boxes; file-system
// failures come from a file system that fails on request.
// Linux only: the cases make FIFOs, sockets and read-only files with POSIX
// calls and hold the lock from another process made with fork.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_test_support.h"
#include "exchange/comportclass.h"
#include "platform/clock.h"
#include "serial/comport.h"
#include "support/scripted.h"
#include "support/virtual_clock.h"
#include "ui/archive_window.h"

namespace archive_test {
namespace {

// Runs the file choice and the create command on a context wired to scripted dialogs, scripted
// message boxes and a file system that logs its calls and can be told to fail. A test queues the
// answers and faults first, since the command runs to its end in one call. It then compares the
// outcome with four traces: the boxes shown, the bytes on disk, the names left in the folder and
// the logged calls. The parameterised suites derive from the same fixture and add only their case
// tables, apart from the one that forks a child to be killed in mid-command.
const char* const kCreateTitle = "Создание файла архива";
// The expected boxes are spelled exactly as Describe prints them: kind, quoted text, quoted
// caption, icon, buttons. A change to that format has to be made in these strings too.
const std::string kQuestionBox =
    "Box \"Файл с таким именем существует.\nСоздать его заново?\" \"Создание файла\" Question "
    "YesNo";
const std::string kCannotCreateBox =
    "Box \"Файл архива не удается создать\" \"Создание файла\" Warning Ok";
const std::string kCannotWriteBox = "Box \"Файл архива не удается записать\" \"Ошибка\" Error Ok";
const std::string kBusyBox =
    "Box \"Файл архива занят другой программой\" \"Создание файла\" Warning Ok";

// The two tables are indexed by the enumerators' numeric values, so their order must follow the
// enums' order, and a new icon or button set needs its name added here, or the index runs past the
// table. A plain ShowMessage returns before its icon and buttons are looked at.
std::string Describe(const ShownMessage& m) {
    const char* icons[] = {"Warning", "Error", "Information", "Question"};
    const char* buttons[] = {"Ok", "YesNo", "RetryCancel"};
    if (m.kind != ShownMessage::Kind::Box) return "ShowMessage \"" + m.text + "\"";
    return "Box \"" + m.text + "\" \"" + m.caption + "\" " + icons[static_cast<int>(m.icon)] + " " +
           buttons[static_cast<int>(m.buttons)];
}

std::string CreatedBox(const std::string& name) {
    return "Box \"Создан файл архива " + name + "\" \"Подтверждение\" Information Ok";
}

// Follows symbolic links, as stat does. The mask keeps the permission, set-id and sticky bits and
// drops the file type. A file that cannot be examined gives 0, so a comparison with a real mode
// fails instead of stopping the test.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Members are initialised in the order they are declared, and `exchange` and `context` are built
// from the ones above them, so both must stay below what they are given.
class ArchiveFiles : public ::testing::Test {
  protected:
    std::vector<std::string> Shown() const {
        std::vector<std::string> all;
        for (const ShownMessage& m : messages.Shown()) all.push_back(Describe(m));
        return all;
    }

    // Queues one dialog answer and runs the command; no name means that the dialog is cancelled.
    // The answer to the question box is separate: a test that wants No queues it beforehand, while
    // tests that queue nothing count on the question being taken as Yes.
    ArchiveOutcome Create(const std::optional<std::string>& name) {
        if (name) {
            dialog.Choose(*name);
        } else {
            dialog.Cancel();
        }
        return CreateArchiveCommand(context).outcome;
    }

    ScriptedMessageBoxes messages;
    ScriptedFileDialog dialog;
    NoArchiveProgressView view;
    VirtualClock clock;
    TComPort port;
    TComPortClass exchange{port, messages, clock};
    FailingFileSystem files;
    ArchiveCommandContext context{dialog, messages, view, exchange, files};
    TempDir dir;
};

// ------------------------------------------------------------- file choice

struct ChoiceCase {
    const char* name;
    // One answer for each time the dialog is expected to open, in order.
    std::vector<std::optional<std::string>> answers;  // nullopt: cancel
    bool accepted;
    // What the context must hold afterwards, also when the choice was not accepted.
    std::string fileName;
    std::string fileExt;
    int warnings;
};

// GoogleTest finds this by argument type and prints the case's name in failures; without it the
// struct would be shown as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

// Only a dot in the last part of the path starts an extension, and the last such dot counts:
// "dir.x/a" has none and becomes "dir.x/a.dat", while "a.b.dat" is taken as it is. When ".dat" is
// added to the name, the stored extension stays empty, which is why those rows expect "".
const ChoiceCase kChoiceCases[] = {
    {"Dat", {"a.dat"}, true, "a.dat", ".dat", 0},
    {"NoExtension", {"a"}, true, "a.dat", "", 0},
    {"NoExtensionDotInFolder", {"dir.x/a"}, true, "dir.x/a.dat", "", 0},
    {"FullPath", {"/tmp/x/archive.dat"}, true, "/tmp/x/archive.dat", ".dat", 0},
    {"TwoDots", {"a.b.dat"}, true, "a.b.dat", ".dat", 0},
    // A name that is only the extension is a hidden file named ".dat".
    {"OnlyTheExtension", {"dir/.dat"}, true, "dir/.dat", ".dat", 0},
    {"UpperCaseRefusedThenNext", {"a.DAT", "b.dat"}, true, "b.dat", ".dat", 1},
    {"OtherExtensionRefusedTwice", {"a.txt", "a.da", "c"}, true, "c.dat", "", 2},
    {"TrailingDotRefused", {"a.", "a.dat"}, true, "a.dat", ".dat", 1},
    // The refused name is what the choice last set; cancelling keeps it.
    {"RefusedThenCancelled", {"a.txt", std::nullopt}, false, "a.txt", ".txt", 1},
    {"Cancelled", {std::nullopt}, false, "previous.dat", ".dat", 0},
};

class ChooseFile : public ArchiveFiles, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ChooseFile, AcceptsOnlyDatOrNoExtension) {
    const ChoiceCase& c = GetParam();
    // A choice made earlier, so that the Cancelled case can tell "left alone" from "cleared".
    context.fileName = "previous.dat";
    context.fileExt = ".dat";
    for (const auto& answer : c.answers) {
        if (answer) {
            dialog.Choose(*answer);
        } else {
            dialog.Cancel();
        }
    }
    // A single call has to use up the whole queue: for {"a.txt", "a.da", "c"} it warns twice,
    // reopens the dialog twice and returns with "c.dat".
    EXPECT_EQ(ChooseArchiveFile(context, "Заголовок", "Подпись"), c.accepted);
    EXPECT_EQ(context.fileName, c.fileName);
    EXPECT_EQ(context.fileExt, c.fileExt);
    EXPECT_EQ(Shown(),
              std::vector<std::string>(static_cast<std::size_t>(c.warnings),
                                       "Box \"Неверно задано имя файла\" \"Подпись\" Warning Ok"));
    // One title per answer shows that the dialog opened exactly as often as scripted: a refusal
    // brings it back and an accepted name ends the loop.
    EXPECT_EQ(dialog.Titles(), std::vector<std::string>(c.answers.size(), "Заголовок"));
    // The choice judges the name alone; whether the file exists is left to the create command.
    EXPECT_TRUE(files.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooseFile, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- create

TEST_F(ArchiveFiles, NewNameWithoutExtensionIsCreatedAsDat) {
    const std::string name = dir / "x";
    EXPECT_EQ(Create(name), ArchiveOutcome::Created);
    EXPECT_EQ(context.fileName, name + ".dat");
    EXPECT_EQ(context.fileExt, "");
    EXPECT_EQ(dialog.Titles(), std::vector<std::string>{kCreateTitle});
    EXPECT_EQ(Shown(), std::vector<std::string>{CreatedBox(name + ".dat")});
    EXPECT_EQ(ReadFile(name + ".dat"), NeverFilledFile());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"x.dat"});

    // The bytes are also decoded, so that an image which reads back as never filled, with every
    // slot equal to a default record, is tied to the file's content.
    const ArchiveImage image = ImageOf(ReadFile(name + ".dat"));
    EXPECT_TRUE(image.IsNeverFilled());
    for (const ArchiveRecord& slot : image.Ring) EXPECT_EQ(slot, ArchiveRecord{});

    // The mask can be read only by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the new file must have 0666 & ~022 = 0644, the mode an ordinary new file gets,
    // although its content goes through a temporary copy.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(ModeOf(name + ".dat"), 0666u & ~mask);
}

TEST_F(ArchiveFiles, UpperCaseExtensionIsRefusedUnderTheCreateCaption) {
    dialog.Choose(dir / "x.DAT");
    dialog.Cancel();
    EXPECT_EQ(CreateArchiveCommand(context).outcome, ArchiveOutcome::Cancelled);
    EXPECT_EQ(Shown(), std::vector<std::string>{
                           "Box \"Неверно задано имя файла\" \"задание имени файла\" Warning Ok"});
    EXPECT_EQ(dialog.Titles(), (std::vector<std::string>{kCreateTitle, kCreateTitle}));
    EXPECT_TRUE(dir.Names().empty());
}

// The parameter is the size in bytes of the file that is already there.
class Recreate : public ArchiveFiles, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(Recreate, YesLeavesExactly8196BytesOfFF) {
    const std::string name = dir / "old.dat";
    Bytes before(GetParam());
    // The pattern counts up and wraps at 256, so only every 256th byte is 0xFF and old content
    // left in the file would show against the expected fill.
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(i);
    WriteFile(name, before);
    // An unusual mode, chosen apart from what a new file would get under a common mask such as 022
    // (0644), so that finding 0604 afterwards means it was carried over.
    ASSERT_EQ(::chmod(name.c_str(), 0604), 0);

    EXPECT_EQ(Create(name), ArchiveOutcome::Created);

    EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestionBox, CreatedBox(name)}));
    EXPECT_EQ(ReadFile(name), NeverFilledFile());
    EXPECT_EQ(ModeOf(name), 0604u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.dat"});
}

// Empty, shorter than an archive, exactly its size, and longer: from 20000 bytes the last 11804
// have to go, which overwriting the start alone would not do.
INSTANTIATE_TEST_SUITE_P(Sizes, Recreate, ::testing::Values(0u, 100u, 8196u, 20000u));

TEST_F(ArchiveFiles, NoLeavesTheFileAsItWas) {
    const std::string name = dir / "old.dat";
    const Bytes before(9000, 0x3C);
    WriteFile(name, before);
    messages.Answer(MessageResult::No);
    EXPECT_EQ(Create(name), ArchiveOutcome::Declined);
    EXPECT_EQ(Shown(), std::vector<std::string>{kQuestionBox});
    EXPECT_EQ(ReadFile(name), before);
    EXPECT_EQ(context.fileName, name);
    // An unchanged file could also have been rewritten with the same bytes; the log rules that
    // out.
    EXPECT_EQ(files.CountCalls("pwrite"), 0);
}

TEST_F(ArchiveFiles, ExistenceTestReleasesTheFileBeforeAsking) {
    const std::string name = dir / "old.dat";
    WriteFile(name, Bytes(10, 1));
    std::vector<std::string> callsAtQuestion;
    // The log is copied at the moment the box appears, because the calls that follow would hide
    // whether the file was still open then. A file held open during the question would be kept
    // from other programs for as long as the user takes to answer.
    messages.onShow = [&](const ShownMessage&) { callsAtQuestion = files.calls; };
    messages.Answer(MessageResult::No);
    Create(name);
    EXPECT_EQ(callsAtQuestion, (std::vector<std::string>{"open " + name, "close " + name}));
}

// A read-only file or folder, as a user who is not root meets it: the
// existence test fails, no question is asked, and creation fails.
struct DeniedCase {
    const char* name;
    bool emulated;  // through the file system's permission rules, else real
    bool readOnlyFolder;
};

void PrintTo(const DeniedCase& c, std::ostream* os) { *os << c.name; }

class CreateDenied : public ArchiveFiles, public ::testing::WithParamInterface<DeniedCase> {};

TEST_P(CreateDenied, ReadOnlyIsNotCreated) {
    const DeniedCase& c = GetParam();
    if (!c.emulated && ::geteuid() == 0) {
        GTEST_SKIP() << "root writes read-only files; the emulated case covers this";
    }
    if (c.emulated) files.EmulatePermissions();
    // "ro.dat" lies in a folder that can be written, where renaming a copy over it would succeed
    // whatever the file's own mode. The case therefore requires that the file's permission is
    // respected and not only the folder's.
    const std::string name = c.readOnlyFolder ? dir / "sub/new.dat" : dir / "ro.dat";
    const Bytes before(500, 0x42);
    if (c.readOnlyFolder) {
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0555), 0);
    } else {
        WriteFile(name, before);
        ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    }

    EXPECT_EQ(Create(name), ArchiveOutcome::CreateFailed);

    EXPECT_EQ(Shown(), std::vector<std::string>{kCannotCreateBox});
    if (c.readOnlyFolder) {
        EXPECT_FALSE(FileExists(name));
    } else {
        EXPECT_EQ(ReadFile(name), before);
        EXPECT_EQ(ModeOf(name), 0444u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateDenied,
                         ::testing::Values(DeniedCase{"ReadOnlyFileEmulated", true, false},
                                           DeniedCase{"ReadOnlyFileReal", false, false},
                                           DeniedCase{"ReadOnlyFolderEmulated", true, true},
                                           DeniedCase{"ReadOnlyFolderReal", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveFiles, MissingFolderIsNotCreated) {
    // None of the folders on the path exists, and the empty listing below shows that the command
    // does not make them.
    const std::string name = dir / "no/such/folder/x.dat";
    EXPECT_EQ(Create(name), ArchiveOutcome::CreateFailed);
    EXPECT_EQ(Shown(), std::vector<std::string>{kCannotCreateBox});
    EXPECT_TRUE(dir.Names().empty());
}

TEST_F(ArchiveFiles, FolderThatAdmitsNoNewFileCannotTakeANewArchive) {
    files.DenyNewFiles();
    EXPECT_EQ(Create(dir / "x.dat"), ArchiveOutcome::CreateFailed);
    EXPECT_EQ(Shown(), std::vector<std::string>{kCannotCreateBox});
    EXPECT_TRUE(dir.Names().empty());
}

TEST_F(ArchiveFiles, FolderThatAdmitsNoNewFileStillRewritesAnExistingOne) {
    const std::string name = dir / "old.dat";
    // Longer than an archive, so writing in place must also cut the file to 8196 bytes.
    WriteFile(name, Bytes(30000, 0x01));
    files.DenyNewFiles();
    EXPECT_EQ(Create(name), ArchiveOutcome::Created);
    EXPECT_EQ(ReadFile(name), NeverFilledFile());
    // With no new file allowed there can be no copy to rename, so the existing file itself is
    // written and must be the one flushed, once.
    EXPECT_EQ(files.CountCalls("rename"), 0);
    EXPECT_EQ(files.CountCalls("fsync " + name), 1);
}

// Writing fails: reported instead of the confirmation, and nothing half
// made is left.
struct CreateWriteCase {
    const char* name;
    bool existing;
    // Sets up the fault; run after the old file is written and before the command.
    std::function<void(FailingFileSystem&)> arrange;
    // True where the fault hits the temporary copy, before the file itself is touched. False for
    // writing in place, where the old content may already be gone and is not compared.
    bool originalIntact;
};

void PrintTo(const CreateWriteCase& c, std::ostream* os) { *os << c.name; }

// The IsTemporaryName filter confines a fault to the copy. The in-place rows deny new files first,
// because otherwise the command would make a copy and not reach the path under test.
const CreateWriteCase kCreateWriteCases[] = {
    {"NewFileCopyWriteFails", false,
     [](FailingFileSystem& f) { f.FailWritesAfter(100, ENOSPC, IsTemporaryName); }, true},
    {"NewFileCopyFlushFails", false,
     [](FailingFileSystem& f) { f.FailFsync(EIO, IsTemporaryName); }, true},
    {"ExistingCopyWriteFails", true,
     [](FailingFileSystem& f) { f.FailWritesAfter(8000, ENOSPC, IsTemporaryName); }, true},
    {"ExistingCopyFlushFails", true,
     [](FailingFileSystem& f) { f.FailFsync(EIO, IsTemporaryName); }, true},
    {"ExistingInPlaceWriteFails", true,
     [](FailingFileSystem& f) {
         f.DenyNewFiles();
         f.FailWritesAfter(10, EIO);
     },
     false},
    {"ExistingInPlaceCutFails", true,
     [](FailingFileSystem& f) {
         f.DenyNewFiles();
         f.FailFtruncate(EIO);
     },
     false},
    {"ExistingInPlaceFlushFails", true,
     [](FailingFileSystem& f) {
         f.DenyNewFiles();
         f.FailFsync(EIO);
     },
     false},
};

class CreateWriteFails : public ArchiveFiles,
                         public ::testing::WithParamInterface<CreateWriteCase> {};

TEST_P(CreateWriteFails, IsReportedInsteadOfTheConfirmation) {
    const CreateWriteCase& c = GetParam();
    const std::string name = dir / "x.dat";
    // The 12000 bytes exceed the 8196 of an archive, so that writing in place has 3804 bytes to
    // cut off; ExistingInPlaceCutFails depends on that.
    const Bytes before(12000, 0x24);
    if (c.existing) WriteFile(name, before);
    c.arrange(files);

    EXPECT_EQ(Create(name), ArchiveOutcome::WriteFailed);

    if (c.existing) {
        EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestionBox, kCannotWriteBox}));
        // The failed copy must be gone too, not only the confirmation withheld.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"x.dat"});
        if (c.originalIntact) {
            EXPECT_EQ(ReadFile(name), before);
        }
    } else {
        EXPECT_EQ(Shown(), std::vector<std::string>{kCannotWriteBox});
        EXPECT_TRUE(dir.Names().empty());
    }
    // A failed flush is final.
    EXPECT_LE(files.CountCalls("fsync"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, CreateWriteFails, ::testing::ValuesIn(kCreateWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveFiles, ABackupThatCannotBeWrittenIsToldAfterTheQuestion) {
    const std::string name = dir / "full.dat";
    ArchiveImage image;
    // One 8-byte record in slot 0 and the next write at byte 8: an archive with data, which makes
    // the command take a backup before it rewrites the file.
    image.NextWriteOffset = 8;
    image.Ring[0] = {1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes before = FileOf(image);
    WriteFile(name, before);
    // Only the backup's path fails; every other write would go through, so the outcome can come
    // from nothing else.
    files.FailWritesAfter(0, ENOSPC,
                          [](const std::string& path) { return path.ends_with(".bak"); });

    EXPECT_EQ(Create(name), ArchiveOutcome::BackupFailed);

    EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestionBox,
                                                 std::string("Box \"") + kCreateBackupFailedText +
                                                     "\" \"Создание файла\" Error Ok"}));
    // Without a backup the data must stay where it is, and no partial ".bak" may remain beside it.
    EXPECT_EQ(ReadFile(name), before);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"full.dat"});
}

// ------------------------------------------------------------- only regular files

class CreateOverNode : public ArchiveFiles, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(CreateOverNode, OnlyARegularFileIsCreatedAgain) {
    const NodeKind kind = GetParam().kind;
    const std::string name = dir / "x.dat";
    ASSERT_TRUE(MakeNode(kind, name, Bytes(100, 0x42)));

    const ArchiveOutcome outcome = Create(name);

    // Checked for every kind, since a rename over the name would leave a regular file in place of
    // the link or special file.
    EXPECT_TRUE(IsNodeOfKind(kind, name));
    // The one kind that is accepted: the link stays and the new content goes to the file it points
    // to. The return skips the checks below, which describe a refusal.
    if (kind == NodeKind::SymlinkToRegular) {
        EXPECT_EQ(outcome, ArchiveOutcome::Created);
        EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestionBox, CreatedBox(name)}));
        EXPECT_EQ(ReadFile(name + ".target"), NeverFilledFile());
        return;
    }
    // As a file that cannot be opened for update: no question, refused at
    // once, nothing written and the thing left as it is.
    EXPECT_EQ(outcome, ArchiveOutcome::CreateFailed);
    EXPECT_EQ(Shown(), std::vector<std::string>{kCannotCreateBox});
    EXPECT_EQ(files.CountCalls("pwrite"), 0);
    EXPECT_EQ(files.CountCalls("rename"), 0);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"x.dat"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, CreateOverNode, ::testing::ValuesIn(kNodeCases), NodeCaseName());

// ------------------------------------------------------------- one command per file

TEST_F(ArchiveFiles, FileHeldByAnotherProcessIsRefusedBeforeTheQuestion) {
    const std::string name = dir / "x.dat";
    // Zeros of the right size: the new content is all 0xFF, so even a single byte written would
    // show.
    const Bytes before(kArchiveFileSize, 0x00);
    WriteFile(name, before);
    LockHolder holder(name);
    ASSERT_TRUE(holder.Holding());

    EXPECT_EQ(Create(name), ArchiveOutcome::Busy);

    EXPECT_EQ(Shown(), std::vector<std::string>{kBusyBox});
    EXPECT_EQ(ReadFile(name), before);
    EXPECT_EQ(files.CountCalls("pwrite"), 0);

    // The lock ends with the process that held it, so the same command must now succeed with no
    // clean-up in between.
    ASSERT_TRUE(holder.Kill());
    messages.Clear();
    EXPECT_EQ(Create(name), ArchiveOutcome::Created);
    EXPECT_EQ(ReadFile(name), NeverFilledFile());
}

TEST_F(ArchiveFiles, FileTakenByAnotherProcessDuringTheQuestionIsRefused) {
    const std::string name = dir / "x.dat";
    const Bytes before(kArchiveFileSize, 0x00);
    WriteFile(name, before);
    std::unique_ptr<LockHolder> holder;
    // The hook runs for every box, the busy one included; the test on `holder` keeps it from
    // starting a second process. The lock is thus taken after the existence test has released the
    // file and before the command opens it again to write.
    messages.onShow = [&](const ShownMessage&) {
        if (!holder) holder = std::make_unique<LockHolder>(name);
    };

    EXPECT_EQ(Create(name), ArchiveOutcome::Busy);

    ASSERT_TRUE(holder && holder->Holding());
    EXPECT_EQ(Shown(), (std::vector<std::string>{kQuestionBox, kBusyBox}));
    EXPECT_EQ(ReadFile(name), before);
}

// ------------------------------------------------------------- killed during the write

// Where the command is killed: at the first logged call that matches.
struct KillCase {
    const char* name;
    // Given the text of a logged call, a verb and its path, as in "fsync /folder/x.dat".
    std::function<bool(const std::string& call)> at;
    bool copyLeft;  // a stale copy is left beside the file
    bool replaced;  // the file already holds the new content
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

// The space after the verb makes the whole word match, and the ending limits the match to the
// temporary copy.
bool IsCopyCall(const std::string& call, const std::string& verb) {
    return call.starts_with(verb + " ") && call.ends_with(".tmp");
}

class CreateKilled : public ArchiveFiles, public ::testing::WithParamInterface<KillCase> {
  protected:
    // Runs the create command in a child process that is killed at that
    // point; true when it died so.
    bool CreateAndDie(const std::string& name) {
        // The child works on its own copy of the fixture, so the hook and the answer set there do
        // not reach the parent, whose `files` and `messages` stay ready for the next command.
        const pid_t pid = ::fork();
        if (pid == 0) {
            const auto& at = GetParam().at;
            // A call is reported before it is carried out: a kill at the rename is expected to
            // leave the old content. SIGKILL cannot be caught, so no destructor or error path of
            // the command gets to tidy up.
            files.onCall = [&at](const std::string& call) {
                if (at(call)) ::raise(SIGKILL);
            };
            messages.Answer(MessageResult::Yes);
            Create(name);
            ::_exit(0);
        }
        // A child that passes no matching call leaves through _exit with status 0, which gives
        // false here, so a kill point that no longer occurs fails the test. _exit also skips the
        // destructors, and the child does not remove the folder that the parent still needs. A
        // failed fork gives false as well.
        int status = 0;
        return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) &&
               WTERMSIG(status) == SIGKILL;
    }
};

TEST_P(CreateKilled, LeavesTheFileWholeAndTheNextCommandRemovesTheCopy) {
    const KillCase& c = GetParam();
    const std::string name = dir / "x.dat";
    const Bytes before(kArchiveFileSize, 0x00);
    WriteFile(name, before);
    WriteFile(dir / ".y.dat.k3x9q0ab.tmp", Bytes(10, 0x11));  // another archive's

    ASSERT_TRUE(CreateAndDie(name));

    // Either all old or all new content, with no mixture allowed at any of the points.
    EXPECT_EQ(ReadFile(name), c.replaced ? NeverFilledFile() : before);
    const auto names = dir.Names();
    // A copy is named after its archive, with a leading dot and a varying part before ".tmp"; the
    // prefix keeps the copy of y.dat out of the count.
    const auto copies = std::count_if(names.begin(), names.end(), [](const std::string& n) {
        return n.starts_with(".x.dat.") && n.ends_with(".tmp");
    });
    EXPECT_EQ(copies, c.copyLeft ? 1 : 0);

    // This second command runs in the parent without the hook. It must remove the stale copy of
    // x.dat and leave that of y.dat, which might belong to a command still running.
    messages.Answer(MessageResult::Yes);
    EXPECT_EQ(Create(name), ArchiveOutcome::Created);
    EXPECT_EQ(ReadFile(name), NeverFilledFile());
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{".y.dat.k3x9q0ab.tmp", "x.dat"}));
}

// The first three points come before the rename takes effect, so the old file stands and the copy
// is left. By the folder's flush the rename has turned the copy into x.dat, hence new content and
// no copy.
INSTANTIATE_TEST_SUITE_P(
    Points, CreateKilled,
    ::testing::Values(
        KillCase{"AtTheCopysFirstWrite",
                 [](const std::string& call) { return IsCopyCall(call, "pwrite"); }, true, false},
        KillCase{"AtTheCopysFlush",
                 [](const std::string& call) { return IsCopyCall(call, "fsync"); }, true, false},
        KillCase{"AtTheRename", [](const std::string& call) { return call.starts_with("rename "); },
                 true, false},
        KillCase{"AtTheFolderFlush",
                 [](const std::string& call) {
                     // Neither the copy nor the file: the folder.
                     return call.starts_with("fsync ") && !call.ends_with(".tmp") &&
                            !call.ends_with(".dat");
                 },
                 false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveFiles, SymbolicLinkStaysALinkToTheRewrittenFile) {
    const std::string target = dir / "real.dat";
    const std::string link = dir / "link.dat";
    WriteFile(target, Bytes(100, 0));
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(Create(link), ArchiveOutcome::Created);
    struct stat info {};
    // lstat looks at the link itself; stat would follow it and report a regular file in either
    // case.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile(target), NeverFilledFile());
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"link.dat", "real.dat"}));
}

// A rename would put a new file under a.dat only and leave b.dat with the old content, so a file
// with several names has to be written in place.
TEST_F(ArchiveFiles, HardLinkedFileIsRewrittenUnderEveryName) {
    const std::string name = dir / "a.dat";
    const std::string other = dir / "b.dat";
    WriteFile(name, Bytes(100, 0));
    ASSERT_EQ(::link(name.c_str(), other.c_str()), 0);
    EXPECT_EQ(Create(name), ArchiveOutcome::Created);
    EXPECT_EQ(ReadFile(other), NeverFilledFile());
    EXPECT_EQ(ReadFile(name), NeverFilledFile());
}

TEST_F(ArchiveFiles, RewrittenFileKeepsItsOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    const std::string name = dir / "owned.dat";
    WriteFile(name, Bytes(100, 0));
    // The numbers need no accounts behind them. A copy made by root would belong to root, so
    // finding both ids afterwards shows that the ownership was kept.
    ASSERT_EQ(::chown(name.c_str(), 4321, 4322), 0);
    EXPECT_EQ(Create(name), ArchiveOutcome::Created);
    struct stat info {};
    ASSERT_EQ(::stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
    EXPECT_EQ(ReadFile(name), NeverFilledFile());
}

TEST_F(ArchiveFiles, RenameRefusedFallsBackToWritingInPlace) {
    const std::string name = dir / "old.dat";
    WriteFile(name, Bytes(9000, 7));
    // Here the copy can be made but not moved into place. The command must then write the file
    // itself, cut it from 9000 bytes to 8196 and remove the unused copy, which the listing at the
    // end checks.
    files.FailRename(EPERM);
    EXPECT_EQ(Create(name), ArchiveOutcome::Created);
    EXPECT_EQ(ReadFile(name), NeverFilledFile());
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"old.dat"});
}

}  // namespace
}  // namespace archive_test
