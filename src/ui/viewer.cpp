#include "ui/viewer.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QRadioButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QStatusBar>
#include <cerrno>
#include <filesystem>

#include "archive/archive_load.h"
#include "archive/archive_name.h"
#include "archive/archive_restore.h"
#include "archive/archive_summary.h"
#include "archive/archive_walk.h"
#include "archive/file_error_text.h"
#include "archive/history_dates.h"
#include "archive/history_passport.h"
#include "archive/history_store.h"
#include "archive/history_text.h"
#include "archive/history_years.h"
#include "archive/record_columns.h"
#include "platform/utf8_path.h"
#include "ui/form_style.h"
#include "ui/guard.h"
#include "ui/report/period_report.h"
#include "ui/resources.h"
#include "ui/viewer_charts.h"

namespace {

// Long enough to let a writer finish, short enough to feel immediate.
constexpr int kReloadDelayMs = 150;

const char* const kWindowTitle = "Просмотр архива";
const char* const kSaveCsvTitle = "Сохранение таблицы в CSV";
const char* const kSaveChartTitle = "Сохранение графика";
const char* const kSaveTableTitle = "Сохранение для электронной таблицы";
const char* const kCannotWriteText = "Файл не удается записать:\n";
const char* const kErrorCaption = "Ошибка";
const char* const kOldContentNote = "; показано прежнее содержимое";
const char* const kReportTitle = "Сохранение отчета за период";
const char* const kHistoryFilterTip =
    "Показываются записи истории с одного времени по другое: дата ДД.ММ.ГГГГ или ДД.ММ и (или) "
    "время ЧЧ:ММ или ЧЧ:ММ:СС, концы через тире, любой из них можно опустить "
    "(«01.03.2026–31.03.2026», «10.06–», «–12.06 12:00»). Дата без года — последний такой день "
    "до самой новой записи; «20.12–10.01» проходит через Новый год, конец раньше начала по "
    "времени — следующий день («12.06 18:00–08:00»)";
const char* const kHistoryPlaceholder = "например, 01.03.2026–31.03.2026 или 08:00–18:00";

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

// The status line of a restore, which the box after it says in full: the
// files by their names alone, as they all lie in the copy's folder, so that
// the line fits the window.
QString RestoreStatusText(const ArchiveResult& result, const std::string& told,
                          const QString& folder) {
    const auto name = [](const std::string& path) { return QFileInfo(Q(path)).fileName(); };
    if (result.outcome == ArchiveOutcome::Restored) {
        QString text =
            QStringLiteral("Файл архива восстановлен из этой копии; прежний файл сохранен как ") +
            name(result.backupPath);
        if (!result.removedCopies.empty()) {
            text += QStringLiteral("; удалено старых копий: %1").arg(result.removedCopies.size());
        }
        return text;
    }
    return Q(told)
        .remove(folder + '/')
        .remove(QDir::toNativeSeparators(folder) + QDir::separator());
}

// The end of a saved chart's offered name, in the words of the chart's tab.
const char* ChartFileEnding(ViewerSource source, bool days) {
    if (source == ViewerSource::History) {
        return days ? "-история-записи-по-дням.png" : "-история-Data0-Data1.png";
    }
    return days ? "-записи-по-дням.png" : "-Data0-Data1.png";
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

// The open viewers, but for one that is going.
std::vector<TFormViewer*> OpenViewers(const QObject* leaving) {
    std::vector<TFormViewer*> viewers;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* viewer = qobject_cast<TFormViewer*>(widget);
        if (viewer != nullptr && viewer != leaving && !viewer->isHidden()) {
            viewers.push_back(viewer);
        }
    }
    return viewers;
}

// "Просмотр архива — arch.dat", and the folder after it while another
// viewer shows a file of the same name from elsewhere: the titles of two
// such windows, and their buttons on the task bar, would be alike.
void TitleViewers(const QObject* leaving) {
    const std::vector<TFormViewer*> viewers = OpenViewers(leaving);
    for (TFormViewer* viewer : viewers) {
        const QFileInfo file(Q(viewer->FileName()));
        QString title = QString(kWindowTitle) + " — " + file.fileName();
        for (const TFormViewer* other : viewers) {
            if (other != viewer && QFileInfo(Q(other->FileName())).fileName() == file.fileName()) {
                title += QStringLiteral(", папка ") + QDir::toNativeSeparators(file.absolutePath());
                break;
            }
        }
        viewer->setWindowTitle(title);
    }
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
    // Over the main window, but on the screen wherever that stands.
    if (owner != nullptr) PlaceOverOwner(viewer, *owner->window());
    viewer->show();
    TitleViewers(nullptr);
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
    // The window that stays loses the folder from its title.
    connect(this, &QObject::destroyed, qApp, [this] { TitleViewers(this); });

    proxy_.setSourceModel(&model_);
    proxy_.setSortRole(ArchiveTableModel::kSortRole);
    Table->setModel(&proxy_);
    Table->sortByColumn(ArchiveTableModel::kNumber, Qt::AscendingOrder);
    FitColumns();
    const QFontMetrics metrics = Table->fontMetrics();
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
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

    // What the filter says of itself wraps under the count rather than
    // widening the window.
    // The least it takes is the count alone, whatever words follow it.
    Shown->setWordWrap(true);
    Shown->setMinimumWidth(
        Shown->fontMetrics().horizontalAdvance(QStringLiteral("Строк: 888888 из 888888")));
    Shown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FilterLayout->setStretchFactor(Shown, 1);
    fileFilterWidth_ = Filter->maximumWidth();
    FitFilter();
    fileFilterTip_ = Filter->toolTip();
    filePlaceholder_ = Filter->placeholderText();
    connect(Filter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(SourceHistory, &QRadioButton::toggled, this, [this](bool checked) {
        Guarded(services_.messages, [this, checked] {
            SelectSource(checked ? ViewerSource::History : ViewerSource::File);
        });
    });
    connect(AReport, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { ReportClick(AReport); }); });
    connect(APassport, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { PassportClick(APassport); }); });
    connect(ASaveCsv, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { SaveCsvClick(ASaveCsv); }); });
    connect(ASaveChart, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { SaveChartClick(ASaveChart); }); });
    connect(ASaveTable, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { SaveTableClick(ASaveTable); }); });
    // A copy leads back to the file it was kept from, and its menu offers
    // to put it back there, in a group of its own before "Закрыть"; any
    // other file's menu has no such item.
    if (!ArchiveFileToRestore(PathFromUtf8(name_)).empty()) {
        MenuFile->insertAction(AClose, ARestore);
        MenuFile->insertSeparator(AClose);
        // A copy has no history of its own to keep a passport in.
        APassport->setEnabled(false);
    }
    connect(ARestore, &QAction::triggered, this,
            [this] { Guarded(services_.messages, [this] { RestoreClick(ARestore); }); });
    connect(AClose, &QAction::triggered, this, &QWidget::close);

    reloadTimer_.setSingleShot(true);
    reloadTimer_.setInterval(kReloadDelayMs);
    connect(&reloadTimer_, &QTimer::timeout, this,
            [this] { Guarded(services_.messages, [this] { Reload(); }); });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { reloadTimer_.start(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this] { reloadTimer_.start(); });
}

