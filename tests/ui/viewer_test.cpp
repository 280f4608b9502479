// The archive viewer on the offscreen platform: reached from the main
// window, its table, filter and sorting, its charts, its exports, and its
// reloading when the file changes on disk. Real files in a temporary folder;
// the file dialogs and boxes are scripted.
#include "ui/viewer.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <cstring>
#include <fstream>
#include <iterator>

#include "archive/archive_commands.h"
#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "archive/archive_walk.h"
#include "ui/form1.h"
#include "ui/form_style.h"
#include "ui/viewer_charts.h"
#include "ui_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Only a guard against a hang; a healthy test never comes near it.
constexpr int kChangeSeenMs = 20'000;

// The open dialog has this text as its title and the warning box for a damaged file has it as its
// caption, so both are compared with one constant.
constexpr const char* kOpenTitle = "Открытие файла архива";

// Record p of a device archive whose records lie half an hour apart, the
// newest (p = 0) at 23:30:00 15.06, in a year without 29.02.
ArchiveRecord HalfHourly(int p) {
    // February has 28 days here and in the sum below. The two must agree, or every May and June
    // date built from them moves by a day.
    static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Minutes since the start of the year. January to May are 151 days and 14 full days of June
    // follow, so p = 0 is day 165, minute 1410, which is 23:30 on 15.06. Each step of p takes off
    // 30 minutes: p = 1019 takes off 30570, or 21 days and 5 h 30 min, and lands on 18:00 of
    // 25.05.
    const int minutes = (31 + 28 + 31 + 30 + 31 + 14) * 1440 + 23 * 60 + 30 - p * 30;
    int day = minutes / 1440;
    int month = 0;
    while (day >= kMonthDays[month]) day -= kMonthDays[month++];
    const int minute = minutes % 1440;
    // The data bytes come from p, so a test can work out what any row must show: p = 1019 gives
    // Data0 19 (0x13), Data1 254 (0xFE) and Data7 251 (0xFB). Data0 stays below 200, so no
    // ordinary record carries the 0xFF that FullArchive puts into its end markers. Day and month
    // were counted from 0, hence the + 1.
    return {static_cast<std::uint8_t>(p % 200),
            static_cast<std::uint8_t>(p / 4),
            0,
            static_cast<std::uint8_t>(minute % 60),
            static_cast<std::uint8_t>(minute / 60),
            static_cast<std::uint8_t>(day + 1),
            static_cast<std::uint8_t>(month + 1),
            static_cast<std::uint8_t>(p % 256)};
}

// What a complete first read of that device leaves: the newest record in
// slot 1023, 1020 records from 18:00:00 25.05 over 22 days, end markers in
// slots 3 to 0, NextWriteOffset 0.
ArchiveImage FullArchive() {
    ArchiveImage image;
    for (int p = 0; p < kRingSlots; ++p) {
        ArchiveRecord record = HalfHourly(p);
        // p = 1020 to 1023 become markers by Data0 alone. They keep their times, 17:30 back to
        // 16:00 of 25.05, and so are still found by a filter on time.
        if (p >= kRingSlots - kEndMarkerCount) record.Data0 = 0xFF;
        // Filled backwards: p = 0 goes to slot 1023 and p = 1023 to slot 0. In the table's first
        // order, row r is therefore slot 1023 - r, which is how the tests aim a changed slot at a
        // known row.
        image.Ring[static_cast<std::size_t>(kRingSlots - 1 - p)] = record;
    }
    // The next write would go to slot 0, so the newest record is the one before it around the
    // ring, in slot 1023.
    image.NextWriteOffset = 0;
    return image;
}

// The result is a vector of its own, so a test can shorten or damage the bytes before writing
// them.
Bytes FileOf(const ArchiveImage& image) {
    const auto bytes = image.Bytes();
    return Bytes(bytes.begin(), bytes.end());
}

// Empties and refills the file under its own name, so it also plays the part of a program that
// writes in place, unlike ReplaceByRename. The stream closes on return, so the bytes are out of
// its buffer before a viewer reads the file.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Binary mode brings back line ends and a byte order mark exactly as stored. A file that cannot be
// opened gives an empty result, which then fails the caller's comparison.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// As the read and create commands write: a new file renamed over the old.
void ReplaceByRename(const std::string& path, const Bytes& bytes) {
    // The new file is made beside the old one, because a rename is not sure to work from one file
    // system to another.
    const std::string temporary = path + ".new";
    WriteFile(temporary, bytes);
    // A failed assertion here leaves only this helper. The calling test goes on and then fails at
    // its own wait for the change.
    ASSERT_EQ(std::rename(temporary.c_str(), path.c_str()), 0);
}

// Gives each test a folder of its own, a ready archive file, a way to open it without the dialog,
// and access to the cells as the table shows them.
class ViewerTest : public UiTest {
  protected:
    // The base class is set up first, since the tests need its main window and scripted dialogs.
    // Without a valid folder no test could write its files, so the test stops here.
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
    }

    // Only puts the name together. The file need not exist, and neither need its folder, which the
    // tests of missing files and failed exports make use of.
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    // Overwrites any earlier arch.dat of the test. A test that needs a changed archive writes its
    // own image instead of calling this.
    std::string FullFile() {
        const std::string path = Path("arch.dat");
        WriteFile(path, FileOf(FullArchive()));
        return path;
    }

    // Goes past the menu and the open dialog, so the scripted file dialogs count only what the
    // test itself does later, such as an export. The tests check the result for null before they
    // use it.
    TFormViewer* Open(const std::string& path) {
        return TFormViewer::Open(path, {messages, files, SystemFileSystem()}, Form1);
    }

    // Viewers are children of the main window and are listed in the order they were made, so the
    // last in the list is the one opened last.
    QList<TFormViewer*> Viewers() const { return Form1->findChildren<TFormViewer*>(); }

    // The text a table cell shows, by the row the user sees.
    static QString Cell(TFormViewer* viewer, int row, int column, int role = Qt::DisplayRole) {
        // Goes through the proxy, so the row is counted after sorting and filtering. Another role
        // gives the cell's tooltip in the same way.
        return viewer->Proxy().index(row, column).data(role).toString();
    }

  private:
    // Made anew for each test and removed with everything in it when the fixture is destroyed.
    QTemporaryDir dir_;
};

// ------------------------------------------------------- reaching the viewer

TEST_F(ViewerTest, MenuItemAndToolBarButtonComeAfterTheSpecifiedOnes) {
    ShowMainWindow();
    // The position is part of the test: the item is third, with two entries kept ahead of it.
    EXPECT_EQ(Form1->N1File->actions().at(2), Form1->AViewArchive);
    EXPECT_EQ(Form1->AViewArchive->text(), "Просмотр архива…");
    EXPECT_EQ(Form1->AViewArchive->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_FALSE(Form1->AViewArchive->icon().isNull());

    auto* button = Form1->findChild<QToolButton*>("ToolButton2");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), Form1->AViewArchive);
    EXPECT_EQ(button->toolTip(), "Просмотр архива");
    // A click on the button must not take the keyboard focus from the control that has it.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    // After the row's end: the two gaps stay where they were.
    auto* port = Form1->findChild<QToolButton*>("ToolButton5");
    auto* lastGap = Form1->ToolBar1->findChild<QWidget*>("ToolButton3");
    ASSERT_NE(lastGap, nullptr);
    // From left to right the order is ToolButton5, the gap ToolButton3, then the new button. A
    // button put in before the gap would fail here.
    EXPECT_GT(button->geometry().left(), lastGap->geometry().left());
    EXPECT_GE(lastGap->geometry().left() - port->geometry().right(), 25);
}

