// The real message boxes and file dialog, built but never shown, and the
// guard that keeps exceptions away from Qt.
#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>
#include <ostream>
#include <string>
#include <vector>

#include "serial/comport.h"
#include "support/scripted.h"
#include "ui/file_filters.h"
#include "ui/guard.h"
#include "ui/qt_services.h"

namespace {

// Installs Qt's own Russian texts for the length of one test, so that standard buttons read "Да"
// or "Отмена" whatever the system's locale. Tests use it directly through TEST_F, and the
// parameterised box fixtures derive from it.
class RussianTranslation : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so a missing translation is
        // reported once and not as a string of wrong texts.
        ASSERT_TRUE(translator_.load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
                                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCoreApplication::installTranslator(&translator_);
    }
    // The application keeps only a pointer to the translator, so it is taken out while the member
    // still lives, and the next test starts without it.
    void TearDown() override { QCoreApplication::removeTranslator(&translator_); }

  private:
    QTranslator translator_;
};

// Drops the ampersand that marks a button's shortcut letter, so "&Да" compares equal to "Да". The
// argument is taken by value because remove changes the string in place.
QString Plain(QString text) { return text.remove('&'); }

struct BoxCase {
    const char* name;
    MessageIcon icon;
    MessageButtons buttons;
    QMessageBox::Icon qtIcon;
    std::vector<QString> texts;  // the default button first
};

// GoogleTest finds this overload by the argument's type and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

// RussianTranslation is already a Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class MessageBoxTest : public RussianTranslation, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, BoxHasNoOwnerBlocksTheProgramAndDefaultsToItsFirstButton) {
    const BoxCase& c = GetParam();
    const auto box = QtMessageBoxes::MakeBox("Текст", "Заголовок", c.icon, c.buttons);
    EXPECT_EQ(box->parent(), nullptr);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(box->windowTitle(), "Заголовок");
    EXPECT_EQ(box->text(), "Текст");
    EXPECT_EQ(box->icon(), c.qtIcon);
    // Equal counts together with the search below mean that the box has exactly the listed
    // buttons, as the texts within a case differ. A case must therefore list every button of its
    // set.
    ASSERT_EQ(box->buttons().size(), static_cast<qsizetype>(c.texts.size()));
    // The next line dereferences the default button, so a box without one has to end the test
    // here.
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(Plain(box->defaultButton()->text()), c.texts.front());
    for (const QString& text : c.texts) {
        bool found = false;
        // Buttons are looked up by text, so their order in the box does not matter; only the
        // default one is tied to the front of the list.
        for (QAbstractButton* button : box->buttons()) found |= Plain(button->text()) == text;
        EXPECT_TRUE(found) << text.toStdString();
    }
}