void TFormViewer::RestoreClick(QObject*) {
    const ArchiveResult result = RestoreArchiveFromCopy(
        PathFromUtf8(name_), services_.files,
        [this](const ArchiveResult& about) {
            return services_.messages.Show(RestoreQuestionText(about), kArchiveRestoreCaption,
                                           MessageIcon::Question,
                                           MessageButtons::YesNo) == MessageResult::Yes;
        },
        [this](const HistoryReadToUndo& read) {
            return services_.messages.Show(TakeOutOfHistoryQuestionText(read),
                                           kArchiveRestoreCaption, MessageIcon::Question,
                                           MessageButtons::YesNo) == MessageResult::Yes;
        });
    std::string text = ArchiveOutcomeText(result);
    for (const std::string& copy : result.removedCopies) text += "; " + RemovedCopyText(copy);
    statusBar()->showMessage(RestoreStatusText(result, text, QFileInfo(Q(name_)).absolutePath()));
    if (result.outcome == ArchiveOutcome::Declined) return;
    // The box says it in full, the file and the reason with it: a box of
    // the command's own words alone would not say which file was held.
    const MessageIcon icon = result.outcome == ArchiveOutcome::Restored ? MessageIcon::Information
                                                                        : MessageIcon::Warning;
    services_.messages.Show(text, kArchiveRestoreCaption, icon, MessageButtons::Ok);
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

    model_.SetRows(std::move(rows));
    proxy_.RowsChanged();
    FindHistory();
    if (source_ == ViewerSource::History) {
        ShowHistorySummary();
    } else {
        ShowCharts();
    }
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
            // A read that wrote the file has added to its history too.
            if (source_ == ViewerSource::History) {
                const qint64 stamp = historyStamp_;
                const qint64 size = historySize_;
                const bool loaded = LoadHistory();
                if (!loaded || stamp != historyStamp_ || size != historySize_) {
                    ApplyFilter();
                    ShowHistorySummary();
                }
            }
            // The folder changes for other files too; an unchanged file keeps
            // the user's place in the table.
            if (image.Bytes() == image_.Bytes() && !showingOld_) {
                FindHistory();
                UpdateShown();
                return;
            }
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
    // An import changes the history in place, which the folder does not
    // always tell.
    const QString history = Q(Utf8Of(HistoryPathFor(PathFromUtf8(name_))));
    if (!watcher_.files().contains(history) && QFileInfo::exists(history)) {
        watcher_.addPath(history);
    }
}

