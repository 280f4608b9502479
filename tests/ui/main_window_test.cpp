// The main window: its start state, the device number, the menu, the
// toolbar and the keys that run (or do not run) the commands.
#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include "exchange/comportclass.h"
#include "ui/form1.h"
#include "ui/obrport.h"
#include "ui/startup.h"
#include "ui_test_support.h"

namespace {

using MainWindowTest = UiTest;

constexpr const char* kCreateTitle = "Создание файла архива";
constexpr const char* kOpenTitle = "Открытие файла архива";

TEST_F(MainWindowTest, StartsWithDeviceOneAndNothingOfARead) {
    EXPECT_EQ(Form1->windowTitle(), "Чтение архива ОРБИ-3");
    ASSERT_EQ(Form1->CBoxUstr->count(), 31);
    // The box shows device numbers from 1 while DeviceIndex counts from 0, so number 1 goes with
    // index 0 and number 31 with index 30.
    for (int i = 0; i < 31; ++i) EXPECT_EQ(Form1->CBoxUstr->itemText(i), QString::number(i + 1));
    EXPECT_FALSE(Form1->CBoxUstr->isEditable());
    EXPECT_EQ(Form1->CBoxUstr->currentText(), "1");
    EXPECT_EQ(DeviceIndex, 0);
    EXPECT_EQ(Form1->Button2->text(), "Чтение архива");

    // Children of a window that is not shown are never visible, so the window is shown first to
    // give the two checks for hidden controls a meaning.
    ShowMainWindow();
    EXPECT_FALSE(Form1->Label5->isVisible());
    EXPECT_FALSE(Form1->ProgressBar1->isVisible());
    EXPECT_EQ(Form1->Label5->text(), "Идет чтение архива");
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(MainWindowTest, ItsExchangeUsesItsPortComponent) {
    // The addresses are compared, so the exchange must work on this very component and not on one
    // that merely has equal settings.
    EXPECT_EQ(&Form1->ComPortClass.Port(), &Form1->ComPort1);
    EXPECT_FALSE(Form1->ComPort1.Connected());
}

// The exchange asks the window to close when the port is lost, here a port
// that will not open.
TEST_F(MainWindowTest, CloseRequestClosesTheWindowFromTheMessageLoop) {
    ShowMainWindow();
    // The name is written straight into the exchange's field, without the port dialog, so that
    // ApplySettings() itself meets the port that will not open.
    ASSERT_TRUE(SetFixedText(Form1->ComPortClass.PortName, "/dev/orbi3-no-such-port"));
    EXPECT_EQ(Form1->ComPortClass.ApplySettings(), -1);
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"COM-порт отключен. Проверьте оборудование, перезапустите "
                                        "программу."}));
    // Queued: the command that asked goes on to its end first.
    EXPECT_TRUE(Form1->isVisible());
    // qWaitFor() runs the event loop, and the queued close is carried out there. It returns as
    // soon as the window is gone; 5000 milliseconds is only the limit.
    EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->isVisible(); }, 5000));
}

// The user's choice in the device box, as the keys make it.
struct DeviceChoice {
    Qt::Key key;
    const char* shown;
    std::int32_t deviceIndex;
};

TEST_F(MainWindowTest, DeviceBoxSetsDeviceIndex) {
    ShowMainWindow();
    Form1->CBoxUstr->setFocus();
    // Each row starts from the choice the row before it left, so their order matters: End gives
    // 31, Home 1, two times Down 2 and then 3, Up 2 again. The expected index is the shown number
    // less one.
    const DeviceChoice choices[] = {
        {Qt::Key_End, "31", 30}, {Qt::Key_Home, "1", 0}, {Qt::Key_Down, "2", 1},
        {Qt::Key_Down, "3", 2},  {Qt::Key_Up, "2", 1},   {Qt::Key_End, "31", 30},
    };
    for (const DeviceChoice& choice : choices) {
        QTest::keyClick(Form1->CBoxUstr, choice.key);
        EXPECT_EQ(Form1->CBoxUstr->currentText(), choice.shown);
        EXPECT_EQ(DeviceIndex, choice.deviceIndex) << choice.shown;
    }
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(MainWindowTest, MenuTitlesAndItems) {
    const QList<QAction*> titles = Form1->MainMenu1->actions();
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0]->text(), "Файл        ");
    EXPECT_EQ(titles[1]->text(), "Порт");
    EXPECT_EQ(titles[2]->text(), "   Справка");
    EXPECT_TRUE(titles[0]->isVisible());
    EXPECT_TRUE(titles[1]->isVisible());
    // The help menu is never shown.
    EXPECT_FALSE(titles[2]->isVisible());
    EXPECT_FALSE(Form1->N3Help->isEnabled());

    // The archive viewer's item comes after the two specified ones, the
    // batch read after it, then the adding to a history, the shared
    // history's setting and the history from the server.
    EXPECT_EQ(Form1->N1File->actions(),
              (QList<QAction*>{Form1->AOpenFile, Form1->AClose, Form1->AViewArchive,
                               Form1->ABatchRead, Form1->AAddToHistory, Form1->AServerSettings,
                               Form1->AServerHistory}));
    // The port command comes first; the exchange log and the device scan follow it.
    EXPECT_EQ(Form1->N1->actions().mid(0, 1), QList<QAction*>{Form1->APort});
    EXPECT_EQ(Form1->N3Help->actions(), QList<QAction*>{Form1->AHelp});
}

