// The viewer of a kept copy puts it back in place of its archive file: the
// menu item only on copies, the question, the file and a copy of what it
// replaced on disk, and the refusal of a file another command holds. Real
// files in a temporary folder; the boxes are scripted; the file held by
// another process is held by a child made with fork.
#include <gmock/gmock.h>

#include <QFileInfo>
#include <QStatusBar>
#include <QTest>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "archive/archive_result.h"
#include "archive/archive_test_support.h"
#include "archive/history_store.h"
#include "archive/history_update.h"
#include "platform/utf8_path.h"
#include "ui/form1.h"
#include "ui/viewer.h"
#include "ui_test_support.h"

namespace {

using archive_test::Bytes;
using archive_test::LockHolder;
using archive_test::ReadFile;
using archive_test::TempDir;
using archive_test::WriteFile;

// Only a guard against a hang; a healthy test never comes near it.
constexpr int kChangeSeenMs = 20'000;

const char* const kCopy = "arch.dat.20261216-235813.bak";

// A filled archive whose ten records carry `mark` in Data0.
Bytes Archive(std::uint8_t mark) {
    ArchiveImage image;
    image.NextWriteOffset = 0;
    for (int slot = 0; slot < 10; ++slot) {
        image.Append(ToStoredForm({mark, 0, 1, 2, 3, static_cast<std::uint8_t>(slot + 1), 6, 0}));
    }
    image.WriteEndMarkers();
    return archive_test::FileOf(image);
}

const Bytes kCurrent = Archive(0x11);
const Bytes kKept = Archive(0x22);

class ViewerRestoreTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        WriteFile(archive, kCurrent);
        WriteFile(copy, kKept);
    }

    TFormViewer* Open(const std::string& path) {
        return TFormViewer::Open(path, {messages, files, SystemFileSystem()}, Form1);
    }

    // The copies of the archive file beside it now, but the one restored from.
    std::vector<std::string> OwnCopies() const {
        std::vector<std::string> found;
        for (const std::string& name : dir.Names()) {
            if (name.starts_with("arch.dat.") && name != kCopy) found.push_back(dir / name);
        }
        return found;
    }

    TempDir dir;
    const std::string archive = dir / "arch.dat";
    const std::string copy = dir / kCopy;
};

std::vector<QAction*> MenuItems(TFormViewer* viewer) {
    std::vector<QAction*> items;
    for (QAction* action : viewer->MenuFile->actions()) {
        if (!action->isSeparator()) items.push_back(action);
    }
    return items;
}

struct MenuCase {
    const char* name;
    const char* file;
    bool offered;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class ViewerRestoreMenu : public ViewerRestoreTest,
                          public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ViewerRestoreMenu, TheItemIsOnlyInTheViewerOfACopy) {
    const std::string path = dir / GetParam().file;
    WriteFile(path, kKept);
    TFormViewer* viewer = Open(path);
    ASSERT_NE(viewer, nullptr);
    const std::vector<QAction*> items = MenuItems(viewer);
    std::vector<QAction*> expected = {viewer->ASaveCsv, viewer->ASaveTable, viewer->ASaveChart,
                                      viewer->AReport};
    if (GetParam().offered) expected.push_back(viewer->ARestore);
    expected.push_back(viewer->AClose);
    EXPECT_EQ(items, expected);
    EXPECT_EQ(viewer->ARestore->text(), "Восстановить файл архива из этой копии…");
    EXPECT_TRUE(messages.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ViewerRestoreMenu,
    ::testing::Values(MenuCase{"ArchiveFile", "arch.dat", false},
                      MenuCase{"Copy", "arch.dat.20261216-235813.bak", true},
                      MenuCase{"SecondCopyOfASecond", "arch.dat.20261216-235813-2.bak", true},
                      // Not a name a copy is kept under, or not of an archive file.
                      MenuCase{"OtherBak", "arch.dat.bak", false},
                      MenuCase{"CopyOfATextFile", "notes.txt.20261216-235813.bak", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerRestoreTest, DeclinedChangesNothing) {
    TFormViewer* viewer = Open(copy);
    ASSERT_NE(viewer, nullptr);
    messages.Answer(MessageResult::No);

    viewer->ARestore->trigger();

    ASSERT_EQ(messages.Shown().size(), 1u);
    const ShownMessage& asked = messages.Shown()[0];
    EXPECT_EQ(asked.text, "Восстановить файл архива " + archive + " из копии " + copy +
                              "?\nПрежний файл будет сохранен как копия.");
    EXPECT_EQ(asked.caption, "Восстановление файла архива");
    EXPECT_EQ(asked.icon, MessageIcon::Question);
    EXPECT_EQ(asked.buttons, MessageButtons::YesNo);
    EXPECT_EQ(ReadFile(archive), kCurrent);
    EXPECT_EQ(ReadFile(copy), kKept);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"arch.dat", kCopy}));
    // The files by their names: they lie in one folder, which the box names.
    EXPECT_EQ(viewer->statusBar()->currentMessage(),
              "Файл архива не восстановлен из копии: arch.dat");
}