int TFormViewer::ShownCount() const {
    return source_ == ViewerSource::History ? historyModel_.rowCount() : proxy_.rowCount();
}

int TFormViewer::TotalCount() const {
    return source_ == ViewerSource::History ? static_cast<int>(history_.size()) : model_.rowCount();
}

void TFormViewer::UpdateShown() {
    QString shown = QStringLiteral("Строк: %1 из %2").arg(ShownCount()).arg(TotalCount());
    const bool history = source_ == ViewerSource::History;
    const bool understood = history ? historyFilter_.Understood() : proxy_.Filter().Understood();
    const bool reversed = history ? historyFilter_.Reversed() : proxy_.Filter().Reversed();
    if (!understood) {
        shown += QStringLiteral(" — фильтр не понят, см. подсказку");
    } else if (reversed) {
        shown += QStringLiteral(" — конец периода раньше его начала");
    }
    Shown->setText(shown);
}

void TFormViewer::FitColumns() {
    // Widths from the widest texts, rather than from measuring every row.
    const QFontMetrics metrics = Table->fontMetrics();
    const auto fit = [&](int column, const QString& widest) {
        const QString header = Table->model() == nullptr
                                   ? QString()
                                   : Table->model()->headerData(column, Qt::Horizontal).toString();
        Table->setColumnWidth(
            column, std::max(metrics.horizontalAdvance(widest), metrics.horizontalAdvance(header)) +
                        metrics.horizontalAdvance(QStringLiteral("MMMM")));
    };
    if (source_ == ViewerSource::History) {
        fit(HistoryTableModel::kNumber, QStringLiteral("888888"));
        fit(HistoryTableModel::kTime, QStringLiteral("88:88:88 88.88.8888"));
        for (int column : {HistoryTableModel::kData0, HistoryTableModel::kData1}) {
            fit(column, QStringLiteral("FF"));
        }
        return;
    }
    for (int column = 0; column < ArchiveTableModel::kColumnCount; ++column) {
        const CellKind kind = ColumnAt(ArchiveTableModel::kColumns, column).kind;
        if (kind != CellKind::State) fit(column, WidestText(kind));
    }
}

void TFormViewer::FitFilter() {
    // The field shows its example whole, within the width it was drawn with;
    // the history's example, with years, is longer.
    const QFontMetrics metrics = Filter->fontMetrics();
    const int example =
        metrics.horizontalAdvance(Filter->placeholderText()) + metrics.averageCharWidth() * 2 + 8;
    Filter->setMaximumWidth(source_ == ViewerSource::History ? std::max(fileFilterWidth_, example)
                                                             : fileFilterWidth_);
    Filter->setMinimumWidth(std::min(Filter->maximumWidth(), example));
}

void TFormViewer::FindHistory() {
    std::error_code error;
    hasHistory_ = std::filesystem::is_regular_file(HistoryPathFor(PathFromUtf8(name_)), error);
    // A history that has gone stays on show until the user leaves it.
    SourceBox->setVisible(hasHistory_ || source_ == ViewerSource::History);
}

