#include "ui/qt_services.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QTreeView>

#include "archive/archive_name.h"
#include "ui/file_filters.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QMessageBox::Icon ToQt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Information:
            break;
    }
    return QMessageBox::Information;
}

// The buttons of a set, the first one being the default.
std::pair<QMessageBox::StandardButtons, QMessageBox::StandardButton> ToQt(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::YesNo:
            return {QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes};
        case MessageButtons::YesNoDefaultNo:
            return {QMessageBox::Yes | QMessageBox::No, QMessageBox::No};
        case MessageButtons::RetryCancel:
            return {QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry};
        case MessageButtons::Ok:
            break;
    }
    return {QMessageBox::Ok, QMessageBox::Ok};
}

MessageResult FromQt(int button) {
    switch (button) {
        case QMessageBox::Yes:
            return MessageResult::Yes;
        case QMessageBox::No:
            return MessageResult::No;
        case QMessageBox::Retry:
            return MessageResult::Retry;
        case QMessageBox::Cancel:
            return MessageResult::Cancel;
        default:
            break;
    }
    return MessageResult::Ok;
}

// The size, type and date columns of Qt's own file dialog in Russian:
// Qt writes them in the system's locale, "Folder" and "16 Dec" under an
// English or C locale, and its Russian translation has no word for the type.
// Qt's own size text keeps "KiB" in any locale.
QString SizeText(qint64 bytes, const QLocale& russian) {
    if (bytes < 1024) return QStringLiteral("%1 байт").arg(bytes);
    const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    for (; value >= 1024 && unit + 1 < std::size(units); ++unit) value /= 1024;
    return russian.toString(value, 'f', value < 10 ? 1 : 0) + " " + QString::fromUtf8(units[unit]);
}

class RussianFileColumns final : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr || index.column() < 1 ||
            index.column() > 3) {
            return QIdentityProxyModel::data(index, role);
        }
        const QModelIndex source = mapToSource(index);
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        const bool folder = files->isDir(source);
        switch (index.column()) {
            case 1:
                return folder ? QString() : SizeText(files->size(source), russian);
            case 2: {
                if (folder) return QStringLiteral("Папка");
                const QString suffix = files->fileInfo(source).suffix();
                return suffix.isEmpty() ? QStringLiteral("Файл")
                                        : QStringLiteral("Файл %1").arg(suffix);
            }
            default:
                return russian.toString(files->lastModified(source), QLocale::ShortFormat);
        }
    }
};

// Qt sizes the type and date columns for "Folder" and a short English
// date, which cut "Файл sqlite" and "28.12.2026 23:59" in the middle.
// Widened to the longest texts the program's folders hold; the user may
// still drag them.
void WidenTypeAndDateColumns(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (list == nullptr) return;
    const QFontMetrics metrics = list->fontMetrics();
    // The item view's text margins on both sides, and a letter to spare.
    const int margins =
        2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) +
        metrics.averageCharWidth();
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const QString longestType = QStringLiteral("Файл sqlite");
    const QString longestDate =
        russian.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59)), QLocale::ShortFormat);
    QHeaderView* header = list->header();
    for (const auto& [column, text] : {std::pair{2, longestType}, std::pair{3, longestDate}}) {
        const int needed = metrics.horizontalAdvance(text) + margins;
        if (header->sectionSize(column) < needed) header->resizeSection(column, needed);
    }
}

// Qt's own dialog, so that it speaks the language of the program's
// translations whatever the desktop's dialog would; its columns too.
void UseQtDialog(QFileDialog& dialog) {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new RussianFileColumns(&dialog));
    WidenTypeAndDateColumns(dialog);
}

const QString kArchiveFilter = QString::fromUtf8(kDatFilter);
const QString kAllFilter = QString::fromUtf8(kAllFilesFilter);

