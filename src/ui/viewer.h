#pragma once

#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <string>

#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "archive/archive_summary.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "ui/archive_window.h"
#include "ui/viewer_model.h"
#include "ui_viewer.h"

// What a viewer reaches outside itself: the boxes, the file dialog for its
// exports and the file system it reads the archive from.
struct ViewerServices {
    MessageBoxes& messages;
    FileDialog& fileDialog;
    ArchiveFileSystem& files;
};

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

  public slots:
    void SaveCsvClick(QObject* Sender);
    void SaveChartClick(QObject* Sender);
    void SaveTableClick(QObject* Sender);

  private:
    TFormViewer(const std::string& name, ViewerServices services, QWidget* owner);

    void Show(const ArchiveImage& image);
    void Reload();
    void Watch();
    void UpdateShown();
    // The name of an export beside the archive file, with another extension.
    std::string ExportName(const char* extension) const;
    void ReportWriteFailure(const std::string& name);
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
};

// The viewer command of the main window: the archive file choice of the
// read command, then a viewer on the chosen file.
TFormViewer* ViewArchiveFile(ArchiveCommandContext& context, QWidget* owner);