bool TFormViewer::LoadHistory() {
    const std::filesystem::path file = HistoryPathFor(PathFromUtf8(name_));
    const QFileInfo info(QString::fromStdString(Utf8Of(file)));
    if (historyLoaded_ && info.exists() &&
        info.lastModified().toMSecsSinceEpoch() == historyStamp_ && info.size() == historySize_) {
        return true;
    }
    historyProblem_.clear();
    auto opened = HistoryStore::Open(file, HistoryAccess::Look);
    HistoryResult<std::vector<HistoryRecord>> records;
    HistoryResult<HistoryPassport> passport;
    if (opened) records = opened.value->AllRecords();
    if (opened && records) passport = opened.value->Passport();
    if (!opened || !records || !passport) {
        historyProblem_ = HistoryFailureText(!opened    ? *opened.failure
                                             : !records ? *records.failure
                                                        : *passport.failure);
        history_.clear();
        historyLoaded_ = false;
        historyStamp_ = -1;
        return false;
    }
    history_ = std::move(records.value);
    passport_ = passport.value;
    historyModel_.SetPassport(passport_);
    const HistoryResult<HistoryDevices> devices = opened.value->Devices();
    historyOthers_ = devices ? OtherDevicesText(devices.value) : std::string();
    historyLoaded_ = true;
    historyStamp_ = info.lastModified().toMSecsSinceEpoch();
    historySize_ = info.size();
    historyFilter_.SetNewest(history_.empty() ? std::nullopt
                                              : std::optional(DateOf(history_.back())));
    return true;
}

void TFormViewer::SelectSource(ViewerSource source) {
    // A history changed since it was last shown (an import while the file
    // was on show) is read again.
    if (source == ViewerSource::History) LoadHistory();
    const bool changed = source != source_;
    source_ = source;
    // The buttons follow a choice made in code, without coming back here.
    const QSignalBlocker block(SourceHistory);
    (source == ViewerSource::History ? SourceHistory : SourceFile)->setChecked(true);
    if (changed) ShowSource();
}

void TFormViewer::ShowSource() {
    const bool history = source_ == ViewerSource::History;
    if (history) {
        Table->setModel(&historyModel_);
        Table->sortByColumn(HistoryTableModel::kNumber, Qt::AscendingOrder);
        Filter->setToolTip(QString::fromUtf8(kHistoryFilterTip));
        Filter->setPlaceholderText(QString::fromUtf8(kHistoryPlaceholder));
        // The titles follow the span the charts show; the data run against
        // the time, the axis naming the days.
        DataChart->SetXTitle({});
        DataChart->SetXReversed(false);
    } else {
        Table->setModel(&proxy_);
        Table->sortByColumn(ArchiveTableModel::kNumber, Qt::AscendingOrder);
        Filter->setToolTip(fileFilterTip_);
        Filter->setPlaceholderText(filePlaceholder_);
        DayChart->SetTitle(QStringLiteral("Записи за день, от самого старого дня к новому"));
        DataChart->SetTitle(QStringLiteral("Data0 и Data1 верных записей по номеру"));
        DataChart->SetXTitle(QStringLiteral("№ записи (1 — самая новая)"));
        DataChart->SetXReversed(true);
    }
    FitColumns();
    FitFilter();
    ApplyFilter();
    if (history) {
        ShowHistorySummary();
    } else {
        Show(image_);
    }
}

void TFormViewer::ShowHistorySummary() {
    const QString file = QString::fromStdString(Utf8Of(HistoryPathFor(PathFromUtf8(name_))));
    if (!historyProblem_.empty()) {
        SummaryLine->setText(QStringLiteral("История не прочитана: ") + Q(historyProblem_));
    } else if (history_.empty()) {
        SummaryLine->setText(QStringLiteral("В истории нет записей"));
    } else {
        SummaryLine->setText(
            (PassportHeading(passport_).empty()
                 ? QString()
                 : Q(PassportHeading(passport_)) + QStringLiteral(". ")) +
            QStringLiteral("История: %1, с %2 по %3")
                .arg(QString::fromStdString(
                         CountOf(static_cast<int>(history_.size()), "запись", "записи", "записей")),
                     Q(HistoryTimeKey(history_.front())), Q(HistoryTimeKey(history_.back()))));
    }
    // Records of a read of another device into the file stay apart.
    if (historyProblem_.empty() && !historyOthers_.empty()) {
        SummaryLine->setText(SummaryLine->text() + QStringLiteral("; ") + Q(historyOthers_));
    }
    SummaryLine->setToolTip(file);
}