TEST_F(ViewerTest, OpensFromMenuToolBarAndCtrlOAndSeveralStayOpen) {
    const std::string path = FullFile();
    const std::string second = Path("second.dat");
    const std::string third = Path("third.dat");
    WriteFile(second, FileOf(FullArchive()));
    WriteFile(third, FileOf(FullArchive()));
    ShowMainWindow();
    // The scripted answers are used up in the order given: the menu gets second, the tool bar gets
    // third and Ctrl+O gets path. That is why path is expected below as the last viewer's file and
    // as ArchiveFileName.
    files.Choose(second);
    files.Choose(third);
    files.Choose(path);

    Form1->N1File->actions().at(2)->trigger();
    QTest::mouseClick(Form1->findChild<QToolButton*>("ToolButton2"), Qt::LeftButton);
    // The viewers just opened may have become the active window, and a shortcut works only in the
    // active one, so the main window is activated and waited for before the key is sent.
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    QTest::keyClick(Form1, Qt::Key_O, Qt::ControlModifier);

    EXPECT_EQ(files.Titles(), (std::vector<std::string>{kOpenTitle, kOpenTitle, kOpenTitle}));
    const QList<TFormViewer*> viewers = Viewers();
    ASSERT_EQ(viewers.size(), 3);
    for (TFormViewer* viewer : viewers) {
        EXPECT_TRUE(viewer->isVisible());
        // Having the main window as parent must not turn the viewer into a control inside it.
        EXPECT_TRUE(viewer->isWindow());
        EXPECT_FALSE(viewer->isModal());
    }
    EXPECT_EQ(viewers.back()->FileName(), path);
    EXPECT_EQ(viewers.back()->windowTitle(), "Просмотр архива — arch.dat");
    EXPECT_EQ(ArchiveFileName, path);
    EXPECT_TRUE(messages.Shown().empty());

    // The main window goes on taking commands while they are open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The click only has to get as far as asking for a file. A fourth dialog title shows that the
    // main window still answers, and the cancelled choice leaves nothing more to do.
    files.Cancel();
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
    EXPECT_EQ(files.Titles().size(), 4u);
}

// A new viewer comes up over the main window, and all of it on the screen,
// wherever the main window stands: in a corner, or partly off the screen.
TEST_F(ViewerTest, ANewViewerOpensOnTheScreenWhereverTheMainWindowStands) {
    const QRect screen = Form1->screen()->availableGeometry();
    const QSize main = Form1->frameGeometry().size();
    // The first two places put the main window flush into the top left and bottom right corners.
    // QRect::right() is the last column inside, so the flush position needs the + 1. In the other
    // two only a strip stays visible: about 60 by 40 pixels at the bottom right, and 60 pixels at
    // the left with the top 20 cut off.
    const QPoint places[] = {
        screen.topLeft(),
        {screen.right() + 1 - main.width(), screen.bottom() + 1 - main.height()},
        {screen.right() - 60, screen.bottom() - 40},
        {screen.left() - main.width() + 60, screen.top() - 20},
    };
    int n = 0;
    for (const QPoint& place : places) {
        Form1->move(place);
        // Each place gets a file of its own, so a viewer left from an earlier pass cannot be the
        // one that comes back.
        const std::string path = Path(("arch" + std::to_string(++n) + ".dat").c_str());
        WriteFile(path, FileOf(FullArchive()));
        TFormViewer* viewer = Open(path);
        ASSERT_NE(viewer, nullptr);
        const QRect frame = viewer->frameGeometry();
        const std::string where =
            "main window at " + std::to_string(place.x()) + "," + std::to_string(place.y()) +
            ": viewer at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) + " " +
            std::to_string(frame.width()) + "x" + std::to_string(frame.height());
        // All of it where the screen is large enough for it (the test's
        // screen may be smaller than its least size), its corner always.
        EXPECT_TRUE(screen.contains(frame.topLeft())) << where;
        if (frame.width() <= screen.width()) {
            EXPECT_GE(frame.left(), screen.left()) << where;
            EXPECT_LE(frame.right(), screen.right()) << where;
        }
        if (frame.height() <= screen.height()) {
            EXPECT_GE(frame.top(), screen.top()) << where;
            EXPECT_LE(frame.bottom(), screen.bottom()) << where;
        }
        viewer->close();
    }
}

// The placing itself, for a window small enough for the test's screen:
// over the middle of its owner where there is room, else pushed onto the
// screen.
TEST_F(ViewerTest, ANewWindowIsPlacedOverItsOwnerAndOnTheScreen) {
    const QRect screen = Form1->screen()->availableGeometry();
    QWidget owner;
    owner.resize(200, 100);
    struct Place {
        QPoint owner;
        bool centred;
    };
    // The owner is 200 by 100, so taking (100, 50) from the screen's centre puts it in the middle,
    // with room for the larger window. The other two leave only its corner on the screen, about 50
    // by 20 and 40 by 30 pixels, where centring over it would push the window off the screen.
    const Place places[] = {
        {screen.center() - QPoint(100, 50), true},
        {screen.topLeft() + QPoint(-150, -80), false},
        {screen.bottomRight() - QPoint(40, 30), false},
    };
    for (const Place& place : places) {
        owner.move(place.owner);
        QWidget window;
        window.resize(300, 200);
        PlaceOverOwner(&window, owner);
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(screen.contains(frame)) << place.owner.x() << "," << place.owner.y();
        if (place.centred) {
            EXPECT_EQ(frame.center(), owner.frameGeometry().center());
        }
    }
}

TEST_F(ViewerTest, AFileAlreadyOpenIsBroughtForwardNotOpenedAgain) {
    const std::string path = FullFile();
    ShowMainWindow();
    files.Choose(path);
    Form1->ViewArchiveClick(Form1->AViewArchive);
    ASSERT_EQ(Viewers().size(), 1);
    TFormViewer* first = Viewers().front();
    // Minimized, so that bringing it forward can be told from leaving it as it was.
    first->showMinimized();

    // The same file, also by another spelling of its name.
    files.Choose(Path("./arch.dat"));
    Form1->ViewArchiveClick(Form1->AViewArchive);
    EXPECT_EQ(Viewers().size(), 1);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(QTest::qWaitForWindowActive(first));
    EXPECT_TRUE(messages.Shown().empty());

    // Once closed, the file opens in a window of its own again.
    first->close();
    // Closing leaves the deletion as a posted event. The test runs no event loop at this point, so
    // the deletion is carried out by hand; until then the closed viewer would still be found among
    // the main window's children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    files.Choose(path);
    Form1->ViewArchiveClick(Form1->AViewArchive);
    EXPECT_EQ(Viewers().size(), 1);
    EXPECT_NE(Viewers().front(), nullptr);
}

