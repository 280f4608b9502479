// The device passport in the viewer: its dialog on its own (the fields as
// the passport has them, a scale that is no number refused, OK giving the
// passport back), and the viewer's item that asks for it (scripted) and
// writes it to the history, whose table, exports and report then name the
// channels and write the values as it says. Real files and a real history
// in a temporary folder.
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <iterator>

#include "archive/archive_format.h"
#include "archive/history_passport.h"
#include "archive/history_store.h"
#include "platform/utf8_path.h"
#include "support/virtual_clock.h"
#include "ui/form1.h"
#include "ui/passport_dialog.h"
#include "ui/viewer.h"
#include "ui_test_support.h"

namespace {

// Checks the passport dialog directly, then the viewer through injected callbacks in place of real
// dialogs. Boiler() is the common yardstick: the dialog must hand it back unchanged, the scripted
// editor returns it, and the history on disk must yield it again. ViewerPassportTest keeps the
// archive, a fixed clock and the scripted `period` and `answer`, which the callbacks read at the
// moment of the call, so a test can change them between two triggers of one viewer. A test that
// needs recorded data calls MakeHistory() before Open().
HistoryPassport Boiler() {
    HistoryPassport p;
    p.site = "Котельная 3";
    p.device = 3;
    p.channels[0] = {"Температура", "°C", 0.5, NumberForm::Decimal};
    p.channels[1] = {"Состояние", "", 1.0, NumberForm::Hex};
    return p;
}

// ---------------------------------------------------------------- the dialog

class PassportDialogTest : public UiTest {};

TEST_F(PassportDialogTest, OffersThePassportAsItIsAndGivesBackWhatIsTyped) {
    PassportDialog dialog(Boiler());
    EXPECT_EQ(dialog.windowTitle(), "Паспорт устройства");
    EXPECT_EQ(dialog.Site->text(), "Котельная 3");
    EXPECT_EQ(dialog.Device->value(), 3);
    EXPECT_EQ(dialog.Data0Name->text(), "Температура");
    EXPECT_EQ(dialog.Data0Unit->text(), "°C");
    EXPECT_EQ(dialog.Data0Scale->text(), "0,5");
    EXPECT_EQ(dialog.Data1Form->currentData().toInt(), static_cast<int>(NumberForm::Hex));
    // A byte shown as it is takes no scale.
    EXPECT_FALSE(dialog.Data1Scale->isEnabled());
    EXPECT_TRUE(dialog.Data0Scale->isEnabled());
    EXPECT_EQ(dialog.Passport(), Boiler());

    // The trailing space is typed on purpose: the passport expected below has the name without it.
    dialog.Data1Name->setText("Давление ");
    dialog.Data1Unit->setText("бар");
    dialog.Data1Form->setCurrentIndex(
        dialog.Data1Form->findData(static_cast<int>(NumberForm::Decimal)));
    // A point is taken as well as the comma the dialog itself shows (0,5 above), so both spellings
    // give a number.
    dialog.Data1Scale->setText("0.1");
    // Zero stands for no device number: the passport carries 0, while the box shows words in its
    // place.
    dialog.Device->setValue(0);
    HistoryPassport expected = Boiler();
    expected.device = 0;
    expected.channels[1] = {"Давление", "бар", 0.1, NumberForm::Decimal};
    EXPECT_EQ(dialog.Passport(), expected);
    EXPECT_EQ(dialog.Device->text(), "не задан");

    dialog.show();
    QTest::mouseClick(dialog.Buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

struct ScaleCase {
    const char* typed;
    bool accepted;
};

// GoogleTest finds this by its argument type and uses it to show the case; without it a struct is
// printed as raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

// UiTest is already a test fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class PassportDialogScale : public UiTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(PassportDialogScale, OkOnlyForAPositiveNumber) {
    PassportDialog dialog(HistoryPassport{});
    dialog.Data0Scale->setText(QString::fromUtf8(GetParam().typed));
    // The button, PassportValid() and the problem text must agree right after the text changes,
    // with no click or change of focus between.
    EXPECT_EQ(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled(), GetParam().accepted);
    EXPECT_EQ(dialog.PassportValid(), GetParam().accepted);
    EXPECT_EQ(dialog.Problem->text().isEmpty(), GetParam().accepted);
    if (!GetParam().accepted) {
        EXPECT_EQ(dialog.Problem->text(), "Множитель должен быть положительным числом");
        // In hexadecimal the scale does not count.
        dialog.Data0Form->setCurrentIndex(
            dialog.Data0Form->findData(static_cast<int>(NumberForm::Hex)));
        // The refused text is still in the field; changing the form alone must bring OK back.
        EXPECT_TRUE(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
    }
}

// Both decimal separators are accepted. The refused ones are the empty field, zero as the boundary
// of "positive", a negative number and a word.
INSTANTIATE_TEST_SUITE_P(Table, PassportDialogScale,
                         ::testing::Values(ScaleCase{"1", true}, ScaleCase{"0,25", true},
                                           ScaleCase{"2.5", true}, ScaleCase{"", false},
                                           ScaleCase{"0", false}, ScaleCase{"-2", false},
                                           ScaleCase{"пол", false}));

// ---------------------------------------------------------------- the viewer

void WriteFile(const std::string& path, const ArchiveImage& image) {
    const auto bytes = image.Bytes();
    // The names are Cyrillic UTF-8, hence PathFromUtf8; binary mode keeps the image byte for byte.
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Binary mode keeps "\r\n" as written, which the checks of exported text rely on. A file that
// cannot be opened reads as an empty string, so a missing export fails in the comparison.
std::string ReadAll(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ViewerPassportTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        ArchiveImage image;
        // With the next write at offset 0, the last slot is the one just before it round the ring,
        // so this single record sits where the newest one belongs.
        image.Ring[kRingSlots - 1] = {7, 31, 12, 0, 30, 23, 31, 12};
        image.NextWriteOffset = 0;
        WriteFile(archive_, image);
        // 15.03.2026 09:00, given from seconds up to the year. It is later than that day's last
        // record and in the middle of the month, so a report of March has past, current and future
        // days.
        clock_.SetNow({0, 0, 9, 15, 3, 2026});
    }

    // Four records a day from 03.03.2026 to 15.03.2026, Data0 twice the day.
    void MakeHistory() {
        // The asserts in this helper end only the helper, not the test that called it.
        auto store = HistoryStore::Open(HistoryPathFor(PathFromUtf8(archive_)), HistoryAccess::Add);
        ASSERT_TRUE(store);
        std::vector<HistoryRecord> records;
        for (int day = 3; day <= 15; ++day) {
            // Two records a day, at 00:30 and 06:30, so 26 over the 13 days. Data0 runs from 6 on
            // the 3rd to 30 (0x1E) on the 15th.
            for (int hour : {0, 6}) {
                records.push_back({2026, 3, static_cast<std::uint8_t>(day),
                                   static_cast<std::uint8_t>(hour), 30, 0,
                                   static_cast<std::uint8_t>(2 * day), 0x1F, 7});
            }
        }
        ASSERT_TRUE(store.value->Merge(records, HistoryRead{}));
    }

    TFormViewer* Open() {
        ViewerServices viewerServices{messages, files, SystemFileSystem(),
                                      [this](const DateSpan&) { return period; }};
        // Stands in for the dialog: it notes what the viewer offered, then returns `answer`, where
        // an empty optional means cancelled.
        viewerServices.editPassport = [this](const HistoryPassport& now) {
            offered.push_back(now);
            return answer;
        };
        viewerServices.clock = &clock_;
        return TFormViewer::Open(archive_, viewerServices, Form1);
    }

    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    // Must stay declared before archive_, whose initializer calls Path() and so needs the folder
    // to exist already; members are built in order of declaration.
    QTemporaryDir dir_;
    const std::string archive_ = Path("котельная 3.dat");
    VirtualClock clock_;
    std::optional<DateSpan> period;
    std::optional<HistoryPassport> answer;
    std::vector<HistoryPassport> offered;
};

TEST_F(ViewerPassportTest, TheItemComesInAMenuAfterTheFilesOne) {
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    const QList<QAction*> menus = viewer->MenuBar->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0], viewer->MenuFile->menuAction());
    EXPECT_EQ(menus[1]->text(), "История");
    EXPECT_EQ(viewer->MenuHistory->actions(), QList<QAction*>{viewer->APassport});
    EXPECT_EQ(viewer->APassport->text(), "Паспорт устройства…");
    // Enabled although this test makes no history: an archive file alone is enough.
    EXPECT_TRUE(viewer->APassport->isEnabled());
}

TEST_F(ViewerPassportTest, APassportWrittenNamesTheChannelsEverywhere) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->SelectSource(ViewerSource::History);
    // Both lambdas ask the model anew on each call, so the same check serves before and after the
    // passport is written.
    const auto header = [viewer](int column) {
        return viewer->Table->model()->headerData(column, Qt::Horizontal).toString();
    };
    const auto cell = [viewer](int row, int column) {
        return viewer->Table->model()->index(row, column).data().toString();
    };
    EXPECT_EQ(header(HistoryTableModel::kData0), "Data0");
    // Row 0 is the newest record, of the 15th: 2 * 15 = 30, shown as hexadecimal 1E while there is
    // no passport.
    EXPECT_EQ(cell(0, HistoryTableModel::kData0), "1E");

