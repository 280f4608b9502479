#pragma once

#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <string>

#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "archive/archive_summary.h"
#include "archive/history_passport.h"
#include "archive/history_record.h"
#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "ui/archive_window.h"
#include "ui/file_filters.h"
#include "ui/history_view.h"
#include "ui/passport_dialog.h"
#include "ui/period_dialog.h"
#include "ui/viewer_model.h"
#include "ui_viewer.h"

// What a viewer reaches outside itself: the boxes, the file dialog for its
// exports and the file system it reads the archive from.
// The period of a report is asked through `choosePeriod`; none runs the
// dialog.
struct ViewerServices {
    ViewerServices(MessageBoxes& messages, FileDialog& fileDialog, ArchiveFileSystem& files,
                   PeriodChooser choosePeriod = {})
        : messages(messages),
          fileDialog(fileDialog),
          files(files),
          choosePeriod(std::move(choosePeriod)) {}

    MessageBoxes& messages;
    FileDialog& fileDialog;
    ArchiveFileSystem& files;
    PeriodChooser choosePeriod;
    // The device passport is asked through `editPassport`; none runs the
    // dialog.
    PassportEditor editPassport;
    // The report's today; none is the system's clock.
    Clock* clock = nullptr;
};

// What the viewer shows: the ring of the file, or the history beside it.
enum class ViewerSource { File, History };

// A window on one archive file: a summary line, the ring as a table, the
// records per day and the data bytes as charts, and their export. It is not
// modal, and it reloads the file by itself when the file changes on disk.
class TFormViewer : public QMainWindow, public Ui_TFormViewer {
    Q_OBJECT

  public:
    // Loads the file and shows a viewer on it, a window of its own that
    // `owner` destroys with itself. A file that cannot be opened or is
    // damaged is refused with the read command's messages: nullptr.
    static TFormViewer* Open(const std::string& name, ViewerServices services, QWidget* owner);

    const std::string& FileName() const { return name_; }
    const ArchiveSummary& Summary() const { return summary_; }
    ArchiveTableModel& Model() { return model_; }
    QSortFilterProxyModel& Proxy() { return proxy_; }
    HistoryTableModel& History() { return historyModel_; }

    // The file has a history beside it, and the choice between the two is
    // offered.
    bool HasHistory() const { return hasHistory_; }
    ViewerSource Source() const { return source_; }
    void SelectSource(ViewerSource source);
    // How many rows the filter shows, of how many.
    int ShownCount() const;
    int TotalCount() const;

  public slots:
    void SaveCsvClick(QObject* Sender);
    void SaveChartClick(QObject* Sender);
    void SaveTableClick(QObject* Sender);
    void ReportClick(QObject* Sender);
    // The device passport of the history, asked and written there.
    void PassportClick(QObject* Sender);
    // Only in the viewer of a kept copy: the copy put back in place of its
    // archive file, after a question.
    void RestoreClick(QObject* Sender);

  private:
    TFormViewer(const std::string& name, ViewerServices services, QWidget* owner);

    void Show(const ArchiveImage& image);
    void Reload();
    void Watch();
    void UpdateShown();
    // Whether a history lies beside the file; the choice shows when it does.
    void FindHistory();
    // The history's records, read again when its file has changed; false
    // with the reason in the summary line when it cannot be read.
    bool LoadHistory();
    // The table, its widths, the summary line and the charts of the source.
    void ShowSource();
    void ApplyFilter();
    void ShowCharts();
    void ShowHistorySummary();
    void FitColumns();
    void FitFilter();
    // The file's rows the filter lets through: in ring order, or in the
    // table's order.
    std::vector<WalkRow> FilteredRows() const;
    std::vector<WalkRow> RowsAsShown() const;
    // "строк: 12 из 1024" for an export's title when a filter leaves some out.
    std::string FilteredNote() const;
    void Saved(const std::string& name, int rows);
    // The name of an export beside the archive file, with another extension.
    std::string ExportName(const char* extension) const;
    // The box and the status line of a save that failed with errno `error`:
    // the file and why.
    void ReportWriteFailure(const std::string& name, int error);
    bool WriteExport(const std::string& name, const QByteArray& content);
    // What a saved chart says under its title: the file and the time shown.
    QString ChartCaption(bool days) const;

    std::string name_;
    ViewerServices services_;
    ArchiveImage image_;
    ArchiveSummary summary_;
    ArchiveTableModel model_;
    TimeFilterProxy proxy_;
    // The file could not be loaded again; the summary says so.
    bool showingOld_ = false;
    QFileSystemWatcher watcher_;
    // Changes come in bursts while a file is written; one reload follows.
    QTimer reloadTimer_;

    ViewerSource source_ = ViewerSource::File;
    bool hasHistory_ = false;
    HistoryTableModel historyModel_;
    HistoryFilter historyFilter_;
    // All the history's records, ascending, and the file's state they came from.
    std::vector<HistoryRecord> history_;
    bool historyLoaded_ = false;
    qint64 historyStamp_ = -1;
    qint64 historySize_ = -1;
    std::string historyProblem_;
    // The history's passport, read with its records.
    HistoryPassport passport_;
    // That the history holds records of another device too; empty when not.
    std::string historyOthers_;
    // The filter's words for the file, put back when leaving the history.
    QString fileFilterTip_;
    QString filePlaceholder_;
    int fileFilterWidth_ = 0;
};

// The viewer command of the main window: any archive file, whatever its
// name ends with, then a viewer on it.
TFormViewer* ViewArchiveFile(ArchiveCommandContext& context, QWidget* owner);
