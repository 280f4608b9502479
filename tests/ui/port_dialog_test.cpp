// The port command and the COM port settings dialog, over pseudo-terminals
// that really open.
#include <QTest>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "exchange/comportclass.h"
#include "support/pty_line.h"
#include "ui/form1.h"
#include "ui/obrnastr.h"
#include "ui/obrport.h"
#include "ui_test_support.h"

namespace {

constexpr const char* kRefusedText = "Ошибочные данные ";
constexpr const char* kCannotOpenText = " невозможно открыть последовательный порт ";

struct LineChoice {
    const char* speed;
    const char* parity;
    const char* stopBits;
};

// setCurrentText() leaves a list that is not editable as it was when no item has that text, so
// each choice is read back. The assertions end only this function, and the calling step still goes
// on to its click. Without a port, the selection made by the showing stays.
void Choose(const LineChoice& choice, const std::string& port = {}) {
    FormPort->Skor->setCurrentText(choice.speed);
    FormPort->Parit->setCurrentText(choice.parity);
    FormPort->StBit->setCurrentText(choice.stopBits);
    ASSERT_EQ(FormPort->Skor->currentText(), choice.speed);
    ASSERT_EQ(FormPort->Parit->currentText(), choice.parity);
    ASSERT_EQ(FormPort->StBit->currentText(), choice.stopBits);
    if (!port.empty()) {
        FormPort->CBoxPort->setCurrentText(QString::fromStdString(port));
        ASSERT_EQ(FormPort->CBoxPort->currentText().toStdString(), port);
    }
}

// The step runs later, when the dialog is shown, so it keeps its own copies of the choice and the
// port.
ModalDriver::Step ConfirmWith(LineChoice choice, std::string port = {}) {
    return [choice, port](QDialog&) {
        Choose(choice, port);
        QTest::mouseClick(FormPort->OK, Qt::LeftButton);
    };
}

// Presses OK without choosing anything, which confirms whatever the showing itself has selected.
ModalDriver::Step Confirm() {
    return [](QDialog&) { QTest::mouseClick(FormPort->OK, Qt::LeftButton); };
}

std::vector<std::string> ShownItems(QComboBox* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
    return items;
}

struct Texts {
    std::string baud, parity, stopBits, port;
    // Lets a test compare all four texts in one expectation; the operator below makes a failure
    // print them as readable text.
    bool operator==(const Texts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Texts& t) {
    return out << t.baud << " " << t.parity << " " << t.stopBits << " " << t.port;
}

// The texts are copied out of the exchange's fields, so a result kept from before a command can be
// compared with the fields after it.
Texts SettingsTexts() {
    const TComPortClass& c = Form1->ComPortClass;
    return {c.BaudText, c.ParityText, c.StopBitsText, c.PortName};
}

class PortDialogTest : public UiTest {
  protected:
    // Puts the two pseudo-terminals in the port list in place of what the base part has set up.
    // The paths come from the members below, which live as long as the test does.
    void SetUp() override {
        UiTest::SetUp();
        ports.Set({first.Path(), second.Path()});
    }

    // Runs the port command with the given steps for its showings.
    void PortCommand(std::initializer_list<ModalDriver::Step> steps) {
        // Each step serves one showing, in this order. A command needs two when a refused
        // combination is answered with Retry, because the dialog is then shown again.
        for (const auto& step : steps) driver.Then(FormPort, step);
        Form1->PortClick(Form1->APort);
        EXPECT_TRUE(driver.AllStepsRun());
    }

    // Confirms the line settings and the port, and checks that it opened.
    void OpenPort(LineChoice choice, const std::string& port) {
        PortCommand({ConfirmWith(choice, port)});
        // These assertions leave only this helper; the calling test continues. The last one asks
        // for no message at all so far in the test, so this helper belongs before any step that
        // causes one.
        ASSERT_TRUE(Form1->ComPort1.Connected());
        ASSERT_EQ(Form1->ComPort1.Port, port);
        ASSERT_TRUE(messages.Shown().empty());
    }