    // Cancelled: nothing written.
    viewer->APassport->trigger();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0].IsEmpty());
    EXPECT_EQ(header(HistoryTableModel::kData0), "Data0");

    answer = Boiler();
    viewer->APassport->trigger();
    // Success is told in the status line only, with no box.
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(header(HistoryTableModel::kData0), "Температура, °C");
    EXPECT_EQ(header(HistoryTableModel::kData1), "Состояние");
    // The newest, 06:30 15.03: Data0 30 halved, Data1 as it is.
    EXPECT_EQ(cell(0, HistoryTableModel::kData0), "15,0");
    EXPECT_EQ(cell(0, HistoryTableModel::kData1), "1F");
    EXPECT_TRUE(viewer->SummaryLine->text().startsWith("Котельная 3, устройство № 3. История: "))
        << viewer->SummaryLine->text().toStdString();
    EXPECT_TRUE(
        viewer->statusBar()->currentMessage().startsWith("Паспорт устройства записан в историю "));
    {
        // Opened separately for reading, so the comparison is with what reached the disk and not
        // with what the viewer remembers.
        auto store =
            HistoryStore::Open(HistoryPathFor(PathFromUtf8(archive_)), HistoryAccess::Look);
        ASSERT_TRUE(store);
        EXPECT_EQ(store.value->Passport().value, Boiler());
    }

    // Offered again as it is now.
    answer.reset();
    viewer->APassport->trigger();
    // Three triggers so far: the cancelled one, the accepted one and this one. The last must be
    // offered the written passport, not an empty one.
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[2], Boiler());

    const std::string sheet = Path("история.csv");
    files.Choose(sheet);
    viewer->SaveTableClick(nullptr);
    // Cutting at '\n' leaves the '\r' in the expected text. The line starts with the UTF-8 byte
    // order mark, and Data7, which the passport does not name, keeps its own name.
    EXPECT_EQ(ReadAll(sheet).substr(0, ReadAll(sheet).find('\n')),
              "\xEF\xBB\xBFВремя;Температура, °C;Состояние;Data7\r");

    // The report of the month, which has not ended by the clock.
    period = DateSpan{{2026, 3, 1}, {2026, 3, 31}};
    const std::string report = Path("отчет.csv");
    files.Choose(report);
    viewer->AReport->trigger();
    const std::string text = ReadAll(report);
    for (const char* line :
         {"Объект;Котельная 3\r\n", "Устройство;№ 3\r\n", "Канал Data0;Температура, °C\r\n",
          "Дней без записей;0\r\n", "Дни до начала истории;01.03.2026–02.03.2026\r\n",
          "Дни, которые ещё не наступили;16.03.2026–31.03.2026\r\n",
          "Отчет составлен;15.03.2026 09:00\r\n", "15.03.2026;2;15,0;15,0;1F;1F;текущий день\r\n",
          "31.03.2026;0;;;;;ещё не наступил\r\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(ViewerPassportTest, APassportOfAFileWithoutHistoryMakesItsHistory) {
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    // The precondition of the test: MakeHistory() was not called, so the passport has to create
    // the file.
    ASSERT_FALSE(viewer->HasHistory());
    answer = Boiler();
    viewer->APassport->trigger();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0].IsEmpty());
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_TRUE(viewer->HasHistory());
    // isHidden() asks about the box itself, whereas isVisible() would also depend on its window
    // being shown.
    EXPECT_FALSE(viewer->SourceBox->isHidden());
    auto store = HistoryStore::Open(HistoryPathFor(PathFromUtf8(archive_)), HistoryAccess::Look);
    ASSERT_TRUE(store);
    EXPECT_EQ(store.value->Passport().value, Boiler());
}