TEST_F(ViewerTest, TwoFilesOfOneNameSayTheirFolders) {
    const std::string first = FullFile();
    // A folder below the first file's folder, so the two files have equal names but different
    // paths.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Path("site 2"))));
    const std::string second = Path("site 2/arch.dat");
    WriteFile(second, FileOf(FullArchive()));
    const std::string other = Path("other.dat");
    WriteFile(other, FileOf(FullArchive()));

    TFormViewer* one = Open(first);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->windowTitle(), "Просмотр архива — arch.dat");
    TFormViewer* two = Open(second);
    ASSERT_NE(two, nullptr);
    TFormViewer* three = Open(other);
    ASSERT_NE(three, nullptr);
    // Titles use the platform's own separators, so the expected folder is put through the same
    // conversion.
    const QString folder =
        QDir::toNativeSeparators(QFileInfo(QString::fromStdString(first)).absolutePath());
    // The first viewer's title was short until the second opened, so a viewer that is already open
    // has to be retitled when another one comes.
    EXPECT_EQ(one->windowTitle(), "Просмотр архива — arch.dat, папка " + folder);
    EXPECT_EQ(two->windowTitle(),
              "Просмотр архива — arch.dat, папка " + folder + QDir::separator() + "site 2");
    // The folder is added only where names clash; a third viewer with a name of its own keeps the
    // short title.
    EXPECT_EQ(three->windowTitle(), "Просмотр архива — other.dat");

    // Alone again, the name is enough.
    two->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(one->windowTitle(), "Просмотр архива — arch.dat");
}

TEST_F(ViewerTest, OpensAnyArchiveFileByItsContentWhateverItsName) {
    // The dialog is answered with this path less its last four characters, ".dat", and the viewer
    // must still end up with the full name.
    const std::string path = FullFile();
    // A name typed without its extension gets ".dat".
    files.Choose(path.substr(0, path.size() - 4));
    Form1->ViewArchiveClick(Form1->AViewArchive);
    ASSERT_EQ(Viewers().size(), 1);
    EXPECT_EQ(Viewers()[0]->FileName(), path);
    ASSERT_EQ(files.OpenFilters().size(), 1u);
    EXPECT_EQ(files.OpenFilters()[0],
              "Файлы типа .dat (*.dat);;Копии, файлы типа .bak (*.bak);;Все файлы (*)");

    // A copy a read kept, and a file named any other way.
    const std::string copy = Path("arch.dat.20261216-235813.bak");
    const std::string other = Path("ARCH.DAT");
    WriteFile(copy, FileOf(FullArchive()));
    WriteFile(other, FileOf(FullArchive()));
    files.Choose(copy);
    Form1->ViewArchiveClick(Form1->AViewArchive);
    files.Choose(other);
    Form1->ViewArchiveClick(Form1->AViewArchive);
    EXPECT_TRUE(messages.Shown().empty());
    ASSERT_EQ(Viewers().size(), 3);
    EXPECT_EQ(Viewers()[1]->FileName(), copy);
    EXPECT_EQ(Viewers()[1]->Model().rowCount(), kRingSlots);
    EXPECT_EQ(Viewers()[2]->FileName(), other);
    EXPECT_EQ(ArchiveFileName, other);

    // Not an archive file, whatever its name: the damaged file's message.
    const std::string notes = Path("notes.txt");
    // 100 bytes cannot hold an archive, so the refusal rests on the content and not on the ".txt".
    WriteFile(notes, Bytes(100, 'x'));
    files.Choose(notes);
    Form1->ViewArchiveClick(Form1->AViewArchive);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(Viewers().size(), 3);

    // Cancelled: nothing opens and the name stays.
    files.Cancel();
    Form1->ViewArchiveClick(Form1->AViewArchive);
    EXPECT_EQ(Viewers().size(), 3);
    // The refused file had already become the current name, although no viewer opened for it.
    // Cancelling leaves that name alone.
    EXPECT_EQ(ArchiveFileName, notes);
}

// One file the viewer must refuse: what is on disk under the name, and the one message it must
// lead to.
struct RefusedFile {
    const char* name;
    Bytes content;  // empty: the file does not exist
    ShownMessage::Kind kind;
    const char* text;
};

TEST_F(ViewerTest, ADamagedOrMissingFileIsRefusedWithTheReadCommandsMessages) {
    Bytes shortFile = FileOf(FullArchive());
    // One byte short of a full file, the smallest error in size.
    shortFile.pop_back();
    Bytes badOffset = FileOf(FullArchive());
    // The ring takes 1024 slots of 8 bytes, so byte 8192 is the first one of NextWriteOffset. A 3
    // there points into the middle of a record, which no whole number of writes can give.
    badOffset[8192] = 3;
    const RefusedFile cases[] = {
        {"missing.dat", {}, ShownMessage::Kind::ShowMessage, "Файл архива не удается открыть"},
        {"short.dat", shortFile, ShownMessage::Kind::Box, "Файл архива поврежден"},
        {"offset.dat", badOffset, ShownMessage::Kind::Box, "Файл архива поврежден"},
    };
    for (const RefusedFile& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects exactly one message, so those of the case before have to go first.
        messages.Clear();
        const std::string path = Path(c.name);
        if (!c.content.empty()) WriteFile(path, c.content);
        files.Choose(path);
        Form1->ViewArchiveClick(Form1->AViewArchive);

        ASSERT_EQ(messages.Shown().size(), 1u);
        const ShownMessage& shown = messages.Shown()[0];
        EXPECT_EQ(shown.kind, c.kind);
        EXPECT_EQ(shown.text, c.text);
        // Only the box kind is checked for a caption and an icon.
        if (c.kind == ShownMessage::Kind::Box) {
            EXPECT_EQ(shown.caption, kOpenTitle);
            EXPECT_EQ(shown.icon, MessageIcon::Warning);
        }
        EXPECT_TRUE(Viewers().empty());
        // Looking at a file never changes it.
        if (!c.content.empty()) {
            EXPECT_EQ(ReadFile(path), c.content);
        }
    }
}

// ------------------------------------------------------------------ the table

TEST_F(ViewerTest, ShowsTheRingNewestFirstWithTheSummaryOnTop) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);

    // 25.05 to 15.06 is 7 days of May and 15 of June, 22 in all. The four markers are counted
    // apart: neither the 1020 nor the starting time includes them, though their own times are
    // earlier.
    EXPECT_EQ(viewer->SummaryLine->text(),
              "1020 записей за 22 дня с 18:00:00 25.05 по 23:30:00 15.06, 4 маркера конца");
    EXPECT_TRUE(viewer->SummaryLine->toolTip().contains("смещение 0"));
    // Markers are rows too, so the table has all 1024 slots and not just the 1020 records.
    ASSERT_EQ(viewer->Proxy().rowCount(), 1024);
    EXPECT_EQ(viewer->Shown->text(), "Строк: 1024 из 1024");

    const QStringList headers = {"№", "Слот", "Время", "Data0", "Data1", "Data7", "Состояние"};
    for (int column = 0; column < headers.size(); ++column) {
        EXPECT_EQ(viewer->Proxy().headerData(column, Qt::Horizontal).toString(), headers[column]);
    }
    // The newest record: device record 0. Data1 0 and Data7 0 in hex.
    const QStringList first = {"1", "1023", "23:30:00 15.06", "00", "00", "00", "запись"};
    // Record 1019, the oldest kept, and the last slot, a marker.
    const QStringList oldest = {"1020", "4", "18:00:00 25.05", "13", "FE", "FB", "запись"};
    // This is p = 1023. Only Data0 was overwritten with 0xFF; Data1 (1023 / 4 = 255) and Data7
    // (1023 % 256 = 255) come to FF by themselves.
    const QStringList last = {"1024", "0", "16:00:00 25.05", "FF", "FF", "FF", "маркер конца"};
    for (int column = 0; column < headers.size(); ++column) {
        SCOPED_TRACE(headers[column].toStdString());
        EXPECT_EQ(Cell(viewer, 0, column), first[column]);
        EXPECT_EQ(Cell(viewer, 1019, column), oldest[column]);
        EXPECT_EQ(Cell(viewer, 1023, column), last[column]);
    }
    // Hex in the cell, decimal in its tooltip.
    EXPECT_EQ(Cell(viewer, 1019, ArchiveTableModel::kData0, Qt::ToolTipRole), "19");
    EXPECT_EQ(Cell(viewer, 1019, ArchiveTableModel::kData1, Qt::ToolTipRole), "254");
    EXPECT_EQ(Cell(viewer, 1019, ArchiveTableModel::kData7, Qt::ToolTipRole), "251");
}