void TFormViewer::ApplyFilter() {
    if (source_ == ViewerSource::History) {
        historyFilter_.Parse(Filter->text());
        historyModel_.SetRecords(historyFilter_.Select(history_));
    } else {
        proxy_.SetFilterText(Filter->text());
    }
    ShowCharts();
    UpdateShown();
}

void TFormViewer::ShowCharts() {
    if (source_ == ViewerSource::History) {
        // Both over the filter's days, so that days without records at
        // its ends show as such.
        const std::optional<DateSpan> days = historyFilter_.DaySpan(historyModel_.Records());
        ShowHistoryDays(*DayChart, historyModel_.Records(), days);
        ShowHistoryData(*DataChart, historyModel_.Records(), days);
        return;
    }
    const std::vector<WalkRow> rows = FilteredRows();
    ShowRecordsPerDay(*DayChart, RecordsPerDay(rows));
    ShowDataBytes(*DataChart, rows);
}

std::vector<WalkRow> TFormViewer::FilteredRows() const {
    if (!proxy_.Filter().Active()) return model_.Rows();
    std::vector<WalkRow> rows;
    for (const WalkRow& row : model_.Rows()) {
        if (proxy_.Filter().Accepts(row)) rows.push_back(row);
    }
    return rows;
}

std::vector<WalkRow> TFormViewer::RowsAsShown() const {
    std::vector<WalkRow> rows;
    rows.reserve(static_cast<std::size_t>(proxy_.rowCount()));
    for (int row = 0; row < proxy_.rowCount(); ++row) {
        const int source = proxy_.mapToSource(proxy_.index(row, 0)).row();
        rows.push_back(model_.Rows()[static_cast<std::size_t>(source)]);
    }
    return rows;
}

std::string TFormViewer::FilteredNote() const {
    const bool active =
        source_ == ViewerSource::History ? historyFilter_.Active() : proxy_.Filter().Active();
    if (!active) return {};
    // Short, as the count line under the filter says it: the title of a
    // file dialog has the width of the dialog.
    return " — строк: " + std::to_string(ShownCount()) + " из " + std::to_string(TotalCount());
}

void TFormViewer::Saved(const std::string& name, int rows) {
    QString text = QStringLiteral("Сохранено в %1").arg(Q(name));
    if (rows >= 0) text += QStringLiteral(", строк: %1").arg(rows);
    statusBar()->showMessage(text);
}

std::string TFormViewer::ExportName(const char* extension) const {
    std::string base = name_;
    const std::string dat = ".dat";
    if (base.size() > dat.size() && base.compare(base.size() - dat.size(), dat.size(), dat) == 0) {
        base.resize(base.size() - dat.size());
    }
    return base + extension;
}

void TFormViewer::ReportWriteFailure(const std::string& name, int error) {
    // Qt's writers leave the system's error of the call that failed on
    // Linux, none on Windows: there a missing folder is told by the disk.
    if (error == 0) {
        std::error_code ignored;
        error =
            std::filesystem::is_directory(PathFromUtf8(name).parent_path(), ignored) ? EIO : ENOENT;
    }
    const std::string why = FileErrorText(name, error);
    statusBar()->showMessage(QStringLiteral("Файл не удается записать: ") + Q(why));
    services_.messages.Show(kCannotWriteText + why, kErrorCaption, MessageIcon::Error,
                            MessageButtons::Ok);
}

QString TFormViewer::ChartCaption(bool days) const {
    QString period;
    if (source_ == ViewerSource::History) {
        period = HistoryChartPeriod(historyModel_.Records(),
                                    historyFilter_.DaySpan(historyModel_.Records()), days,
                                    (days ? DayChart : DataChart)->VisibleXRange());
        return QFileInfo(Q(name_)).fileName() + QStringLiteral(", история, ") + period;
    }
    const std::vector<WalkRow> rows = FilteredRows();
    period = days ? DayPeriod(RecordsPerDay(rows), DayChart->VisibleXRange())
                  : RecordPeriod(rows, DataChart->VisibleXRange());
    return QFileInfo(Q(name_)).fileName() + ", " + period;
}