struct ActionLook {
    const char* name;
    const char* text;
    const char* toolTip;  // nullptr: none
    const char* key;
    bool picture;
    bool enabled;
};

TEST_F(MainWindowTest, ActionsShowTheirCaptionsKeysAndPictures) {
    const ActionLook looks[] = {
        {"AOpenFile", "Создать файл архива", "Создать файл архива", "F3", true, true},
        {"AClose", "Выход", nullptr, "Alt+X", false, false},
        {"AHelp", "О программе", nullptr, "F1", false, false},
        {"APort", "Настройка СОМ порта", "Настройка СОМ порта", "", true, true},
    };
    for (const ActionLook& look : looks) {
        // The same lines check all four actions, so each failure needs the action's name to be
        // told apart.
        SCOPED_TRACE(look.name);
        auto* action = Form1->findChild<QAction*>(look.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), look.text);
        // An action without a tip of its own returns one that Qt makes from its text, so toolTip()
        // would not be empty and nothing is compared for these.
        if (look.toolTip != nullptr) {
            EXPECT_EQ(action->toolTip(), look.toolTip);
        }
        EXPECT_EQ(action->shortcut(), QKeySequence(look.key));
        EXPECT_EQ(!action->icon().isNull(), look.picture);
        EXPECT_EQ(action->isEnabled(), look.enabled);
    }
    // "СОМ" in the port command is written in Cyrillic letters.
    EXPECT_TRUE(Form1->APort->text().contains(QString::fromUtf8("\u0421\u041e\u041c")));
}

TEST_F(MainWindowTest, ToolBarHoldsTheTwoCommandsAsPicturesWithTips) {
    ShowMainWindow();
    auto* create = Form1->findChild<QToolButton*>("ToolButton1");
    auto* port = Form1->findChild<QToolButton*>("ToolButton5");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(create->defaultAction(), Form1->AOpenFile);
    EXPECT_EQ(port->defaultAction(), Form1->APort);
    EXPECT_EQ(create->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(create->toolTip(), "Создать файл архива");
    EXPECT_EQ(port->toolTip(), "Настройка СОМ порта");
    // Buttons that take no focus stay out of the Tab order and leave the focus where it was when
    // they are clicked.
    EXPECT_EQ(create->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(port->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Form1->ToolBar1->height(), 29);
    // The gap between the two buttons.
    EXPECT_GE(port->geometry().left() - create->geometry().right(), 42);
    EXPECT_FALSE(Form1->ToolBar1->isMovable());
}

TEST_F(MainWindowTest, CommandsRunFromMenuToolBarButtonAndF3) {
    ShowMainWindow();
    // One answer for each of the four starts below. They must be queued beforehand, because the
    // file dialog is asked for while the key or click is being handled.
    for (int i = 0; i < 4; ++i) files.Cancel();

    QTest::keyClick(Form1, Qt::Key_F3);
    QTest::mouseClick(Form1->findChild<QToolButton*>("ToolButton1"), Qt::LeftButton);
    Form1->N1File->actions().front()->trigger();
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);

    // F3, the toolbar button and the menu item run the same command and ask for a file to create;
    // Button2 asks for a file to open.
    EXPECT_EQ(files.Titles(),
              (std::vector<std::string>{kCreateTitle, kCreateTitle, kCreateTitle, kOpenTitle}));
    EXPECT_TRUE(messages.Shown().empty());

    // The port command from the toolbar and from the menu.
    driver.Then(FormPort, CloseBox);
    // The port dialog comes up twice, and each showing uses up one step. The click on the toolbar
    // returns only after its showing is closed, so the menu item opens the second.
    driver.Then(FormPort, CloseBox);
    QTest::mouseClick(Form1->findChild<QToolButton*>("ToolButton5"), Qt::LeftButton);
    Form1->N1->actions().front()->trigger();
    EXPECT_TRUE(driver.AllStepsRun());
    EXPECT_EQ(driver.Showings(), 2);
}

TEST_F(MainWindowTest, ExitAndHelpKeysDoNothing) {
    ShowMainWindow();
    // Both keys belong to actions that are disabled, and Qt does not trigger a disabled action by
    // its shortcut.
    QTest::keyClick(Form1, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(Form1, Qt::Key_F1);
    // A close request can be queued, so the waiting events are handled before the window is
    // checked; otherwise it could still be visible just because its turn had not come.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(files.Titles().empty());
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(driver.Showings(), 0);
}

TEST_F(MainWindowTest, TabMovesBetweenButtonAndDeviceBox) {
    ShowMainWindow();
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->CBoxUstr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button2);
    // The progress bar takes no focus, which leaves the button and the device box as the two stops
    // of the Tab key.
    EXPECT_EQ(Form1->ProgressBar1->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindowTest, WindowIsCentredOnTheScreen) {
    ShowMainWindow();
    const QPoint screenCentre = Form1->screen()->availableGeometry().center();
    const QPoint windowCentre = Form1->frameGeometry().center();
    // The length is the sum of the horizontal and vertical distances. Two pixels leave room for a
    // rounding of one pixel in each direction when odd sizes are halved.
    EXPECT_LE((screenCentre - windowCentre).manhattanLength(), 2);
}

}  // namespace