TEST_F(ViewerTest, EveryCellFitsItsColumn) {
    ArchiveImage image = FullArchive();
    // Hour, day and month are given values of three digits, so that the time column is tested with
    // more than ordinary times.
    image.Ring[1000] = ToStoredForm({0x10, 0x20, 0, 0, 255, 200, 250, 0});
    const std::string path = Path("arch.dat");
    WriteFile(path, FileOf(image));
    TFormViewer* viewer = Open(path);
    ASSERT_NE(viewer, nullptr);
    const QFontMetrics metrics = viewer->Table->fontMetrics();
    QFont italic = viewer->Table->font();
    // Rows that are not records are drawn in italics, which can be wider than upright text, so
    // each cell is measured both ways.
    italic.setItalic(true);
    const QFontMetrics italicMetrics(italic);
    // The last column stretches to the window's edge.
    for (int column = 0; column < ArchiveTableModel::kState; ++column) {
        SCOPED_TRACE(column);
        const int room = viewer->Table->columnWidth(column);
        EXPECT_LT(metrics.horizontalAdvance(
                      viewer->Proxy().headerData(column, Qt::Horizontal).toString()),
                  room);
        for (int row = 0; row < viewer->Proxy().rowCount(); ++row) {
            const QString text = Cell(viewer, row, column);
            // An assertion and not an expectation: with over a thousand rows, one column that is
            // too narrow would otherwise report the same failure again and again.
            ASSERT_LT(
                std::max(metrics.horizontalAdvance(text), italicMetrics.horizontalAdvance(text)),
                room)
                << row << " " << text.toStdString();
        }
    }
}

TEST_F(ViewerTest, WhatIsNotARecordIsSetApartAndNamedInRussian) {
    ArchiveImage image = FullArchive();
    // Slot 1002 never written (row 21), slot 1001 a record of zeros
    // (row 22), slot 1000 an invalid record (row 23).
    image.Ring[1000] = ToStoredForm({0x10, 0x20, 0, 0, 24, 1, 1, 0});
    // Only Data0 is set. The zero day and month make it an invalid record, and the byte that is
    // not zero keeps it apart from an empty slot. Its time is still shown, as zeros, while the
    // empty slot shows none.
    image.Ring[1001] = ToStoredForm({0x10, 0, 0, 0, 0, 0, 0, 0});
    image.Ring[1002] = ArchiveRecord{};
    const std::string path = Path("arch.dat");
    WriteFile(path, FileOf(image));
    TFormViewer* viewer = Open(path);
    ASSERT_NE(viewer, nullptr);

    struct Look {
        int row;
        const char* state;
        bool setApart;
    };
    for (const Look& look : {Look{0, "запись", false}, Look{21, "пустой слот", true},
                             Look{22, "неверная запись", true}, Look{23, "неверная запись", true},
                             Look{24, "запись", false}, Look{1023, "маркер конца", true}}) {
        SCOPED_TRACE(look.row);
        EXPECT_EQ(Cell(viewer, look.row, ArchiveTableModel::kState), look.state);
        for (int column = 0; column < ArchiveTableModel::kColumnCount; ++column) {
            const QModelIndex index = viewer->Proxy().index(look.row, column);
            // Italics and a colour of its own go together: a row set apart has both in every
            // column, and an ordinary row has neither.
            EXPECT_EQ(index.data(Qt::FontRole).value<QFont>().italic(), look.setApart);
            EXPECT_EQ(index.data(Qt::ForegroundRole).isValid(), look.setApart);
        }
    }
    EXPECT_EQ(Cell(viewer, 22, ArchiveTableModel::kTime), "00:00:00 00.00");
    EXPECT_EQ(Cell(viewer, 21, ArchiveTableModel::kTime), "");
    // Three of the 1020 records were replaced, which leaves 1017. Two of those slots are invalid
    // and one is empty. Each day still has other records, so the count stays at 22 days.
    EXPECT_EQ(viewer->SummaryLine->text(),
              "1017 записей за 22 дня с 18:00:00 25.05 по 23:30:00 15.06, 4 маркера конца, 2 "
              "неверные записи, 1 пустой слот");
}

TEST_F(ViewerTest, ColumnsSortByValueAndTimeByRingOrder) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);
    // Before any sorting the indicator stands on the number column, where 1 is the newest slot.
    QHeaderView* header = viewer->Table->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), ArchiveTableModel::kNumber);

    // Time ascending is the ring from its oldest slot; no date is compared.
    viewer->Table->sortByColumn(ArchiveTableModel::kTime, Qt::AscendingOrder);
    EXPECT_EQ(Cell(viewer, 0, ArchiveTableModel::kNumber), "1024");
    EXPECT_EQ(Cell(viewer, 1023, ArchiveTableModel::kNumber), "1");

    // Data0 by its value, not its hex text.
    viewer->Table->sortByColumn(ArchiveTableModel::kData0, Qt::DescendingOrder);
    EXPECT_EQ(Cell(viewer, 0, ArchiveTableModel::kData0), "FF");
    // One above the largest byte, so the first row passes whatever it holds.
    int previous = 256;
    for (int row = 0; row < viewer->Proxy().rowCount(); ++row) {
        // The decimal value is read from the tooltip, because the cell's own text is hex and would
        // not convert.
        const int value = Cell(viewer, row, ArchiveTableModel::kData0, Qt::ToolTipRole).toInt();
        ASSERT_LE(value, previous) << row;
        previous = value;
    }

    // A click on another column's header sorts by it, ascending.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(ArchiveTableModel::kSlot) + 5, 5));
    EXPECT_EQ(header->sortIndicatorSection(), ArchiveTableModel::kSlot);
    EXPECT_EQ(Cell(viewer, 0, ArchiveTableModel::kSlot), "0");
    EXPECT_EQ(Cell(viewer, 1023, ArchiveTableModel::kSlot), "1023");
}

TEST_F(ViewerTest, TheFilterKeepsTheRowsWhoseTimeHoldsTheText) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);

    // Typed key by key, so the filter also runs on the unfinished "1", "15" and "15.0" before it
    // gets the whole date. The other tests set their text in one go.
    QTest::keyClicks(viewer->Filter, "15.06");
    EXPECT_EQ(viewer->Proxy().rowCount(), 48);
    EXPECT_EQ(viewer->Shown->text(), "Строк: 48 из 1024");
    EXPECT_EQ(Cell(viewer, 0, ArchiveTableModel::kTime), "23:30:00 15.06");
    EXPECT_EQ(Cell(viewer, 47, ArchiveTableModel::kTime), "00:00:00 15.06");

    viewer->Filter->setText("12:30:00");
    EXPECT_EQ(viewer->Proxy().rowCount(), 21);  // every day but 25.05, which starts at 18:00

    viewer->Filter->setText("31.02");
    EXPECT_EQ(viewer->Proxy().rowCount(), 0);
    viewer->Filter->clear();
    EXPECT_EQ(viewer->Proxy().rowCount(), 1024);
}