    PtyLine first;
    PtyLine second;
};

TEST_F(PortDialogTest, FirstShowingOffersTheStartSettingsAndTheFirstPort) {
    // The step may hold references to the test's variables, since it has run by the time
    // PortCommand() returns.
    PortCommand({[&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Настройка СОМ-порта");
        EXPECT_EQ(FormPort->Skor->currentText(), "9600");
        EXPECT_EQ(FormPort->Parit->currentText(), "нет");
        EXPECT_EQ(FormPort->StBit->currentText(), "2");
        EXPECT_EQ(ShownItems(FormPort->CBoxPort),
                  (std::vector<std::string>{first.Path(), second.Path()}));
        EXPECT_EQ(FormPort->CBoxPort->currentIndex(), 0);
        CloseBox(dialog);
    }});
    // Closing without OK leaves the start values in place, including a port name that is not one
    // of the two listed.
    EXPECT_EQ(SettingsTexts(), (Texts{"9600", "N", "2", "COM1"}));
    EXPECT_FALSE(Form1->ComPort1.Connected());
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(PortDialogTest, ListsOfferTheirItemsOnly) {
    PortCommand({[](QDialog& dialog) {
        EXPECT_EQ(ShownItems(FormPort->Skor),
                  (std::vector<std::string>{"9600", "19200", "57600", "115200"}));
        EXPECT_EQ(ShownItems(FormPort->Parit), (std::vector<std::string>{"нет", "нечет", "чет"}));
        EXPECT_EQ(ShownItems(FormPort->StBit), (std::vector<std::string>{"1", "2"}));
        // A list that is not editable can yield nothing but its own items, so no other speed,
        // parity, stop bits or port can be entered.
        for (QComboBox* list :
             {FormPort->CBoxPort, FormPort->Skor, FormPort->Parit, FormPort->StBit}) {
            EXPECT_FALSE(list->isEditable());
        }
        EXPECT_EQ(FormPort->OK->text(), "OK");
        EXPECT_EQ(FormPort->Button1->text(), "Настройка обмена");
        CloseBox(dialog);
    }});
}

struct ResultCase {
    LineChoice choice;
    int result;
};

// Speed, parity letter and stop bits, as in "9600E2".
std::string ResultName(const ResultCase& c) {
    // The parity is given as the Russian word shown in the list, while a test's name may hold only
    // letters, digits and underscores. The words are compared with strcmp() because comparing the
    // pointers would compare addresses.
    const char* parity = c.choice.parity;
    const char letter = std::strcmp(parity, "нет") == 0     ? 'N'
                        : std::strcmp(parity, "нечет") == 0 ? 'O'
                                                            : 'E';
    return std::string(c.choice.speed) + letter + c.choice.stopBits;
}

void PrintTo(const ResultCase& c, std::ostream* os) { *os << ResultName(c); }

class PortDialogResultTest : public PortDialogTest,
                             public ::testing::WithParamInterface<ResultCase> {};

TEST_P(PortDialogResultTest, OkEndsWithOneExceptForEvenParityWithTwoStopBits) {
    // The dialog is run directly, so its own result is seen before the port command acts on it.
    driver.Then(FormPort, ConfirmWith(GetParam().choice));
    EXPECT_EQ(FormPort->exec(), GetParam().result);
    EXPECT_TRUE(driver.AllStepsRun());
}

// These are six of the 24 possible combinations. Even parity passes with one stop bit, and two
// stop bits pass with no or odd parity, so the result 6 belongs to the pair and not to either
// half. It appears at the lowest and at the highest speed alike.
INSTANTIATE_TEST_SUITE_P(
    Combinations, PortDialogResultTest,
    ::testing::Values(ResultCase{{"9600", "нет", "1"}, 1}, ResultCase{{"9600", "нет", "2"}, 1},
                      ResultCase{{"19200", "нечет", "2"}, 1}, ResultCase{{"57600", "чет", "1"}, 1},
                      ResultCase{{"9600", "чет", "2"}, 6}, ResultCase{{"115200", "чет", "2"}, 6}),
    [](const auto& info) { return ResultName(info.param); });

TEST_F(PortDialogTest, CloseBoxAndEscapeEndWithTwo) {
    driver.Then(FormPort, CloseBox);
    EXPECT_EQ(FormPort->exec(), 2);
    // Escape goes to the dialog itself and has to give the same result as the close box.
    driver.Then(FormPort, [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(FormPort->exec(), 2);
    EXPECT_TRUE(driver.AllStepsRun());
}

TEST_F(PortDialogTest, ConfirmedChoicesBecomeTheSettingsTextsAndOpenThePort) {
    OpenPort({"19200", "нечет", "1"}, second.Path());
    // The parity word becomes a letter on its way to the exchange: "нет" gives N, "нечет" gives O
    // and "чет" gives E. The stop bits keep the text of their item.
    EXPECT_EQ(SettingsTexts(), (Texts{"19200", "O", "1", second.Path()}));
    EXPECT_EQ(Form1->ComPort1.BaudRate, br19200);
    EXPECT_EQ(Form1->ComPort1.Parity.Bits, prOdd);
    EXPECT_EQ(Form1->ComPort1.StopBits, sbOneStopBit);

    OpenPort({"115200", "чет", "1"}, first.Path());
    EXPECT_EQ(SettingsTexts(), (Texts{"115200", "E", "1", first.Path()}));
    // The speed of six characters is the longest in the list and follows one of five here, so this
    // shows that it is stored whole and properly ended.
    EXPECT_EQ(std::strlen(Form1->ComPortClass.BaudText), 6u);
    EXPECT_EQ(Form1->ComPort1.Parity.Bits, prEven);
}

TEST_F(PortDialogTest, NextShowingSelectsTheFirstPortAgain) {
    OpenPort({"9600", "нет", "2"}, second.Path());
    PortCommand({[&](QDialog& dialog) {
        EXPECT_EQ(FormPort->CBoxPort->currentText().toStdString(), first.Path());
        // Builds the step that presses OK and runs it at once on this dialog. Nothing is chosen,
        // so the port changes from the second to the first although the second was in use before.
        Confirm()(dialog);
    }});
    EXPECT_TRUE(Form1->ComPort1.Connected());
    EXPECT_EQ(Form1->ComPort1.Port, first.Path());
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(PortDialogTest, PortListIsTakenAfreshAtEachShowing) {
    PortCommand({CloseBox});
    // Changes the list between two showings, and the second showing must offer only what is there
    // then.
    ports.Set({second.Path()});
    PortCommand({[&](QDialog& dialog) {
        EXPECT_EQ(ShownItems(FormPort->CBoxPort), std::vector<std::string>{second.Path()});
        CloseBox(dialog);
    }});
}

TEST_F(PortDialogTest, WhileShownThePortIsClosed) {
    OpenPort({"9600", "нет", "2"}, first.Path());
    PortCommand({[](QDialog& dialog) {
        // PortWasOpen records the state found when the dialog is shown, and the port is closed
        // after that. The port's own state therefore no longer tells inside the step whether it
        // was open.
        EXPECT_TRUE(PortWasOpen);
        EXPECT_FALSE(Form1->ComPort1.Connected());
        CloseBox(dialog);
    }});
}

TEST_F(PortDialogTest, CloseBoxReopensAPortThatWasOpen) {
    OpenPort({"57600", "нечет", "1"}, second.Path());
    // A copy from before the command, to show that the choices made and then abandoned left no
    // trace in the texts.
    const Texts before = SettingsTexts();
    PortCommand({[&](QDialog& dialog) {
        // Takes a refused combination and the other port on purpose. With the close box they are
        // not even checked, so no message appears and the old port opens again with its old
        // settings.
        Choose({"9600", "чет", "2"}, first.Path());
        CloseBox(dialog);
    }});
    EXPECT_TRUE(Form1->ComPort1.Connected());
    EXPECT_EQ(Form1->ComPort1.Port, second.Path());
    EXPECT_EQ(Form1->ComPort1.BaudRate, br57600);
    EXPECT_EQ(SettingsTexts(), before);
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(PortDialogTest, CloseBoxLeavesAClosedPortClosed) {
    PortCommand({[](QDialog& dialog) {
        // Even choices that OK would accept are dropped, and a port that was closed before the
        // command is not opened by cancelling.
        Choose({"19200", "нечет", "1"});
        CloseBox(dialog);
    }});
    EXPECT_FALSE(Form1->ComPort1.Connected());
    EXPECT_EQ(SettingsTexts(), (Texts{"9600", "N", "2", "COM1"}));
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(PortDialogTest, RefusedCombinationRetryShowsTheLastConfirmedChoice) {
    OpenPort({"19200", "нечет", "1"}, first.Path());
    // The message box comes up in the middle of the port command, so its answer must be queued
    // before the command starts.
    messages.Answer(MessageResult::Retry);
    // The first showing is refused with result 6. After Retry the dialog is shown again with
    // 19200, odd and 1 from the last confirmed showing, not with the 9600, even and 2 just
    // refused.
    PortCommand({ConfirmWith({"9600", "чет", "2"}), [&](QDialog& dialog) {
                     EXPECT_EQ(FormPort->Skor->currentText(), "19200");
                     EXPECT_EQ(FormPort->Parit->currentText(), "нечет");
                     EXPECT_EQ(FormPort->StBit->currentText(), "1");
                     // The first showing of this command closed the port.
                     EXPECT_FALSE(PortWasOpen);
                     CloseBox(dialog);
                 }});
    ASSERT_EQ(messages.Shown().size(), 1u);
    const ShownMessage& box = messages.Shown().front();
    EXPECT_EQ(box.text, kRefusedText);
    EXPECT_EQ(box.caption, "Ошибка");
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_EQ(box.buttons, MessageButtons::RetryCancel);
    // Closed by the refused showing, not reopened by the cancelled one.
    EXPECT_FALSE(Form1->ComPort1.Connected());
    EXPECT_EQ(SettingsTexts(), (Texts{"19200", "O", "1", first.Path()}));
}

TEST_F(PortDialogTest, RefusedCombinationRetryThenConfirmOpensThePort) {
    messages.Answer(MessageResult::Retry);
    // The second showing changes only the stop bits from 2 to 1, which is enough for the
    // combination to be accepted, and the port then opens.
    PortCommand(
        {ConfirmWith({"9600", "чет", "2"}), ConfirmWith({"9600", "чет", "1"}, second.Path())});
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kRefusedText});
    EXPECT_TRUE(Form1->ComPort1.Connected());
    EXPECT_EQ(SettingsTexts(), (Texts{"9600", "E", "1", second.Path()}));
}

TEST_F(PortDialogTest, RefusedCombinationCancelChangesNothingAndLeavesThePortClosed) {
    OpenPort({"19200", "нечет", "1"}, first.Path());
    messages.Answer(MessageResult::Cancel);
    // Cancel ends the command without a second showing, so one step is enough. The port was closed
    // by that showing and stays so, unlike after the close box, which reopens it.
    PortCommand({ConfirmWith({"115200", "чет", "2"}, second.Path())});
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kRefusedText});
    EXPECT_EQ(SettingsTexts(), (Texts{"19200", "O", "1", first.Path()}));
    EXPECT_FALSE(Form1->ComPort1.Connected());
    // These are the positions of the last confirmed items, "нечет" and "1". The refused showing
    // would have left 2 and 1 here.
    EXPECT_EQ(SavedParityIndex, 1);
    EXPECT_EQ(SavedStopBitsIndex, 0);

    // Requests find the port closed until a later port command succeeds.
    std::uint8_t reply[133] = {};
    const std::uint8_t data[2] = {0, 1};
    // The request is answered with the result for a closed port, so the exchange does not open the
    // port by itself.
    EXPECT_EQ(Form1->ComPortClass.Request(0, 67, 2, data, reply), kResultPortClosed);
}

TEST_F(PortDialogTest, NoPortListedFailsToOpenAndSaysSo) {
    ports.Set({});
    PortCommand({[](QDialog& dialog) {
        EXPECT_EQ(FormPort->CBoxPort->count(), 0);
        // An empty combo box has no current item and reports -1. OK is still accepted, and it is
        // the opening of the port that fails.
        EXPECT_EQ(FormPort->CBoxPort->currentIndex(), -1);
        Confirm()(dialog);
    }});
    EXPECT_EQ(std::string(Form1->ComPortClass.PortName), "");
    EXPECT_FALSE(Form1->ComPort1.Connected());
    // Just one message for a missing name. A name that is stored but cannot be opened brings two.
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, kCannotOpenText);
    EXPECT_EQ(messages.Shown()[0].caption, "Предупреждение");
    EXPECT_EQ(messages.Shown()[0].icon, MessageIcon::Warning);
}

TEST_F(PortDialogTest, PortNameTooLongForItsFieldIsRefused) {
    // The five characters of "/dev/" come on top of as many characters as the field has bytes, so
    // the name is too long whatever the field's size.
    const std::string longName = "/dev/" + std::string(sizeof(Form1->ComPortClass.PortName), 'x');
    ports.Set({longName});
    PortCommand({Confirm()});
    // No shortened name is stored, since that could be the name of another device; the field is
    // left empty.
    EXPECT_EQ(std::string(Form1->ComPortClass.PortName), "");
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCannotOpenText});
    EXPECT_FALSE(Form1->ComPort1.Connected());
}

TEST_F(PortDialogTest, PortThatDoesNotOpenIsReportedAndClosesTheProgram) {
    // This name fits its field, so it is stored and the opening itself is tried, which is where
    // the failure arises here.
    ports.Set({"/dev/orbi3-no-such-port"});
    Form1->show();
    PortCommand({Confirm()});
    // The order tells who reported what: first comes the message about the lost port that
    // ApplySettings() gives, then the port command's own.
    ASSERT_EQ(messages.Shown().size(), 2u);
    EXPECT_EQ(messages.Shown()[0].text,
              "COM-порт отключен. Проверьте оборудование, перезапустите программу.");
    EXPECT_EQ(messages.Shown()[1].text, kCannotOpenText);
    // The close request took effect only after the command had ended.
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([] { return !Form1->isVisible(); }, 5000));
}

