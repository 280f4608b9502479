#include "ui/viewer.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QSaveFile>

#include "archive/archive_load.h"
#include "archive/archive_walk.h"
#include "archive/record_columns.h"
#include "ui/guard.h"
#include "ui/resources.h"
#include "ui/viewer_charts.h"

namespace {

// Long enough to let a writer finish, short enough to feel immediate.
constexpr int kReloadDelayMs = 150;

const char* const kWindowTitle = "Просмотр архива";
const char* const kSaveCsvTitle = "Сохранение таблицы в CSV";
const char* const kSaveChartTitle = "Сохранение графика";
const char* const kSaveTableTitle = "Сохранение для электронной таблицы";
const char* const kTableFilter = "Файлы CSV для Excel и LibreOffice (*.csv)";
const char* const kCsvFilter = "Файлы CSV (*.csv)";
const char* const kPngFilter = "Файлы PNG (*.png)";
const char* const kCannotWriteText = "Файл не удается записать:\n";
const char* const kErrorCaption = "Ошибка";
const char* const kOldContentNote = "; показано прежнее содержимое";

constexpr int kChartHeight = 300;
constexpr int kChartMinimumHeight = 200;

QString Q(const std::string& text) { return QString::fromStdString(text); }

QByteArray ToByteArray(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The title stays on the chart, so that a saved picture says what it shows.
void SetUpChart(ChartWidget* chart, const QString& title) {
    chart->SetTitle(title);
    chart->SetEmptyText(QStringLiteral("Записей нет"));
}

// The widest text a column of the kind may show; a state stretches to the
// window's edge instead.
QString WidestText(CellKind kind) {
    switch (kind) {
        case CellKind::Number:
            return QStringLiteral("8888");
        case CellKind::Byte:
            return QStringLiteral("FF");
        case CellKind::Time:
            return QStringLiteral("88:88:88 88.88");
        case CellKind::State:
            break;
    }
    return {};
}

}  // namespace

namespace {

// The same file by another spelling of its name (a link, "..") is the same.
QString FileIdentity(const std::string& name) {
    const QFileInfo file(QString::fromStdString(name));
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

// The open window on `name`, if any: a second one would only show the same.
TFormViewer* OpenViewerOf(const std::string& name) {
    const QString identity = FileIdentity(name);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* viewer = qobject_cast<TFormViewer*>(widget);
        if (viewer != nullptr && viewer->isVisible() &&
            FileIdentity(viewer->FileName()) == identity) {
            return viewer;
        }
    }
    return nullptr;
}

}  // namespace

TFormViewer* TFormViewer::Open(const std::string& name, ViewerServices services, QWidget* owner) {
    if (TFormViewer* open = OpenViewerOf(name)) {
        if (open->isMinimized()) open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }
    ArchiveImage image;
    switch (LoadArchiveFile(services.files, name, &image)) {
        case LoadOutcome::CannotOpen:
            services.messages.ShowMessage(kArchiveCannotOpenText);
            return nullptr;
        case LoadOutcome::Damaged:
            services.messages.Show(kArchiveDamagedText, kArchiveOpenTitle, MessageIcon::Warning,
                                   MessageButtons::Ok);
            return nullptr;
        case LoadOutcome::Loaded:
            break;
    }
    auto* viewer = new TFormViewer(name, services, owner);
    viewer->Show(image);
    viewer->Watch();
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

TFormViewer::TFormViewer(const std::string& name, ViewerServices services, QWidget* owner)
    : QMainWindow(owner, Qt::Window), name_(name), services_(services) {
    InitUiResources();
    setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString(kWindowTitle) + " — " + QFileInfo(Q(name_)).fileName());

    proxy_.setSourceModel(&model_);
    proxy_.setSortRole(ArchiveTableModel::kSortRole);
    Table->setModel(&proxy_);
    Table->sortByColumn(ArchiveTableModel::kNumber, Qt::AscendingOrder);
    // Widths from the widest texts, rather than from measuring 1024 rows.
    const QFontMetrics metrics = Table->fontMetrics();
    const auto fit = [&](int column, const QString& widest) {
        const QString header = model_.headerData(column, Qt::Horizontal).toString();
        Table->setColumnWidth(
            column, std::max(metrics.horizontalAdvance(widest), metrics.horizontalAdvance(header)) +
                        metrics.horizontalAdvance(QStringLiteral("MMMM")));
    };
    for (int column = 0; column < ArchiveTableModel::kColumnCount; ++column) {
        const CellKind kind = ColumnAt(ArchiveTableModel::kColumns, column).kind;
        if (kind != CellKind::State) fit(column, WidestText(kind));
    }
    Table->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    // The charts need room for their axes; the table shows a score of rows.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({metrics.height() * 24, kChartHeight});
    DayChart->setMinimumHeight(kChartMinimumHeight);
    DataChart->setMinimumHeight(kChartMinimumHeight);

    SetUpChart(DayChart, QStringLiteral("Записи за день, от самого старого дня к новому"));
    SetUpChart(DataChart, QStringLiteral("Data0 и Data1 верных записей по номеру"));
    // Time runs left to right: the newest record, number 1, on the right.
    DataChart->SetXTitle(QStringLiteral("№ записи (1 — самая новая)"));
    DataChart->SetXReversed(true);

    // The field shows its example whole, within the width it was drawn with.
    Filter->setMinimumWidth(std::min(
        Filter->maximumWidth(), Filter->fontMetrics().horizontalAdvance(Filter->placeholderText()) +
                                    Filter->fontMetrics().averageCharWidth() * 2 + 8));
    connect(Filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        proxy_.SetFilterText(text);
        UpdateShown();
    });
    connect(ASaveCsv, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { SaveCsvClick(ASaveCsv); }); });
    connect(ASaveChart, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { SaveChartClick(ASaveChart); }); });
    connect(ASaveTable, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { SaveTableClick(ASaveTable); }); });
    connect(AClose, &QAction::triggered, this, &QWidget::close);

    reloadTimer_.setSingleShot(true);
    reloadTimer_.setInterval(kReloadDelayMs);
    connect(&reloadTimer_, &QTimer::timeout, this,
            [this] { Guarded(services_.messages, [this] { Reload(); }); });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { reloadTimer_.start(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this] { reloadTimer_.start(); });
}