// The last argument names each case after its name field, which must therefore be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sets, MessageBoxTest,
                         ::testing::Values(BoxCase{"ErrorRetryCancel",
                                                   MessageIcon::Error,
                                                   MessageButtons::RetryCancel,
                                                   QMessageBox::Critical,
                                                   {"Повтор", "Отмена"}},
                                           BoxCase{"QuestionYesNo",
                                                   MessageIcon::Question,
                                                   MessageButtons::YesNo,
                                                   QMessageBox::Question,
                                                   {"Да", "Нет"}},
                                           BoxCase{"WarningOk",
                                                   MessageIcon::Warning,
                                                   MessageButtons::Ok,
                                                   QMessageBox::Warning,
                                                   {"OK"}},
                                           BoxCase{"InformationOk",
                                                   MessageIcon::Information,
                                                   MessageButtons::Ok,
                                                   QMessageBox::Information,
                                                   {"OK"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Boxes the program shows whose text is shorter than their caption.
struct CaptionCase {
    const char* name;
    const char* caption;
    const char* text;
    // A plain message of ShowMessage, without an icon, or a box of Show.
    bool plain;
};

void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class BoxCaptionTest : public RussianTranslation,
                       public ::testing::WithParamInterface<CaptionCase> {};

// The title bar a window manager draws holds a bold caption beside the
// window icon and its buttons; a box narrower than that cut its caption.
TEST_P(BoxCaptionTest, BoxIsWideEnoughForItsWholeCaption) {
    const CaptionCase& c = GetParam();
    const auto box =
        QtMessageBoxes::MakeBox(c.text, c.caption, MessageIcon::Information, MessageButtons::Ok);
    // MakeBox returns an application-modal box. Qt applies a change of modality only when a window
    // is next shown, so this has to come before show.
    box->setWindowModality(Qt::NonModal);
    box->show();
    // The width is read only once the window is on screen, when its layout has been applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    QFont bold = box->font();
    bold.setBold(true);
    const int captionWidth = QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(c.caption));
    // Icon, close, minimise and maximise buttons: at least 100 pixels.
    EXPECT_GE(box->width(), captionWidth + 100);
    // CaptionWidth is the program's own reckoning. The bound above is measured separately, so a
    // CaptionWidth that came out too small would not be enough to pass.
    EXPECT_GE(box->width(), CaptionWidth(QString::fromUtf8(c.caption)));
    // The texts stay as they were.
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.caption));
    // The WrongData text ends in a space, so this also shows that the box keeps the text
    // untrimmed.
    EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
    box->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Captions, BoxCaptionTest,
    ::testing::Values(
        CaptionCase{"ReadDone", "Чтение архива ОРБИ-3", "Закончено чтение архива", true},
        CaptionCase{"CannotOpen", "Чтение архива ОРБИ-3", "Файл архива не удается открыть", true},
        CaptionCase{"Damaged", "Открытие файла архива", "Файл архива поврежден", false},
        CaptionCase{"WrongData", "Ошибка", "Ошибочные данные ", false},
        CaptionCase{"NameAsked", "задание имени файла", "Неверно задано имя файла", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RussianTranslation, FileDialogTakesNewNamesAndOffersTheArchiveFilters) {
    QtFileDialog files;
    const auto dialog = files.MakeDialog("Создание файла архива");
    EXPECT_EQ(dialog->windowTitle(), "Создание файла архива");
    // An open dialog that accepts any file lets the user type a name that does not exist yet, and
    // it does not ask about overwriting as a save dialog would.
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Файлы типа .dat (*.dat)", "Все файлы (*)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), "Файлы типа .dat (*.dat)");
    // The commands append ".dat" themselves.
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
    EXPECT_EQ(dialog->parent(), nullptr);
    // The extension carries its dot, so it can be joined to a bare name as it is.
    EXPECT_EQ(files.DefaultExt(), ".dat");
}

// Every dialog of ours names a file type the one way, by its extension,
// as the archive file's dialog names its own.
struct FilterNameCase {
    const char* filter;
    std::vector<std::string> extensions;
};

void PrintTo(const FilterNameCase& c, std::ostream* os) { *os << c.filter; }

// The order of the extensions counts: the test builds the expected patterns from it, so {"dat",
// "bak"} demands "*.dat *.bak" and not the reverse.
const FilterNameCase kFilterNameCases[] = {
    {kDatFilter, {"dat"}}, {kBakFilter, {"bak"}},         {kDatAndBakFilter, {"dat", "bak"}},
    {kCsvFilter, {"csv"}}, {kSpreadsheetFilter, {"csv"}}, {kPdfFilter, {"pdf"}},
    {kPngFilter, {"png"}}, {kTextFilter, {"txt"}},
};

class FilterName : public ::testing::TestWithParam<FilterNameCase> {};

TEST_P(FilterName, SaysTypeAndExtensionAsThePatternHasThem) {
    const FilterNameCase& c = GetParam();
    const std::string filter = c.filter;
    // The last " (" is taken, so a bracket within the name itself would not split the filter too
    // early.
    const std::size_t open = filter.rfind(" (");
    // Without this stop, substr would take the whole filter as the name, and open + 2 below would
    // wrap round to 1.
    ASSERT_NE(open, std::string::npos);
    const std::string name = filter.substr(0, open);
    std::string patterns;
    for (const std::string& extension : c.extensions) {
        EXPECT_NE(name.find("." + extension), std::string::npos) << name;
        // The space goes in only between patterns: dat alone gives "*.dat", dat and bak give
        // "*.dat *.bak".
        if (!patterns.empty()) patterns += ' ';
        patterns += "*.";
        patterns += extension;
    }
    EXPECT_NE(name.find("типа ."), std::string::npos) << name;
    // Skips the space and the bracket and compares up to the end, so nothing may follow the
    // closing bracket, not even a second filter after ";;".
    EXPECT_EQ(filter.substr(open + 2), patterns + ")");
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterName, ::testing::ValuesIn(kFilterNameCases));