// The filter is a span of time, either end optional, placed in the
// archive's own span since no year is stored.
struct FilterCase {
    const char* name;
    const char* text;
    // Rows expected in the table, which include end markers when their times fall within the span.
    int rows;
};

// Both ends of a span count. "12.06 08:00-18:00" is ten hours at two records an hour plus the one
// at 18:00, so 21. "-25.05" gives 16: the day's 12 records and the four markers, which the filter
// finds by their times.
TEST_F(ViewerTest, TheFilterTakesASpanOfDatesAndTimes) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);
    // Records every half hour from 18:00:00 25.05 to 23:30:00 15.06; the four
    // end markers keep the times 16:00 to 17:30 of 25.05.
    const FilterCase cases[] = {
        {"OneDay", "15.06", 48},
        {"TimeOfDayOnEveryDay", "12:30", 21},
        {"DayAndHour", "12.06 10:", 2},
        {"TwoDays", "10.06-12.06", 144},
        {"TwoDaysWithADash", "10.06 – 12.06", 144},
        {"TwoDaysWithDots", "10.06..12.06", 144},
        {"FromADayOn", "14.06-", 96},
        {"UpToADay", "-25.05", 16},
        {"FromATimeOfADay", "15.06 12:00-", 24},
        {"HoursOfOneDay", "12.06 08:00-18:00", 21},
        {"HoursOfOneDayTheOtherWay", "08:00-12.06 18:00", 21},
        {"AcrossMidnight", "23:00-01:00", 107},
        {"AroundTheWholeArchive", "01.05-30.06", 1024},
        {"AfterTheNewest", "20.06-", 0},
        {"BeforeTheOldest", "-20.05", 0},
        {"NoSuchDate", "31.02", 0},
        {"NightShift", "12.06 18:00-08:00", 29},
        {"DateWithAYear", "10.06.2026", 48},
        {"DaysWithYears", "10.06.2026-12.06.2026", 144},
    };
    // A time span without a date applies to every day and may cross midnight. "23:00-01:00" takes
    // 23:00 and 23:30 on 22 days (44) and 00:00, 00:30 and 01:00 on 21 days (63), 107 in all. With
    // a date on the start only, an end earlier in the day means the next morning: "12.06
    // 18:00-08:00" is 14 hours, 28 records and the one at 08:00.
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        viewer->Filter->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(viewer->Proxy().rowCount(), c.rows);
        // The line has nothing after the count, even for the cases with 0 rows. "31.02" is thus
        // taken as a date that matches nothing, and not as text the filter fails to understand.
        EXPECT_EQ(viewer->Shown->text(), QStringLiteral("Строк: %1 из 1024").arg(c.rows));
    }
    // A span whose end lies before its start says so rather than just
    // showing nothing.
    viewer->Filter->setText("12.06-10.06");
    EXPECT_EQ(viewer->Proxy().rowCount(), 0);
    EXPECT_EQ(viewer->Shown->text(), "Строк: 0 из 1024 — конец периода раньше его начала");
    // The placeholder says what the filter takes, and shows whole.
    viewer->Filter->clear();
    // The field gets its real width only when the window is laid out, so the viewer is shown
    // before the placeholder is measured.
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    EXPECT_EQ(viewer->Filter->placeholderText(), "например, 10.06–12.06 или 08:00–18:00");
    QStyleOptionFrame option;
    option.initFrom(viewer->Filter);
    // The style takes the frame width from the option when it works out the area for the text, and
    // initFrom does not fill it in.
    option.lineWidth =
        viewer->Filter->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, viewer->Filter);
    const QRect room = viewer->Filter->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, viewer->Filter)
                           .marginsRemoved(viewer->Filter->textMargins());
    // Qt's line edit keeps two pixels each side of its text.
    EXPECT_LE(viewer->Filter->fontMetrics().horizontalAdvance(viewer->Filter->placeholderText()),
              room.width() - 4);
}

TEST_F(ViewerTest, AFilterThatIsNotUnderstoodShowsNothingAndSaysSo) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);
    // Each of these fails in another way: month 13, no digits, hour 25, three ends, no end at all,
    // and a third date part that does not pass as a year. They must give a notice, unlike "31.02",
    // which has the form of a date.
    for (const char* text : {"12.13", "abc", "25:00", "10.06-12.06-14.06", "-", "1.2.3"}) {
        SCOPED_TRACE(text);
        viewer->Filter->setText(QString::fromUtf8(text));
        // Showing every row here would look as if the filter had matched them all.
        EXPECT_EQ(viewer->Proxy().rowCount(), 0);
        EXPECT_EQ(viewer->Shown->text(), "Строк: 0 из 1024 — фильтр не понят, см. подсказку");
    }
    viewer->Filter->clear();
    EXPECT_EQ(viewer->Shown->text(), "Строк: 1024 из 1024");
}

// An archive over the turn of the year: "31.12" lies before "01.01".
TEST_F(ViewerTest, TheFilterSpansTheTurnOfTheYearInRingOrder) {
    ArchiveImage image;
    // Day and month of the records in slots 0 to 3, oldest first. The other slots keep their
    // default value and stay empty.
    const std::uint8_t days[][2] = {{30, 12}, {31, 12}, {1, 1}, {2, 1}};
    for (std::size_t i = 0; i < std::size(days); ++i) {
        image.Ring[i] = {1, 2, 0, 0, 12, days[i][0], days[i][1], 3};
    }
    // Four records are written and the next goes to slot 4, so the newest is slot 3, with 02.01.
    image.NextWriteOffset = 4 * kRecordSize;
    const std::string path = Path("year.dat");
    WriteFile(path, FileOf(image));
    TFormViewer* viewer = Open(path);
    ASSERT_NE(viewer, nullptr);
    const FilterCase cases[] = {
        {"OverNewYear", "31.12-01.01", 2},
        {"UpToTheOldYearsEnd", "-31.12", 2},
        {"FromNewYear", "01.01-", 2},
        {"FromTheLastDays", "30.12-", 4},
        {"OneDay", "30.12", 1},
        {"NoDayOfTheArchive", "15.06", 0},
    };
    // Compared by day and month alone, 01.01 and 02.01 would come before 31.12, and "-31.12" would
    // let through all four records. Placed in ring order, it ends after the second.
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        viewer->Filter->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(viewer->Proxy().rowCount(), c.rows);
    }
}

// ----------------------------------------------------------------- the charts