TEST_F(ViewerPassportTest, TheViewerOfACopyOffersNone) {
    const std::string copy = Path("котельная 3.dat.20261216-235813.bak");
    // The bytes are those of a valid archive, so the viewer opens, and the file differs from the
    // archive by its name.
    std::filesystem::copy_file(PathFromUtf8(archive_), PathFromUtf8(copy));
    TFormViewer* viewer = TFormViewer::Open(copy, {messages, files, SystemFileSystem()}, Form1);
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->APassport->isEnabled());
}

TEST_F(ViewerPassportTest, AHistoryThatCannotBeWrittenIsToldAndKeepsNoPassport) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    // A folder where the history should be: it cannot be opened.
    const std::filesystem::path history = HistoryPathFor(PathFromUtf8(archive_));
    // Done after Open(), so the failure comes when the passport is written and not when the viewer
    // starts. The file has to go first, since a folder cannot be created under a name already
    // taken.
    std::filesystem::remove(history);
    std::filesystem::create_directory(history);
    answer = Boiler();
    viewer->APassport->trigger();
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].caption, "Ошибка");
    // rfind with position 0 matches only at the start, so this checks the beginning of the message
    // and leaves the rest free.
    EXPECT_EQ(messages.Shown()[0].text.rfind("Паспорт устройства не", 0), 0u)
        << messages.Shown()[0].text;
}

}  // namespace