// Adding to the history offers the copies with the archive files at first.
TEST_F(RussianTranslation, AddToHistoryDialogShowsArchiveFilesAndCopiesTogether) {
    QtFileDialog files;
    const auto dialog = files.MakeOpenDialog("Добавление в историю", kAddToHistoryFilter);
    // The one filter string is split into four entries. Their order matters, because the dialog
    // starts with the first.
    EXPECT_EQ(dialog->nameFilters(),
              (QStringList{"Файлы типа .dat и копии .bak (*.dat *.bak)", "Файлы типа .dat (*.dat)",
                           "Копии, файлы типа .bak (*.bak)", "Все файлы (*)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), "Файлы типа .dat и копии .bak (*.dat *.bak)");
}

// The viewer opens existing files only: the name last chosen, typed
// without its ".dat" as the read and create commands take it, is offered
// as the file it names, so that the dialog's "Открыть" is not greyed.
TEST_F(RussianTranslation, OpenDialogOffersTheFileLastChosenByItsWholeName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath("котельная.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file stays empty: only its existence matters to the dialog.
    file.close();
    struct Case {
        const char* last;
        const char* offered;
    };
    // "котельная" gains its ending because котельная.dat exists, the whole name stays as it is,
    // and "насосная", which has no file either way, comes back as typed.
    for (const Case& c : {Case{"котельная", "котельная.dat"},
                          Case{"котельная.dat", "котельная.dat"}, Case{"насосная", "насосная"}}) {
        SCOPED_TRACE(c.last);
        // A new object for each case keeps the last name of one from reaching the next.
        QtFileDialog files;
        files.SetLastName(folder.filePath(QString::fromUtf8(c.last)));
        const auto dialog =
            files.MakeOpenDialog("Открытие файла архива", "Файлы архива (*.dat);;Все файлы (*)");
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        ASSERT_FALSE(dialog->selectedFiles().isEmpty());
        // selectedFiles gives full paths, so only the name is compared and the temporary folder
        // drops out.
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(),
                  QString::fromUtf8(c.offered));
    }
}

// Under an English or C locale Qt's file dialog wrote "Folder", "8.00 KiB" and
// "16 Dec"; its columns speak Russian whatever the system's locale.
TEST_F(RussianTranslation, FileDialogColumnsAreInRussian) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir("Архив"));
    QFile file(folder.filePath("arch.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 8196 bytes are 8.004 units of 1024, which the size column rounds to "8,0 КБ".
    file.write(QByteArray(8196, '\xFF'));
    file.close();

    QtFileDialog files;
    for (const auto& dialog :
         {files.MakeDialog("Открытие файла архива"),
          QtFileDialog::MakeSaveDialog("Сохранение таблицы в CSV", "", "Файлы CSV (*.csv)")}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        // Replaces each dialog's own filter, as the CSV one of the save dialog would not match
        // arch.dat and the wait for two rows would fail.
        dialog->setNameFilter("Все файлы (*)");
        dialog->setDirectory(folder.path());
        // The Russian texts are read through the proxy, the model the view shows, while the file
        // model beneath it tells which file a row stands for.
        QAbstractProxyModel* columns = dialog->proxyModel();
        ASSERT_NE(columns, nullptr);
        auto* model = qobject_cast<QFileSystemModel*>(columns->sourceModel());
        ASSERT_NE(model, nullptr);
        const QModelIndex root = columns->mapFromSource(model->index(folder.path()));
        // The file model reads a folder in the background, so the rows arrive later; qWaitFor
        // keeps events running until both are there or its time runs out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return columns->rowCount(root) == 2; }));
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        for (int row = 0; row < 2; ++row) {
            const QModelIndex name = columns->index(row, 0, root);
            // The order of the rows is not assumed: the file information decides which texts to
            // expect.
            const QFileInfo info = model->fileInfo(columns->mapToSource(name));
            const auto cell = [&](int column) {
                return columns->index(row, column, root).data().toString();
            };
            if (info.isDir()) {
                EXPECT_EQ(cell(1), "");
                EXPECT_EQ(cell(2), "Папка");
            } else {
                EXPECT_EQ(cell(1), "8,0 КБ");
                EXPECT_EQ(cell(2), "Файл dat");
            }
            // The expected date comes from the same model and an explicit Russian locale, so
            // neither the clock nor the system's locale affects the comparison.
            EXPECT_EQ(cell(3), russian.toString(info.lastModified(), QLocale::ShortFormat));
        }
    }
}

// The type and date columns of the file list show their texts whole:
// Qt's widths were made for "Folder" and a short English date and cut
// "Файл xlsx" and "02.01.2027 12:20" in the middle.
TEST_F(RussianTranslation, FileDialogColumnsAreWideEnoughForTheirTexts) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkdir("Архив"));
    // Three files and the folder make the four rows awaited below; the extensions differ in
    // length, and so do the type texts.
    for (const char* name : {"arch.dat", "таблица.xlsx", "arch.history.sqlite"}) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8196, '\xFF'));
    }

    // Qt keeps the column widths of its last dialog in its settings and
    // starts the next one with them: from its own widths here.
    QSettings(QSettings::UserScope, "QtProject").remove("FileDialog/treeViewHeader");
    QtFileDialog files;
    for (const auto& dialog :
         {files.MakeDialog("Открытие файла архива"),
          QtFileDialog::MakeSaveDialog("Сохранение таблицы в CSV", "", "Файлы CSV (*.csv)")}) {
        SCOPED_TRACE(dialog->windowTitle().toStdString());
        dialog->setNameFilter("Все файлы (*)");
        dialog->setDirectory(folder.path());
        // Only the detailed view has columns, and its tree is found below by the object name Qt
        // gives it.
        dialog->setViewMode(QFileDialog::Detail);
        dialog->setWindowModality(Qt::NonModal);
        dialog->show();
        auto* list = dialog->findChild<QTreeView*>("treeView");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 4; }));
        // A cell's text stands between the item view's margins.
        const int margins =
            2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        // Column 2 holds the type and column 3 the date. A column has one width for all its rows,
        // so it must fit the longest text in it.
        for (const int column : {2, 3}) {
            for (int row = 0; row < 4; ++row) {
                const QString text =
                    list->model()->index(row, column, list->rootIndex()).data().toString();
                SCOPED_TRACE(text.toStdString());
                EXPECT_GE(list->header()->sectionSize(column),
                          list->fontMetrics().horizontalAdvance(text) + margins);
            }
        }
        dialog->hide();
    }
}

// Covers the program's own exception, a standard one and a thrown value that is no exception
// class, then a handler that returns normally.
TEST(Guard, ExceptionsOfHandlersReachTheExceptionBox) {
    ScriptedMessageBoxes messages;
    Guarded(messages, [] { throw EComPort("Запись в порт /dev/pts/9", "Input/output error"); });
    Guarded(messages, [] { throw std::runtime_error("runtime"); });
    // An int carries no message, so the test asks only that the box says something.
    Guarded(messages, [] { throw 42; });
    bool ran = false;
    Guarded(messages, [&] { ran = true; });
    EXPECT_TRUE(ran);
    // Three boxes after four calls show that the normal handler added none; the stop also protects
    // the indexing below.
    ASSERT_EQ(messages.Shown().size(), 3u);
    for (const ShownMessage& shown : messages.Shown()) {
        EXPECT_EQ(shown.kind, ShownMessage::Kind::Exception);
    }
    EXPECT_EQ(messages.Shown()[0].text, "Запись в порт /dev/pts/9: Input/output error");
    EXPECT_EQ(messages.Shown()[1].text, "runtime");
    EXPECT_FALSE(messages.Shown()[2].text.empty());
}

}  // namespace