// Room a title bar takes beside its caption: the window icon and the
// close, minimise and maximise buttons of the usual window managers.
constexpr int kTitleBarFrame = 120;

}  // namespace

int CaptionWidth(const QString& caption) {
    // Window managers draw captions in a bold face about the size of the
    // application's font; measure in the wider of the two faces Qt knows.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFont title = QApplication::font("QMdiSubWindowTitleBar");
    const int text = std::max(QFontMetrics(bold).horizontalAdvance(caption),
                              QFontMetrics(title).horizontalAdvance(caption));
    return text + kTitleBarFrame;
}

namespace {

// A box sizes itself to its text, and a short text under a long caption
// left the caption cut in the title bar. A spacer across the whole grid
// keeps the box as wide as its caption needs. The grid is made anew when
// the icon changes, so this comes last.
void FitCaption(QMessageBox& box) {
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(CaptionWidth(box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

}  // namespace

std::unique_ptr<QMessageBox> QtMessageBoxes::MakeBox(const std::string& text,
                                                     const std::string& caption, MessageIcon icon,
                                                     MessageButtons buttons) {
    const auto [set, preferred] = ToQt(buttons);
    auto box = std::make_unique<QMessageBox>(ToQt(icon), Q(caption), Q(text), set);
    box->setDefaultButton(preferred);
    // A box whose set has no Cancel button would otherwise not close on
    // Escape; the close box of such a box answers like its only button.
    const bool yesNo =
        buttons == MessageButtons::YesNo || buttons == MessageButtons::YesNoDefaultNo;
    box->setEscapeButton(yesNo                                    ? QMessageBox::No
                         : buttons == MessageButtons::RetryCancel ? QMessageBox::Cancel
                                                                  : QMessageBox::Ok);
    // Qt's Russian text for Retry is longer than the one the program's
    // users know from their system's boxes.
    if (QAbstractButton* retry = box->button(QMessageBox::Retry)) retry->setText("&Повтор");
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    FitCaption(*box);
    return box;
}

MessageResult QtMessageBoxes::Show(const std::string& text, const std::string& caption,
                                   MessageIcon icon, MessageButtons buttons) {
    const auto box = MakeBox(text, caption, icon, buttons);
    return FromQt(box->exec());
}

void QtMessageBoxes::ShowMessage(const std::string& text) { MakeMessageBox(text, title_)->exec(); }

std::unique_ptr<QMessageBox> QtMessageBoxes::MakeMessageBox(const std::string& text,
                                                            const std::string& caption) {
    auto box = MakeBox(text, caption, MessageIcon::Information, MessageButtons::Ok);
    // ShowMessage shows no icon.
    box->setIcon(QMessageBox::NoIcon);
    FitCaption(*box);
    return box;
}

void QtMessageBoxes::ShowException(const std::string& message) {
    const auto box = MakeBox(message, title_, MessageIcon::Error, MessageButtons::Ok);
    box->exec();
}

std::unique_ptr<QFileDialog> QtFileDialog::MakeDialog(const std::string& title) const {
    auto dialog = std::make_unique<QFileDialog>(nullptr, Q(title));
    UseQtDialog(*dialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({kArchiveFilter, kAllFilter});
    dialog->selectNameFilter(kArchiveFilter);
    dialog->setSizeGripEnabled(true);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (!lastName_.isEmpty()) {
        dialog->setDirectory(QFileInfo(lastName_).absolutePath());
        dialog->selectFile(lastName_);
    }
    return dialog;
}

std::optional<std::string> QtFileDialog::Execute(const std::string& title) {
    const QString workingDir = QDir::currentPath();
    const auto dialog = MakeDialog(title);
    const int result = dialog->exec();
    QDir::setCurrent(workingDir);
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
    lastName_ = dialog->selectedFiles().first();
    // Qt's dialog answers with "/"; the boxes show the name as the system
    // writes it ("C:\Архив\arch.dat" on Windows).
    return QDir::toNativeSeparators(lastName_).toStdString();
}

std::unique_ptr<QFileDialog> QtFileDialog::MakeSaveDialog(const std::string& title,
                                                          const std::string& suggested,
                                                          const std::string& filter) {
    auto dialog = std::make_unique<QFileDialog>(nullptr, Q(title));
    UseQtDialog(*dialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(Q(filter));
    // "Файлы CSV (*.csv)": a name typed without an extension gets "csv", or
    // the extension of the type chosen among several.
    const auto suffixOf = [](const QString& pattern) {
        const qsizetype dot = pattern.indexOf(QStringLiteral("*."));
        const qsizetype close = pattern.indexOf(QLatin1Char(')'), dot);
        return dot >= 0 && close > dot ? pattern.mid(dot + 2, close - dot - 2) : QString();
    };
    dialog->setDefaultSuffix(suffixOf(Q(filter)));
    QFileDialog* raw = dialog.get();
    QObject::connect(
        raw, &QFileDialog::filterSelected, raw,
        [raw, suffixOf](const QString& chosen) { raw->setDefaultSuffix(suffixOf(chosen)); });
    dialog->setSizeGripEnabled(true);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (!suggested.empty()) {
        const QFileInfo file(Q(suggested));
        dialog->setDirectory(file.absolutePath());
        dialog->selectFile(file.fileName());
    }
    return dialog;
}

std::optional<std::string> QtFileDialog::ExecuteSave(const std::string& title,
                                                     const std::string& suggested,
                                                     const std::string& filter) {
    const QString workingDir = QDir::currentPath();
    const auto dialog = MakeSaveDialog(title, suggested, filter);
    const int result = dialog->exec();
    QDir::setCurrent(workingDir);
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(dialog->selectedFiles().first()).toStdString();
}

std::unique_ptr<QFileDialog> QtFileDialog::MakeOpenDialog(const std::string& title,
                                                          const std::string& filter) const {
    auto dialog = MakeDialog(title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(Q(filter));
    const QString withExt = lastName_ + QString::fromUtf8(kArchiveExt);
    if (!lastName_.isEmpty() && !QFileInfo(lastName_).isFile() && QFileInfo(withExt).isFile()) {
        dialog->selectFile(withExt);
    }
    return dialog;
}

std::optional<std::string> QtFileDialog::ExecuteOpen(const std::string& title,
                                                     const std::string& filter) {
    const QString workingDir = QDir::currentPath();
    const auto dialog = MakeOpenDialog(title, filter);
    const int result = dialog->exec();
    QDir::setCurrent(workingDir);
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
    lastName_ = dialog->selectedFiles().first();
    return QDir::toNativeSeparators(lastName_).toStdString();
}

std::vector<std::string> QtFileDialog::ExecuteOpenFiles(const std::string& title,
                                                        const std::string& folder,
                                                        const std::string& filter) {
    const QString workingDir = QDir::currentPath();
    QFileDialog dialog(nullptr, Q(title));
    UseQtDialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(Q(filter));
    dialog.setSizeGripEnabled(true);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!folder.empty()) dialog.setDirectory(Q(folder));
    const int result = dialog.exec();
    QDir::setCurrent(workingDir);
    std::vector<std::string> chosen;
    if (result != QDialog::Accepted) return chosen;
    for (const QString& file : dialog.selectedFiles()) {
        chosen.push_back(QDir::toNativeSeparators(file).toStdString());
    }
    return chosen;
}

std::optional<std::string> QtFileDialog::ExecuteFolder(const std::string& title,
                                                       const std::string& suggested) {
    const QString workingDir = QDir::currentPath();
    QFileDialog dialog(nullptr, Q(title));
    UseQtDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setSizeGripEnabled(true);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!suggested.empty()) dialog.setDirectory(Q(suggested));
    const int result = dialog.exec();
    QDir::setCurrent(workingDir);
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
}