void TFormViewer::SaveCsvClick(QObject*) {
    const bool history = source_ == ViewerSource::History;
    const std::optional<std::string> chosen = services_.fileDialog.ExecuteSave(
        kSaveCsvTitle + FilteredNote(), ExportName(history ? "-история.csv" : ".csv"), kCsvFilter);
    if (!chosen) return;
    // The rows the filter lets through in time order: with no filter the
    // whole file as the dump prints it, or the history as orbi3-cli history
    // --csv prints it.
    if (history) {
        if (WriteExport(*chosen, ToByteArray(HistoryCsv(historyModel_.Records(), passport_)))) {
            Saved(*chosen, historyModel_.rowCount());
        }
        return;
    }
    const std::vector<WalkRow> rows = FilteredRows();
    if (WriteExport(*chosen, ToByteArray(WalkCsv(rows)))) {
        Saved(*chosen, static_cast<int>(rows.size()));
    }
}

void TFormViewer::SaveTableClick(QObject*) {
    // The rows the table shows, in its order; the title says when a filter
    // leaves some out.
    const bool history = source_ == ViewerSource::History;
    const std::optional<std::string> chosen = services_.fileDialog.ExecuteSave(
        kSaveTableTitle + FilteredNote(),
        ExportName(history ? "-история-таблица.csv" : "-таблица.csv"), kSpreadsheetFilter);
    if (!chosen) return;
    const QByteArray content =
        ToByteArray(history ? HistorySpreadsheetCsv(historyModel_.RowsInOrder(), passport_)
                            : SpreadsheetCsv(RowsAsShown()));
    if (WriteExport(*chosen, content)) Saved(*chosen, ShownCount());
}

void TFormViewer::ReportClick(QObject*) {
    // From the history when there is one; else from the file, its records
    // given their years by the day it was last changed, as an import does.
    std::vector<HistoryRecord> records;
    std::string historyFile;
    if (hasHistory_) {
        if (!LoadHistory()) {
            services_.messages.Show(historyProblem_, kErrorCaption, MessageIcon::Error,
                                    MessageButtons::Ok);
            return;
        }
        records = history_;
        historyFile = Utf8Of(HistoryPathFor(PathFromUtf8(name_)));
    } else {
        const QDate changed = QFileInfo(Q(name_)).lastModified().date();
        const QDate today = changed.isValid() ? changed : QDate::currentDate();
        records = HistoryRecordsOf(image_, {today.year(), today.month(), today.day()});
    }
    const std::optional<DateSpan> span = SpanOfRecords(records);
    SystemClock systemClock;
    const LocalDateTime now = (services_.clock != nullptr ? *services_.clock : systemClock).Now();
    const HistoryDate today{now.year, now.month, now.day};
    const DateSpan suggested = span ? SuggestedReportPeriod(*span) : LastFullMonthBefore(today);
    const std::optional<DateSpan> period = services_.choosePeriod
                                               ? services_.choosePeriod(suggested)
                                               : ChoosePeriodInDialog(suggested, this);
    if (!period) return;
    const std::optional<std::string> chosen =
        services_.fileDialog.ExecuteSave(kReportTitle,
                                         ExportName(("-отчет-" + HistoryDateText(period->first) +
                                                     "-" + HistoryDateText(period->last) + ".pdf")
                                                        .c_str()),
                                         kReportFilter);
    if (!chosen) return;
    // Days before the first record had none to lose, days after today
    // none yet.
    PeriodBounds bounds;
    if (span) bounds.historyStart = span->first;
    bounds.today = today;
    const PeriodSummary summary = SummarizePeriod(records, period->first, period->last, bounds);
    ReportSource source{name_, historyFile,
                        QDateTime(QDate(now.year, now.month, now.day), QTime(now.hour, now.minute))
                            .toString(QStringLiteral("dd.MM.yyyy HH:mm"))
                            .toStdString()};
    if (hasHistory_) source.passport = passport_;
    if (hasHistory_) source.otherDevices = historyOthers_;
    const bool spreadsheet =
        QFileInfo(Q(*chosen)).suffix().compare(QStringLiteral("csv"), Qt::CaseInsensitive) == 0;
    errno = 0;
    const bool written = spreadsheet ? WritePeriodReportSpreadsheet(summary, source, *chosen)
                                     : WritePeriodReportPdf(summary, source, *chosen);
    if (!written) {
        ReportWriteFailure(*chosen, errno);
        return;
    }
    statusBar()->showMessage(QStringLiteral("Отчет сохранен в %1, записей за период: %2")
                                 .arg(Q(*chosen))
                                 .arg(summary.records));
}

