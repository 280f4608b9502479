// Every file the window program saves, written into a folder with Cyrillic
// letters and a blank under a Cyrillic name: the exchange log, the viewer's
// CSV, spreadsheet and chart exports, the period report as PDF and as a
// spreadsheet. On Windows a narrow file name takes the system's code page,
// which makes such a name unreadable or the folder unreachable; the folder's
// listing shows the names exactly as given. The save dialogs start in the
// archive file's folder. Runs on Linux and under Wine.
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "archive/archive_format.h"
#include "archive/history_store.h"
#include "archive/period_summary.h"
#include "platform/utf8_path.h"
#include "ui/exchange_log_window.h"
#include "ui/form1.h"
#include "ui/report/period_report.h"
#include "ui/viewer.h"
#include "ui_test_support.h"

namespace {

// A ring full of records half an hour apart, the newest at 23:30 15.06.
ArchiveImage FullArchive() {
    ArchiveImage image;
    for (int p = 0; p < kRingSlots; ++p) {
        const int minutes = 165 * 1440 + 23 * 60 + 30 - p * 30;
        const int dayOfYear = minutes / 1440;
        const int month = dayOfYear >= 151 ? 6 : 5;
        const int day = dayOfYear - (month == 6 ? 151 : 120) + 1;
        ArchiveRecord record{static_cast<std::uint8_t>(p % 200),
                             static_cast<std::uint8_t>(p / 4),
                             0,
                             static_cast<std::uint8_t>(minutes % 60),
                             static_cast<std::uint8_t>(minutes % 1440 / 60),
                             static_cast<std::uint8_t>(day),
                             static_cast<std::uint8_t>(month),
                             0};
        if (p >= kRingSlots - kEndMarkerCount) record.Data0 = 0xFF;
        image.Ring[static_cast<std::size_t>(kRingSlots - 1 - p)] = record;
    }
    image.NextWriteOffset = 0;
    return image;
}

class CyrillicSaveTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        folder_ = PathFromUtf8(dir_.path().toStdString()) / PathFromUtf8("Архив ОРБИ");
        std::filesystem::create_directories(folder_ / PathFromUtf8("отчёты за июнь"));
        archive_ = Utf8Of(folder_ / PathFromUtf8("котельная 3.dat"));
        const auto bytes = FullArchive().Bytes();
        std::ofstream out(PathFromUtf8(archive_), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // The full name of `name` in the Cyrillic subfolder, in UTF-8.
    std::string Target(const char* name) const {
        return Utf8Of(folder_ / PathFromUtf8("отчёты за июнь") / PathFromUtf8(name));
    }

    // The names in the subfolder, as the system lists them.
    std::set<std::string> Listed() const {
        std::set<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(folder_ / PathFromUtf8("отчёты за июнь"))) {
            names.insert(Utf8Of(entry.path().filename()));
        }
        return names;
    }

    // The size of a saved file, 0 when there is none under that name.
    static std::uintmax_t SizeOf(const std::string& path) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(PathFromUtf8(path), error);
        return error ? 0 : size;
    }

    std::filesystem::path folder_;
    std::string archive_;

  private:
    QTemporaryDir dir_;
};

TEST_F(CyrillicSaveTest, TheExchangeLogStartsBesideTheArchiveAndKeepsItsName) {
    ArchiveFileName = archive_;
    Form1->AExchangeLog->trigger();
    ExchangeLogWindow* log = Form1->LogWindow();
    log->OnNote("прежний файл сохранен как котельная 3.dat.bak");
    files.Choose(Target("журнал-обмена.txt"));
    log->SaveClick();

    ASSERT_EQ(files.SaveOffers().size(), 1u);
    EXPECT_EQ(files.SaveOffers()[0].suggested, Utf8Of(folder_ / PathFromUtf8("журнал-обмена.txt")));
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(Listed(), std::set<std::string>{"журнал-обмена.txt"});
    std::ifstream in(PathFromUtf8(Target("журнал-обмена.txt")), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("прежний файл сохранен как котельная 3.dat.bak"), std::string::npos)
        << text;
}

TEST_F(CyrillicSaveTest, TheViewersExportsStartBesideTheArchiveAndKeepTheirNames) {
    TFormViewer* viewer = TFormViewer::Open(archive_, {messages, files, SystemFileSystem()}, Form1);
    ASSERT_NE(viewer, nullptr);
    files.Choose(Target("выгрузка.csv"));
    viewer->ASaveCsv->trigger();
    files.Choose(Target("таблица для Excel.csv"));
    viewer->ASaveTable->trigger();
    files.Choose(Target("график по дням.png"));
    viewer->ASaveChart->trigger();

    ASSERT_EQ(files.SaveOffers().size(), 3u);
    for (const ScriptedFileDialog::SaveOffer& offer : files.SaveOffers()) {
        EXPECT_EQ(Utf8Of(PathFromUtf8(offer.suggested).parent_path()), Utf8Of(folder_))
            << offer.suggested;
    }
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(Listed(), (std::set<std::string>{"выгрузка.csv", "таблица для Excel.csv",
                                               "график по дням.png"}));
    EXPECT_GT(SizeOf(Target("выгрузка.csv")), 1024u * 20);
    EXPECT_GT(SizeOf(Target("таблица для Excel.csv")), 1024u * 20);
    EXPECT_GT(SizeOf(Target("график по дням.png")), 1000u);
}

TEST_F(CyrillicSaveTest, ThePeriodReportAndTheHistoryKeepTheirNames) {
    std::vector<HistoryRecord> records;
    for (int hour = 0; hour < 24; ++hour) {
        HistoryRecord record;
        record.year = 2026;
        record.month = 6;
        record.day = 15;
        record.hour = static_cast<std::uint8_t>(hour);
        record.data0 = static_cast<std::uint8_t>(hour);
        records.push_back(record);
    }
    const PeriodSummary summary = SummarizePeriod(records, {2026, 6, 1}, {2026, 6, 30});
    const ReportSource source{archive_, "", "15.06.2026 10:42"};
    EXPECT_TRUE(WritePeriodReportPdf(summary, source, Target("отчёт за июнь.pdf")));
    EXPECT_TRUE(WritePeriodReportSpreadsheet(summary, source, Target("отчёт за июнь.csv")));

    // SQLite takes its file names in UTF-8 on every system.
    const std::filesystem::path history =
        folder_ / PathFromUtf8("отчёты за июнь") / PathFromUtf8("котельная 3.history.sqlite");
    {
        auto store = HistoryStore::Open(history, HistoryAccess::Add);
        ASSERT_TRUE(store) << HistoryFailureText(*store.failure);
        ASSERT_TRUE(store.value->Merge(records, HistoryRead{}));
    }
    auto reopened = HistoryStore::Open(history, HistoryAccess::Look);
    ASSERT_TRUE(reopened) << HistoryFailureText(*reopened.failure);
    const auto all = reopened.value->AllRecords();
    ASSERT_TRUE(all);
    EXPECT_EQ(all.value.size(), records.size());

    EXPECT_EQ(Listed(), (std::set<std::string>{"отчёт за июнь.pdf", "отчёт за июнь.csv",
                                               "котельная 3.history.sqlite"}));
    EXPECT_GT(SizeOf(Target("отчёт за июнь.pdf")), 1000u);
    EXPECT_GT(SizeOf(Target("отчёт за июнь.csv")), 100u);
}

}  // namespace