// The copy was kept by a read of another device into the file: the viewer
// asks whether to take that read's records out of the history as well, and
// yes leaves the history as it was before the read.
TEST_F(ViewerRestoreTest, OffersToTakeTheUndoneReadOutOfTheHistory) {
    LocalDateTime moment;
    moment.year = 2026;
    moment.month = 12;
    moment.day = 16;
    moment.hour = 23;
    moment.minute = 58;
    ASSERT_TRUE(AddReadToHistory(PathFromUtf8(archive), archive_test::ImageOf(kKept),
                                 {"/dev/ttyUSB0", 1, "9600 бит/с, 8N1"}, moment)
                    .updated);
    moment.minute = 59;
    ASSERT_TRUE(AddReadToHistory(PathFromUtf8(archive), archive_test::ImageOf(kCurrent),
                                 {"/dev/ttyUSB0", 4, "9600 бит/с, 8N1", PathFromUtf8(copy)}, moment)
                    .updated);
    TFormViewer* viewer = Open(copy);
    ASSERT_NE(viewer, nullptr);
    messages.Answer(MessageResult::Yes);
    messages.Answer(MessageResult::Yes);

    viewer->ARestore->trigger();

    ASSERT_EQ(messages.Shown().size(), 3u);
    EXPECT_EQ(messages.Shown()[1].text,
              "Убрать из истории записи, которые принесло чтение устройства 4 от 16.12.2026 "
              "23:59:00 (записей: 10)?");
    EXPECT_EQ(messages.Shown()[1].buttons, MessageButtons::YesNo);
    EXPECT_THAT(messages.Shown()[2].text, ::testing::EndsWith("; из истории убрано записей: 10"));
    auto opened = HistoryStore::Open(HistoryPathFor(PathFromUtf8(archive)), HistoryAccess::Look);
    ASSERT_TRUE(opened);
    const auto records = opened.value->AllRecords();
    ASSERT_EQ(records.value.size(), 10u);
    for (const HistoryRecord& r : records.value) EXPECT_EQ(r.data0, 0x22);
    EXPECT_EQ(opened.value->Reads().value.size(), 1u);
}

TEST_F(ViewerRestoreTest, AcceptedRestoresTheCopyAndKeepsTheFileItReplaced) {
    TFormViewer* archiveViewer = Open(archive);
    ASSERT_NE(archiveViewer, nullptr);
    ASSERT_EQ(archiveViewer->Summary().valid, 10);
    TFormViewer* viewer = Open(copy);
    ASSERT_NE(viewer, nullptr);
    messages.Answer(MessageResult::Yes);

    viewer->ARestore->trigger();

    EXPECT_EQ(ReadFile(archive), kKept);
    EXPECT_EQ(ReadFile(copy), kKept);
    const std::vector<std::string> own = OwnCopies();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(ReadFile(own[0]), kCurrent);

    const std::string told = "Файл архива " + archive + " восстановлен из копии " + copy +
                             "; прежний файл сохранен как " + own[0];
    ASSERT_EQ(messages.Shown().size(), 2u);
    const ShownMessage& box = messages.Shown()[1];
    EXPECT_EQ(box.text, told);
    EXPECT_EQ(box.caption, "Восстановление файла архива");
    EXPECT_EQ(box.icon, MessageIcon::Information);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    // The status line says it in brief, within the window at its size.
    const QString status = viewer->statusBar()->currentMessage();
    EXPECT_EQ(status, "Файл архива восстановлен из этой копии; прежний файл сохранен как " +
                          QFileInfo(QString::fromStdString(own[0])).fileName());
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_LT(viewer->statusBar()->fontMetrics().horizontalAdvance(status),
              viewer->statusBar()->width() - 40);

    // The viewer of the archive file follows it, as after a read.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return archiveViewer->Proxy().index(0, ArchiveTableModel::kData0).data().toString() ==
                   "22";
        },
        kChangeSeenMs));

    // Restored once more from the copy just kept: undone.
    TFormViewer* ownViewer = Open(own[0]);
    ASSERT_NE(ownViewer, nullptr);
    messages.Answer(MessageResult::Yes);
    ownViewer->ARestore->trigger();
    EXPECT_EQ(ReadFile(archive), kCurrent);
}

// Another process, or another command of this one, holds the file.
struct HeldCase {
    const char* name;
    bool otherProcess;
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class ViewerRestoreHeld : public ViewerRestoreTest,
                          public ::testing::WithParamInterface<HeldCase> {};

TEST_P(ViewerRestoreHeld, AHeldFileIsRefusedWithItsWords) {
    std::unique_ptr<LockHolder> holder;
    ArchiveFd held(SystemFileSystem(), kNoFile);
    if (GetParam().otherProcess) {
        holder = std::make_unique<LockHolder>(archive);
        ASSERT_TRUE(holder->Holding());
    } else {
        ASSERT_EQ(OpenArchiveFile(SystemFileSystem(), archive, FileAccess::ReadWrite,
                                  FileCreation::Existing, ArchiveLock::Exclusive, held),
                  OpenResult::Opened);
    }
    TFormViewer* viewer = Open(copy);
    ASSERT_NE(viewer, nullptr);
    messages.Answer(MessageResult::Yes);

    viewer->ARestore->trigger();

    const std::string told = "Файл архива занят другой программой: " + archive;
    ASSERT_EQ(messages.Shown().size(), 2u);
    const ShownMessage& box = messages.Shown()[1];
    EXPECT_EQ(box.text, told);
    EXPECT_EQ(box.caption, "Восстановление файла архива");
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(viewer->statusBar()->currentMessage(),
              "Файл архива занят другой программой: arch.dat");
    EXPECT_EQ(ReadFile(archive), kCurrent);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"arch.dat", kCopy}));
}

INSTANTIATE_TEST_SUITE_P(Holders, ViewerRestoreHeld,
                         ::testing::Values(HeldCase{"AnotherProcess", true},
                                           HeldCase{"AnOpenLock", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