TEST_F(ViewerTest, DayChartHasABarForEachDayAndShowsSilentDays) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);
    // A pointer, because the same name is later turned to the bars of a second viewer, which a
    // reference could not do.
    const std::vector<ChartWidget::Bar>* bars = &viewer->DayChart->Bars();
    EXPECT_EQ(bars->size(), 22u);
    EXPECT_EQ(viewer->Summary().days, 22);
    // The oldest day has 12 records, 18:00 to 23:30. Its four markers are left out, so the bar is
    // lower than the 16 rows a filter on that day shows.
    EXPECT_EQ(bars->front().value, 12);
    EXPECT_EQ(bars->front().label, "25.05");
    EXPECT_EQ(bars->back().value, 48);
    EXPECT_EQ(bars->back().label, "15.06");

    // Two silent days: the records of 10.06 and 11.06 made invalid.
    ArchiveImage image = FullArchive();
    for (ArchiveRecord& record : image.Ring) {
        if (record.Month == 6 && (record.Day == 10 || record.Day == 11)) {
            // Second 60 is out of range, and so are day and month 0, so the slot is still filled
            // but no longer holds a valid record.
            record = ToStoredForm({record.Data0, record.Data1, 60, 0, 0, 0, 0, 0});
        }
    }
    const std::string path = Path("silent.dat");
    WriteFile(path, FileOf(image));
    viewer = Open(path);
    ASSERT_NE(viewer, nullptr);
    bars = &viewer->DayChart->Bars();
    int withRecords = 0;
    for (const ChartWidget::Bar& bar : *bars) withRecords += bar.value > 0 ? 1 : 0;
    EXPECT_EQ(withRecords, 20);
    // The summary counts only days with records, 20, while the chart keeps a bar for each of the
    // 22 days between the first and the last.
    EXPECT_EQ(viewer->Summary().days, withRecords);
    EXPECT_EQ(bars->size(), 22u);
    // Bars run from 25.05 at index 0. 31.05 is index 6 and 01.06 is index 7, so 10.06 is index 16.
    EXPECT_EQ((*bars)[16].value, 0);
    EXPECT_EQ((*bars)[16].label, "10.06");
    EXPECT_EQ((*bars)[17].value, 0);
    EXPECT_EQ((*bars)[17].label, "11.06");
}

TEST_F(ViewerTest, DataChartPlotsTheValidRecordsAgainstTheirNumber) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);
    const std::vector<ChartWidget::Line>& lines = viewer->DataChart->Lines();
    ASSERT_EQ(lines.size(), 2u);
    const ChartWidget::Line& data0 = lines[0];
    const ChartWidget::Line& data1 = lines[1];
    EXPECT_EQ(data0.name, "Data0");
    EXPECT_EQ(data1.name, "Data1");
    ASSERT_EQ(data0.points.size(), 1020u);
    ASSERT_EQ(data1.points.size(), 1020u);
    // A point is the record's number and its byte value. Number 1 is the newest, p = 0, so number
    // n shows the data of p = n - 1; number 1020 has Data0 1019 % 200 = 19.
    EXPECT_EQ(data0.points[0], QPointF(1, 0));
    EXPECT_EQ(data0.points[1019], QPointF(1020, 19));
    EXPECT_EQ(data1.points[1019], QPointF(1020, 0xFE));
    // The newest record on the right.
    EXPECT_GT(viewer->DataChart->PositionOf({1, 0}).x(),
              viewer->DataChart->PositionOf({1020, 0}).x());
}

// The tooltip Qt asks for when the cursor rests at `value` of the chart:
// its text, or empty once no tip is shown (a tip fades out shortly).
std::string TipAt(ChartWidget* chart, const QPointF& value) {
    const QPoint position = chart->PositionOf(value).toPoint();
    // A hidden tip stays visible for a moment. Without the wait below, the earlier tip could be
    // taken for the answer to this request.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, kChangeSeenMs)) {
        // Returned as text, so that the caller's comparison fails and prints the reason.
        return "an earlier tip stayed up";
    }
    // Sent straight to the chart, so the test depends neither on the real cursor nor on the delay
    // before a tip appears.
    QHelpEvent event(QEvent::ToolTip, position, chart->mapToGlobal(position));
    QApplication::sendEvent(chart, &event);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

TEST_F(ViewerTest, RestingOnABarOrPointNamesItsDayOrRecord) {
    ArchiveImage image = FullArchive();
    // 10.06 silent.
    for (ArchiveRecord& record : image.Ring) {
        if (record.Month == 6 && record.Day == 10) record = ToStoredForm({0, 0, 60, 0, 0, 0, 0, 0});
    }
    const std::string path = Path("arch.dat");
    WriteFile(path, FileOf(image));
    TFormViewer* viewer = Open(path);
    ASSERT_NE(viewer, nullptr);
    viewer->resize(900, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));

    // Bar 21 is the last day, and 24 is half the height of its 48 records, so the position lies
    // well inside the bar.
    EXPECT_EQ(TipAt(viewer->DayChart, {21, 24}), "15.06: 48 записей");
    EXPECT_EQ(TipAt(viewer->DayChart, {0, 6}), "25.05: 12 записей");
    // Anywhere over a silent day's empty column.
    EXPECT_EQ(TipAt(viewer->DayChart, {16, 20}), "10.06: 0 записей");
    // Outside the plot: no tip.
    EXPECT_EQ(TipAt(viewer->DayChart, {-3, 20}), "");

    // The data chart must be the open tab before it is asked for a tip, since its page is not
    // visible until then.
    viewer->Charts->setCurrentWidget(viewer->DataTab);
    // Record 12 has Data0 11 and Data1 2.
    EXPECT_EQ(TipAt(viewer->DataChart, {12, 11}),
              "№ 12, 18:00:00 15.06: Data0 0B (11), Data1 02 (2)");
    // Record 12 has the values 11 and 2, so at height 200 the cursor is over the plot but far from
    // both lines.
    EXPECT_EQ(TipAt(viewer->DataChart, {12, 200}), "");
    QToolTip::hideText();
}