// What the dialog returns after OK: the speed as shown, the items of the
// parity and stop bits lists, and the port.
struct SettingsCase {
    const char* name;
    LineChoice choice;
    int port;  // the listed port chosen: 0 the first, 1 the second
    // Counted from 0 in the order of the parity list: 0 is "нет", 1 is "нечет" and 2 is "чет". In
    // the stop bits list, 0 is "1" and 1 is "2".
    int parityIndex;
    int stopBitsIndex;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

class PortDialogSettingsTest : public PortDialogTest,
                               public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(PortDialogSettingsTest, OkReturnsTheChoices) {
    const SettingsCase& c = GetParam();
    // The cases can only say which port they mean, because the paths exist only once the test has
    // its pseudo-terminals.
    const std::string port = c.port == 0 ? first.Path() : second.Path();
    driver.Then(FormPort, ConfirmWith(c.choice, port));
    ASSERT_EQ(FormPort->exec(), 1);
    // The speed comes back as text but parity and stop bits as list positions. For 19200, "нечет"
    // and "2" that is "19200", 1 and 1.
    EXPECT_EQ(FormPort->Settings(),
              (PortSettings{c.choice.speed, c.parityIndex, c.stopBitsIndex, port}));
    // Only the port command changes the settings texts.
    EXPECT_EQ(SettingsTexts(), (Texts{"9600", "N", "2", "COM1"}));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PortDialogSettingsTest,
    ::testing::Values(SettingsCase{"NoParityOneStopBit", {"9600", "нет", "1"}, 0, 0, 0},
                      SettingsCase{"OddParityTwoStopBits", {"19200", "нечет", "2"}, 1, 1, 1},
                      SettingsCase{"EvenParityOneStopBit", {"115200", "чет", "1"}, 1, 2, 0},
                      SettingsCase{"StartChoices", {"9600", "нет", "2"}, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortDialogTest, WithNoPortListedTheSettingsHaveNoPortName) {
    ports.Set({});
    driver.Then(FormPort, Confirm());
    // The result is 1 even without a port, so the dialog itself does not ask for one. The start
    // choices come back as 9600, position 0 for no parity and position 1 for two stop bits.
    ASSERT_EQ(FormPort->exec(), 1);
    EXPECT_EQ(FormPort->Settings(), (PortSettings{"9600", 0, 1, ""}));
}

// The port command applying a confirmed value: the texts first, then the port.
enum class PortChoice { First, None, TooLong };

struct ApplyCase {
    const char* name;
    const char* speed;
    int parityIndex;
    int stopBitsIndex;
    PortChoice port;
    const char* baudText;
    const char* parityText;
    const char* stopBitsText;
    // Says whether the port is expected to open. It also decides the expected port name and
    // message: without an opened port the name is empty and one message appears.
    bool opens;
};

void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

class ApplyPortSettingsTest : public PortDialogTest,
                              public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyPortSettingsTest, TextsTakeTheValueAndThePortOpensWithThem) {
    const ApplyCase& c = GetParam();
    const std::string port = c.port == PortChoice::First ? first.Path()
                             : c.port == PortChoice::TooLong
                                 ? "/dev/" + std::string(sizeof(Form1->ComPortClass.PortName), 'x')
                                 : std::string();
    // Called without the dialog, so positions can be given that no selection in its lists would
    // produce.
    Form1->ApplyPortSettings({c.speed, c.parityIndex, c.stopBitsIndex, port});
    // A missing name and one that is too long both end with an empty name field, while speed,
    // parity and stop bits already hold the new texts.
    const std::string portName = c.opens ? port : std::string();
    EXPECT_EQ(SettingsTexts(), (Texts{c.baudText, c.parityText, c.stopBitsText, portName}));
    EXPECT_EQ(Form1->ComPort1.Connected(), c.opens);
    if (c.opens) {
        EXPECT_EQ(Form1->ComPort1.Port, port);
        EXPECT_TRUE(messages.Shown().empty());
    } else {
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{kCannotOpenText});
    }
}

// The parity list ends at position 2 and the stop bits list at 1, so 3 and 2 are the first
// positions past them. Both they and -1 leave the start texts "N" and "2" in place, and the port
// opens with these.
INSTANTIATE_TEST_SUITE_P(
    Values, ApplyPortSettingsTest,
    ::testing::Values(
        ApplyCase{"OddParityOneStopBit", "19200", 1, 0, PortChoice::First, "19200", "O", "1", true},
        ApplyCase{"SixCharacterSpeed", "115200", 2, 0, PortChoice::First, "115200", "E", "1", true},
        ApplyCase{"NoParityTwoStopBits", "57600", 0, 1, PortChoice::First, "57600", "N", "2", true},
        // Nothing selected in a list: its text stays as it was.
        ApplyCase{"NoSelectionKeepsParityAndStopBits", "9600", -1, -1, PortChoice::First, "9600",
                  "N", "2", true},
        ApplyCase{"ItemsPastTheListsKeepParityAndStopBits", "9600", 3, 2, PortChoice::First, "9600",
                  "N", "2", true},
        // The texts keep the new values although the port does not open.
        ApplyCase{"NoPortName", "19200", 1, 0, PortChoice::None, "19200", "O", "1", false},
        ApplyCase{"PortNameTooLongForItsField", "19200", 1, 0, PortChoice::TooLong, "19200", "O",
                  "1", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog's own steps, seen through the way to the port it is given.
struct ShowingCase {
    const char* name;
    bool portOpen;
    ModalDriver::Step step;
    int result;
    // The calls expected on the link, by name and in the order they are made.
    std::vector<std::string> calls;
};

void PrintTo(const ShowingCase& c, std::ostream* os) { *os << c.name; }

class PortDialogLinkTest : public PortDialogTest,
                           public ::testing::WithParamInterface<ShowingCase> {};

TEST_P(PortDialogLinkTest, ClosesThePortWhenShownAndReopensItOnlyOnCancel) {
    const ShowingCase& c = GetParam();
    // Takes the place of the main window behind the dialog and notes each call, so the dialog's
    // steps are seen without a real port.
    RecordingPortLink link;
    link.portOpen = c.portOpen;
    // A dialog of the test's own, separate from FormPort, because it needs the recording link. The
    // driver is therefore given its address.
    TFormPort dialog(services, link);
    driver.Then(&dialog, c.step);
    EXPECT_EQ(dialog.exec(), c.result);
    EXPECT_TRUE(driver.AllStepsRun());
    // The order matters as well: the dialog has to ask whether the port is open before it closes
    // it, or it could not know later whether to reopen it.
    EXPECT_EQ(link.Calls(), c.calls);
    EXPECT_EQ(PortWasOpen, c.portOpen);
}

// Choose() works on FormPort, so a dialog of the test's own needs this step, which works on the
// dialog it is given. The cast holds because the step is queued for a TFormPort. The choice's
// speed is not set, as the result depends only on parity and stop bits.
ModalDriver::Step ConfirmOwn(LineChoice choice) {
    return [choice](QDialog& dialog) {
        auto& form = static_cast<TFormPort&>(dialog);
        form.Parit->setCurrentText(choice.parity);
        form.StBit->setCurrentText(choice.stopBits);
        QTest::mouseClick(form.OK, Qt::LeftButton);
    };
}

// ReopenPort appears in one case: the port was open and the dialog was cancelled. After OK or a
// refusal the dialog leaves the port closed, and what follows is up to the port command.
INSTANTIATE_TEST_SUITE_P(
    Showings, PortDialogLinkTest,
    ::testing::Values(
        ShowingCase{"OpenPortCloseBox", true, CloseBox, 2, {"PortOpen", "ClosePort", "ReopenPort"}},
        ShowingCase{"ClosedPortCloseBox", false, CloseBox, 2, {"PortOpen", "ClosePort"}},
        ShowingCase{
            "OpenPortOk", true, ConfirmOwn({"9600", "нет", "1"}), 1, {"PortOpen", "ClosePort"}},
        ShowingCase{"OpenPortRefused",
                    true,
                    ConfirmOwn({"9600", "чет", "2"}),
                    6,
                    {"PortOpen", "ClosePort"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortDialogTest, ExchangeSettingsAreHandedOverOnlyAfterOk) {
    RecordingPortLink link;
    TFormPort dialog(services, link);
    // Each click opens FormNastr and returns once it is closed, so the two clicks use up the two
    // FormNastr steps below in turn.
    driver.Then(&dialog, [&](QDialog&) {
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        QTest::mouseClick(dialog.Button1, Qt::LeftButton);
        CloseBox(dialog);
    });
    driver.Then(FormNastr, [](QDialog&) {
        for (int i = 0; i < 15; ++i) QTest::keyClick(FormNastr->UpDown1, Qt::Key_Up);
        QTest::mouseClick(FormNastr->OK, Qt::LeftButton);
    });
    // One step up from the accepted 40 gives 41, which the close box drops, so this showing must
    // not add a second entry to the link's list.
    driver.Then(FormNastr, [](QDialog& shown) {
        QTest::keyClick(FormNastr->UpDown1, Qt::Key_Up);
        CloseBox(shown);
    });
    EXPECT_EQ(dialog.exec(), 2);
    EXPECT_TRUE(driver.AllStepsRun());
    // Exactly one handover: the delay of 25 plus 15 steps is 40, next to the repeats 5 and 10 and
    // the second delay 20. It stands although the port dialog itself is then cancelled.
    EXPECT_EQ(link.handedOver, (std::vector<ExchangeSettings>{{5, 10, 40, 20}}));
    EXPECT_EQ(link.Calls(),
              (std::vector<std::string>{"PortOpen", "ClosePort", "TakeExchangeSettings"}));
}

TEST_F(PortDialogTest, TabOrderRunsThroughTheListsAndButtons) {
    FormPort->show();
    FormPort->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FormPort));
    // The first list stands at both ends, so the last step also checks that Tab goes back from
    // Button1 to the beginning.
    const std::vector<QWidget*> order = {FormPort->Skor, FormPort->Parit,    FormPort->StBit,
                                         FormPort->OK,   FormPort->CBoxPort, FormPort->Button1,
                                         FormPort->Skor};
    EXPECT_EQ(QApplication::focusWidget(), order.front());
    for (std::size_t i = 1; i < order.size(); ++i) {
        // The key goes to whichever control has the focus, as it would for a user. After one wrong
        // stop the later steps go on from there, so the first failure reported is the one to look
        // at.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "step " << i;
    }
    FormPort->hide();
}

}  // namespace