void TFormViewer::PassportClick(QObject*) {
    const std::filesystem::path file = HistoryPathFor(PathFromUtf8(name_));
    const auto refused = [this](const char* what, const HistoryFailure& failure) {
        services_.messages.Show(what + HistoryFailureText(failure), kErrorCaption,
                                MessageIcon::Error, MessageButtons::Ok);
    };
    // The passport as the history has it now; a file without a history has
    // none yet, and writing one makes the history.
    HistoryPassport now;
    if (hasHistory_) {
        auto opened = HistoryStore::Open(file, HistoryAccess::Look);
        HistoryResult<HistoryPassport> passport;
        if (opened) passport = opened.value->Passport();
        if (!opened || !passport) {
            refused("Паспорт устройства не прочитан:\n",
                    opened ? *passport.failure : *opened.failure);
            return;
        }
        now = passport.value;
    }
    const std::optional<HistoryPassport> chosen =
        services_.editPassport ? services_.editPassport(now) : EditPassportInDialog(now, this);
    if (!chosen || *chosen == now) return;
    auto store = HistoryStore::Open(file, HistoryAccess::Add);
    HistoryResult<bool> written;
    if (store) written = store.value->SetPassport(*chosen);
    if (!store || !written) {
        refused("Паспорт устройства не записан:\n", store ? *written.failure : *store.failure);
        return;
    }
    store.value.reset();
    passport_ = *chosen;
    historyModel_.SetPassport(passport_);
    // Read again at the next look: the file has changed under the cache.
    historyLoaded_ = false;
    FindHistory();
    if (source_ == ViewerSource::History) {
        LoadHistory();
        FitColumns();
        ApplyFilter();
        ShowHistorySummary();
    }
    statusBar()->showMessage(
        QStringLiteral("Паспорт устройства записан в историю %1").arg(Q(Utf8Of(file))));
}

bool TFormViewer::WriteExport(const std::string& name, const QByteArray& content) {
    QSaveFile out(Q(name));
    errno = 0;
    const bool written =
        out.open(QIODevice::WriteOnly) && out.write(content) == content.size() && out.commit();
    if (!written) ReportWriteFailure(name, errno);
    return written;
}

void TFormViewer::SaveChartClick(QObject*) {
    const bool days = Charts->currentWidget() == DayTab;
    const std::optional<std::string> chosen = services_.fileDialog.ExecuteSave(
        kSaveChartTitle, ExportName(ChartFileEnding(source_, days)), kPngFilter);
    if (!chosen) return;
    // What the chart shows now, zoomed in or not, with the file and the time
    // it covers under the title.
    const QImage picture = (days ? DayChart : DataChart)->Picture(ChartCaption(days));
    QSaveFile out(Q(*chosen));
    errno = 0;
    const bool written =
        out.open(QIODevice::WriteOnly) && picture.save(&out, "PNG") && out.commit();
    if (!written) {
        ReportWriteFailure(*chosen, errno);
        return;
    }
    Saved(*chosen, -1);
}

TFormViewer* ViewArchiveFile(ArchiveCommandContext& context, QWidget* owner) {
    // Looking at a file takes any archive file by its content, copies too;
    // the ".dat" rule belongs to the commands that write one.
    const std::optional<std::string> chosen =
        context.dialog.ExecuteOpen(kArchiveOpenTitle, kViewerOpenFilter);
    if (!chosen || chosen->empty()) return nullptr;
    std::string name = *chosen;
    // A name typed without its extension, as the read command takes it.
    if (ExtensionOf(name).empty() && !QFileInfo::exists(Q(name)) &&
        QFileInfo::exists(Q(name + kArchiveExt))) {
        name += kArchiveExt;
    }
    context.fileName = name;
    context.fileExt = ExtensionOf(name);
    return TFormViewer::Open(context.fileName, {context.messages, context.dialog, context.files},
                             owner);
}