TEST_F(ViewerTest, EitherChartZoomsInByADragAndOutByTheRightButton) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);
    viewer->resize(900, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    // A drag from one value to the other. The data chart has its low numbers on the right, so
    // going from 100 to 40 moves the mouse to the right, as going from 3 to 8 does on the day
    // chart.
    struct Chart {
        QWidget* tab;
        ChartWidget* chart;
        double from;
        double to;
    };
    for (const Chart& c : {Chart{viewer->DayTab, viewer->DayChart, 3, 8},
                           Chart{viewer->DataTab, viewer->DataChart, 100, 40}}) {
        SCOPED_TRACE(c.chart->objectName().toStdString());
        viewer->Charts->setCurrentWidget(c.tab);
        const ChartWidget::Range full = c.chart->FullXRange();
        const QPoint from = c.chart->PositionOf({c.from, 10}).toPoint();
        const QPoint to = c.chart->PositionOf({c.to, 10}).toPoint();
        QTest::mousePress(c.chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(c.chart, to);
        QTest::mouseRelease(c.chart, Qt::LeftButton, {}, to);
        // Positions are rounded to whole pixels before the drag, so the range is compared with a
        // tolerance of 1. The smaller number must be the low end whichever way the axis runs.
        EXPECT_NEAR(c.chart->VisibleXRange().low, std::min(c.from, c.to), 1);
        EXPECT_NEAR(c.chart->VisibleXRange().high, std::max(c.from, c.to), 1);

        QTest::mouseClick(c.chart, Qt::RightButton, {}, from);
        EXPECT_EQ(c.chart->VisibleXRange(), full);
        // A second click with nothing left to zoom out of must leave the full range as it is.
        QTest::mouseClick(c.chart, Qt::RightButton, {}, from);
        EXPECT_EQ(c.chart->VisibleXRange(), full);
    }
}

// ----------------------------------------------------------------- the exports

QByteArray DumpCsv(const std::string& path) {
    QProcess cli;
    cli.start(ORBI3_CLI_PATH, {"dump", "--csv", QString::fromStdString(path)});
    // Failures come back as text in place of the dump, so that the caller's comparison fails and
    // shows why.
    if (!cli.waitForFinished(60'000)) return "orbi3-cli did not finish";
    if (cli.exitCode() != 0) return "orbi3-cli failed: " + cli.readAllStandardError();
    return cli.readAllStandardOutput();
}

TEST_F(ViewerTest, CsvExportIsTheDumpByteForByte) {
    ArchiveImage image = FullArchive();
    // An invalid record and an empty slot next to each other, so the comparison covers those kinds
    // of line besides records and markers.
    image.Ring[500] = ToStoredForm({0x10, 0, 0, 0, 0, 0, 0, 0});
    image.Ring[501] = ArchiveRecord{};
    const std::string path = Path("arch.dat");
    WriteFile(path, FileOf(image));
    TFormViewer* viewer = Open(path);
    ASSERT_NE(viewer, nullptr);
    // The table's sorting does not change what is written.
    viewer->Table->sortByColumn(ArchiveTableModel::kData1, Qt::AscendingOrder);

    const std::string csv = Path("export.csv");
    files.Choose(csv);
    viewer->ASaveCsv->trigger();

    ASSERT_EQ(files.SaveOffers().size(), 1u);
    EXPECT_EQ(files.SaveOffers()[0].suggested, Path("arch.csv"));
    EXPECT_EQ(files.SaveOffers()[0].filter, "Файлы типа .csv (*.csv)");
    EXPECT_TRUE(messages.Shown().empty());
    const Bytes written = ReadFile(csv);
    const QByteArray dump = DumpCsv(path);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(written.data()),
                         static_cast<qsizetype>(written.size())),
              dump);
    // The header and one line for each of the 1024 slots. It also shows that the comparison above
    // was not between two empty or failed outputs.
    EXPECT_EQ(dump.count('\n'), 1025);
    EXPECT_EQ(viewer->statusBar()->currentMessage(),
              "Сохранено в " + QString::fromStdString(csv) + ", строк: 1024");

    // Under a filter, the dump's lines of the rows it lets through, in ring
    // order, and the title says how many.
    viewer->Filter->setText("15.06");
    files.Choose(csv);
    viewer->ASaveCsv->trigger();
    ASSERT_EQ(files.Titles().size(), 2u);
    EXPECT_EQ(files.Titles()[1], "Сохранение таблицы в CSV — строк: 48 из 1024");
    const Bytes filtered = ReadFile(csv);
    // split takes the line feeds away, so each one is put back when the expected text is built.
    QList<QByteArray> lines = dump.split('\n');
    QByteArray expected = lines[0] + '\n';
    // The dump runs from the newest slot, so the 48 records of 15.06 are the lines just after the
    // header. The table is still sorted by Data1 here, and the export must not follow that order.
    for (int line = 1; line <= 48; ++line) expected += lines[line] + '\n';
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(filtered.data()),
                         static_cast<qsizetype>(filtered.size())),
              expected);
}

TEST_F(ViewerTest, CsvOfANeverFilledFileIsTheDumpsHeaderAlone) {
    const std::string path = Path("new.dat");
    // Every byte is 0xFF, NextWriteOffset too, and the viewer takes such a file as valid but
    // without rows.
    WriteFile(path, Bytes(kArchiveFileSize, 0xFF));
    TFormViewer* viewer = Open(path);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->Proxy().rowCount(), 0);
    EXPECT_EQ(viewer->SummaryLine->text(), "Записей нет: файл еще ни разу не читался");
    EXPECT_TRUE(viewer->DayChart->Bars().empty());

    files.Choose(Path("new.csv"));
    viewer->ASaveCsv->trigger();
    const Bytes written = ReadFile(Path("new.csv"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(written.data()),
                         static_cast<qsizetype>(written.size())),
              DumpCsv(path));
}

// A file that holds no record says it was never read, whatever its
// next-write offset.
TEST_F(ViewerTest, AFileWithEverySlotEmptySaysItWasNeverRead) {
    ArchiveImage image;
    // Offset 0 is a valid position, unlike the 0xFF bytes of a new file, so the message has to
    // come from the empty slots.
    image.NextWriteOffset = 0;
    const std::string path = Path("empty.dat");
    WriteFile(path, FileOf(image));
    TFormViewer* viewer = Open(path);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->SummaryLine->text(), "Записей нет: файл еще ни разу не читался");
}

// For a spreadsheet program: ";" between cells, decimal bytes, Russian
// headers, UTF-8 with a byte order mark; the rows the table shows.
TEST_F(ViewerTest, SpreadsheetExportIsTheShownRowsInRussian) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);
    // The exports together, the report after them, "Закрыть" last.
    QList<QAction*> items;
    for (QAction* action : viewer->MenuFile->actions()) {
        if (!action->isSeparator()) items.push_back(action);
    }
    EXPECT_EQ(items, (QList<QAction*>{viewer->ASaveCsv, viewer->ASaveTable, viewer->ASaveChart,
                                      viewer->AReport, viewer->AClose}));
    EXPECT_EQ(viewer->ASaveTable->text(), "Сохранить для электронной таблицы…");

    struct Export {
        const char* name;
        const char* filter;
        const char* title;
        int rows;
    };
    const Export exports[] = {
        {"all.csv", "", "Сохранение для электронной таблицы", 1024},
        {"day.csv", "15.06", "Сохранение для электронной таблицы — строк: 48 из 1024", 48},
    };
    for (const Export& e : exports) {
        SCOPED_TRACE(e.name);
        viewer->Filter->setText(QString::fromUtf8(e.filter));
        files.Choose(Path(e.name));
        viewer->ASaveTable->trigger();
        EXPECT_EQ(files.Titles().back(), e.title);
        EXPECT_EQ(files.SaveOffers().back().suggested, Path("arch-таблица.csv"));
        EXPECT_EQ(files.SaveOffers().back().filter,
                  "Файлы типа .csv для Excel и LibreOffice (*.csv)");
        const Bytes written = ReadFile(Path(e.name));
        ASSERT_GE(written.size(), 3u);
        EXPECT_EQ(Bytes(written.begin(), written.begin() + 3), (Bytes{0xEF, 0xBB, 0xBF}));
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(written.data()) + 3,
                                               static_cast<qsizetype>(written.size()) - 3);
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // The text ends with a line break, so the split gives one more, empty, part after the last
        // row.
        ASSERT_EQ(lines.size(), e.rows + 2);  // the header, the rows, and nothing after the last
        EXPECT_EQ(lines[0],
                  "№;Слот;Время;Data0;Data1;Секунда;Минута;Час;День;Месяц;Data7;Состояние");
        EXPECT_EQ(lines[1], "1;1023;23:30:00 15.06;0;0;0;30;23;15;6;0;запись");
        EXPECT_TRUE(lines.back().isEmpty());
    }
    // The markers and the bytes above 99 in decimal.
    const Bytes all = ReadFile(Path("all.csv"));
    // The byte order mark is left in at the start; the search below looks for a line further on
    // and is not affected.
    const QString allText = QString::fromUtf8(reinterpret_cast<const char*>(all.data()),
                                              static_cast<qsizetype>(all.size()));
    EXPECT_TRUE(
        allText.contains("\r\n1024;0;16:00:00 25.05;255;255;0;0;16;25;5;255;маркер конца\r\n"));
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(ViewerTest, ChartExportIsAPictureOfTheOpenChart) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);
    // The saved picture has the size of the chart on the screen, which is settled only once the
    // window is shown and laid out.
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));

    files.Choose(Path("days.png"));
    viewer->ASaveChart->trigger();
    viewer->Charts->setCurrentWidget(viewer->DataTab);
    // Zoomed in on the last day: the picture shows what is shown.
    viewer->DataChart->ZoomTo({0.5, 48.5});
    files.Choose(Path("data.png"));
    // The open tab decides which chart is saved, so this second picture is the data chart and the
    // first was the day chart.
    viewer->ASaveChart->trigger();
    // Cancelled: nothing written, nothing said.
    files.Cancel();
    viewer->ASaveChart->trigger();

    ASSERT_EQ(files.SaveOffers().size(), 3u);
    EXPECT_EQ(files.SaveOffers()[0].suggested, Path("arch-записи-по-дням.png"));
    EXPECT_EQ(files.SaveOffers()[1].suggested, Path("arch-Data0-Data1.png"));
    EXPECT_EQ(files.SaveOffers()[0].filter, "Файлы типа .png (*.png)");
    struct Saved {
        const char* name;
        ChartWidget* chart;
        // The file and the time shown, under the title.
        const char* caption;
    };
    for (const Saved& saved :
         {Saved{"days.png", viewer->DayChart, "arch.dat, с 25.05 по 15.06"},
          Saved{"data.png", viewer->DataChart, "arch.dat, с 00:00:00 15.06 по 23:30:00 15.06"}}) {
        SCOPED_TRACE(saved.name);
        QImage picture;
        ASSERT_TRUE(picture.load(QString::fromStdString(Path(saved.name)), "PNG"));
        // The picture is as wide as the chart and taller, which leaves room for the caption.
        EXPECT_EQ(picture.width(), saved.chart->width());
        EXPECT_GT(picture.height(), saved.chart->height());
        EXPECT_GE(saved.chart->height(), 200);
        // A picture loaded from PNG may use another pixel format than the one painted, so both are
        // converted before they are compared pixel by pixel.
        EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32),
                  saved.chart->Picture(QString::fromUtf8(saved.caption))
                      .convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(ViewerTest, AnExportThatCannotBeWrittenIsReported) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);
    const std::string csv = Path("no-such-folder/export.csv");
    const std::string png = Path("no-such-folder/chart.png");
    // The scripted dialog returns a path without checking its folder, so the failure comes from
    // the writing itself.
    files.Choose(csv);
    viewer->ASaveCsv->trigger();
    files.Choose(png);
    viewer->ASaveChart->trigger();

    ASSERT_EQ(messages.Shown().size(), 2u);
    // Where, and why.
    EXPECT_EQ(messages.Shown()[0].text,
              "Файл не удается записать:\n" + csv + ": папка не существует");
    EXPECT_EQ(messages.Shown()[1].text,
              "Файл не удается записать:\n" + png + ": папка не существует");
    // The reason also stays in the status bar after the box is closed.
    EXPECT_NE(
        viewer->statusBar()->currentMessage().toStdString().find(png + ": папка не существует"),
        std::string::npos);
    EXPECT_EQ(messages.Shown()[0].caption, "Ошибка");
    EXPECT_EQ(messages.Shown()[0].icon, MessageIcon::Error);
}