void TFormViewer::Show(const ArchiveImage& image) {
    image_ = image;
    summary_ = Summarize(image);
    std::vector<WalkRow> rows = WalkArchive(image);

    // A file whose every slot is empty has never taken a record from a
    // device, whatever its next-write offset says.
    SummaryLine->setText(summary_.empty == kRingSlots ? Q(SummaryText(ArchiveSummary{}))
                                                      : Q(SummaryText(summary_)));
    QString details = Q(name_);
    if (!summary_.NeverFilled()) {
        details += QStringLiteral("\nСледующая запись пойдет в слот %1 (смещение %2)")
                       .arg(summary_.nextWriteOffset / kRecordSize)
                       .arg(summary_.nextWriteOffset);
    }
    SummaryLine->setToolTip(details);

    ShowRecordsPerDay(*DayChart, RecordsPerDay(rows));
    ShowDataBytes(*DataChart, rows);
    model_.SetRows(std::move(rows));
    proxy_.RowsChanged();
    UpdateShown();
}

void TFormViewer::Reload() {
    ArchiveImage image;
    const LoadOutcome outcome = LoadArchiveFile(services_.files, name_, &image);
    // The writer replaces the file by renaming a new one over it, which
    // ends the watch on the old one.
    Watch();
    switch (outcome) {
        case LoadOutcome::Loaded:
            // The folder changes for other files too; an unchanged file keeps
            // the user's place in the table.
            if (image.Bytes() == image_.Bytes() && !showingOld_) return;
            showingOld_ = false;
            Show(image);
            return;
        case LoadOutcome::CannotOpen:
            showingOld_ = true;
            SummaryLine->setText(QString(kArchiveCannotOpenText) + kOldContentNote);
            return;
        case LoadOutcome::Damaged:
            showingOld_ = true;
            SummaryLine->setText(QString(kArchiveDamagedText) + kOldContentNote);
            return;
    }
}

void TFormViewer::Watch() {
    const QString file = Q(name_);
    const QString folder = QFileInfo(file).absolutePath();
    if (!watcher_.directories().contains(folder) && QFileInfo::exists(folder)) {
        watcher_.addPath(folder);
    }
    if (!watcher_.files().contains(file) && QFileInfo::exists(file)) watcher_.addPath(file);
}

void TFormViewer::UpdateShown() {
    QString shown = QStringLiteral("Строк: %1 из %2").arg(proxy_.rowCount()).arg(model_.rowCount());
    if (!proxy_.Filter().Understood()) shown += QStringLiteral(" — фильтр не понят, см. подсказку");
    Shown->setText(shown);
}

std::string TFormViewer::ExportName(const char* extension) const {
    std::string base = name_;
    const std::string dat = ".dat";
    if (base.size() > dat.size() && base.compare(base.size() - dat.size(), dat.size(), dat) == 0) {
        base.resize(base.size() - dat.size());
    }
    return base + extension;
}

void TFormViewer::ReportWriteFailure(const std::string& name) {
    services_.messages.Show(kCannotWriteText + name, kErrorCaption, MessageIcon::Error,
                            MessageButtons::Ok);
}

QString TFormViewer::ChartCaption(bool days) const {
    const QString period = days ? DayPeriod(RecordsPerDay(model_.Rows()), DayChart->VisibleXRange())
                                : RecordPeriod(model_.Rows(), DataChart->VisibleXRange());
    return QFileInfo(Q(name_)).fileName() + ", " + period;
}

void TFormViewer::SaveCsvClick(QObject*) {
    const std::optional<std::string> chosen =
        services_.fileDialog.ExecuteSave(kSaveCsvTitle, ExportName(".csv"), kCsvFilter);
    if (!chosen) return;
    // The whole file as the dump prints it, whatever the table shows.
    WriteExport(*chosen, ToByteArray(WalkCsv(model_.Rows())));
}

void TFormViewer::SaveTableClick(QObject*) {
    // The rows the table shows, in its order; the title says when a filter
    // leaves some out.
    std::string title = kSaveTableTitle;
    if (proxy_.Filter().Active()) {
        title += " — только строки по фильтру: " + std::to_string(proxy_.rowCount()) + " из " +
                 std::to_string(model_.rowCount());
    }
    const std::optional<std::string> chosen =
        services_.fileDialog.ExecuteSave(title, ExportName("-таблица.csv"), kTableFilter);
    if (!chosen) return;
    std::vector<WalkRow> rows;
    rows.reserve(static_cast<std::size_t>(proxy_.rowCount()));
    for (int row = 0; row < proxy_.rowCount(); ++row) {
        const int source = proxy_.mapToSource(proxy_.index(row, 0)).row();
        rows.push_back(model_.Rows()[static_cast<std::size_t>(source)]);
    }
    WriteExport(*chosen, ToByteArray(SpreadsheetCsv(rows)));
}

bool TFormViewer::WriteExport(const std::string& name, const QByteArray& content) {
    QSaveFile out(Q(name));
    const bool written =
        out.open(QIODevice::WriteOnly) && out.write(content) == content.size() && out.commit();
    if (!written) ReportWriteFailure(name);
    return written;
}

void TFormViewer::SaveChartClick(QObject*) {
    const bool days = Charts->currentWidget() == DayTab;
    const std::optional<std::string> chosen = services_.fileDialog.ExecuteSave(
        kSaveChartTitle, ExportName(days ? "-days.png" : "-data.png"), kPngFilter);
    if (!chosen) return;
    // What the chart shows now, zoomed in or not, with the file and the time
    // it covers under the title.
    const QImage picture = (days ? DayChart : DataChart)->Picture(ChartCaption(days));
    QSaveFile out(Q(*chosen));
    const bool written =
        out.open(QIODevice::WriteOnly) && picture.save(&out, "PNG") && out.commit();
    if (!written) ReportWriteFailure(*chosen);
}

TFormViewer* ViewArchiveFile(ArchiveCommandContext& context, QWidget* owner) {
    if (!ChooseArchiveFile(context, kArchiveOpenTitle, kArchiveOpenTitle)) return nullptr;
    return TFormViewer::Open(context.fileName, {context.messages, context.dialog, context.files},
                             owner);
}