// ------------------------------------------------------------------ reloading

TEST_F(ViewerTest, ReloadsWhenTheFileIsReplacedOrRewritten) {
    const std::string path = Path("arch.dat");
    WriteFile(path, Bytes(kArchiveFileSize, 0xFF));
    TFormViewer* viewer = Open(path);
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->Proxy().rowCount(), 0);

    // A read writes a new file and renames it over the old one.
    ReplaceByRename(path, FileOf(FullArchive()));
    // News of a change on disk arrives through the event loop, which qWaitFor keeps running. A
    // check made straight after the rename would still see the old table.
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->Proxy().rowCount() == 1024; }, kChangeSeenMs));
    EXPECT_EQ(viewer->Summary().valid, 1020);
    EXPECT_EQ(viewer->DayChart->Bars().size(), 22u);

    // Renamed over again: the watch follows the name, not the old file.
    ArchiveImage image = FullArchive();
    // Slot 1023 is the newest record, so the new value shows in row 0. It differs from the 0 that
    // was there, which proves that the file was read again.
    image.Ring[1023].Data0 = 0x42;
    ReplaceByRename(path, FileOf(image));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(viewer, 0, ArchiveTableModel::kData0) == "42"; },
                                kChangeSeenMs));

    // Written in place, as where no new file may be made in the folder.
    image.Ring[1023].Data0 = 0x43;
    // The file is empty for a moment while it is rewritten. The test waits for the final value and
    // so passes over any state in between.
    WriteFile(path, FileOf(image));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(viewer, 0, ArchiveTableModel::kData0) == "43"; },
                                kChangeSeenMs));

    // Gone: the summary says so and the table keeps what it showed; back:
    // shown again.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return viewer->SummaryLine->text().startsWith("Файл архива не удается открыть"); },
        kChangeSeenMs));
    EXPECT_EQ(viewer->Proxy().rowCount(), 1024);
    // Made anew under the old name, so watching has to go on while there is no file.
    WriteFile(path, FileOf(FullArchive()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(viewer, 0, ArchiveTableModel::kData0) == "00"; },
                                kChangeSeenMs));
    EXPECT_EQ(viewer->SummaryLine->text(),
              "1020 записей за 22 дня с 18:00:00 25.05 по 23:30:00 15.06, 4 маркера конца");
    // Covers the whole test: not even the time without a file may bring up a message.
    EXPECT_TRUE(messages.Shown().empty());
}

// The charts show what the filter lets through, and a saved chart says
// where it went.
TEST_F(ViewerTest, TheChartsFollowTheFilter) {
    TFormViewer* viewer = Open(FullFile());
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(viewer->DayChart->Bars().size(), 22u);
    // The data axis starts at record 1.
    EXPECT_EQ(viewer->DataChart->FullXRange().low, 1);
    viewer->Filter->setText("14.06-15.06");
    // Two days of 48 records. They are also the newest ones, so their numbers are 1 to 96 and the
    // data axis shrinks to just that range.
    EXPECT_EQ(viewer->DayChart->Bars().size(), 2u);
    EXPECT_EQ(viewer->DataChart->Lines()[0].points.size(), 96u);
    EXPECT_EQ(viewer->DataChart->FullXRange(), (ChartWidget::Range{1, 96}));

    const std::string png = Path("days.png");
    files.Choose(png);
    viewer->ASaveChart->trigger();
    // A chart has no rows, so this message ends with the path, while the one for the table adds a
    // count.
    EXPECT_EQ(viewer->statusBar()->currentMessage(), "Сохранено в " + QString::fromStdString(png));
    viewer->Filter->clear();
    EXPECT_EQ(viewer->DayChart->Bars().size(), 22u);
}

TEST_F(ViewerTest, ADamagedFileOnReloadKeepsWhatWasShown) {
    const std::string path = FullFile();
    TFormViewer* viewer = Open(path);
    ASSERT_NE(viewer, nullptr);
    // Set before the damage, so that the later count also shows the filter still applied to the
    // rows that were kept.
    viewer->Filter->setText("15.06");

    // 100 bytes are too few for an archive, so the reload must be refused. The summary line alone
    // reports it.
    ReplaceByRename(path, Bytes(100, 0));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return viewer->SummaryLine->text().startsWith("Файл архива поврежден"); },
        kChangeSeenMs));
    EXPECT_EQ(viewer->Proxy().rowCount(), 48);
    // No box pops up from a change the user did not make here.
    EXPECT_TRUE(messages.Shown().empty());
}

}  // namespace
