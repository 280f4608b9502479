// The exchange settings dialog, shown by "Настройка обмена" of the port
// dialog, and the values it hands over.
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

#include "ui/form1.h"
#include "ui/obrnastr.h"
#include "ui/obrport.h"
#include "ui_test_support.h"

namespace {

// Edit1 is read-only, so the tests step the delay through UpDown1 and read the result back with
// Delay(). One press is one step: 15 presses of Up from the start value 25 give 40.
void Press(Qt::Key key, int times) {
    for (int i = 0; i < times; ++i) QTest::keyClick(FormNastr->UpDown1, key);
}

// The arrows are not widgets of their own, so the style is asked where it draws the arrow and the
// click goes to the middle of that rectangle. The option has to carry the spin box's own button
// symbols, because the style places the arrows by them.
void ClickArrow(QStyle::SubControl arrow, int times) {
    QStyleOptionSpinBox option;
    option.initFrom(FormNastr->UpDown1);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.buttonSymbols = FormNastr->UpDown1->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect rect = FormNastr->UpDown1->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                                   arrow, FormNastr->UpDown1);
    for (int i = 0; i < times; ++i) {
        QTest::mouseClick(FormNastr->UpDown1, Qt::LeftButton, {}, rect.center());
    }
}

QString Delay() { return FormNastr->Edit1->text(); }

class ExchangeDialogTest : public UiTest {
  protected:
    // Opens the exchange settings through the port dialog's button, runs
    // `step` on it, then closes the port dialog with its close box.
    void ExchangeSettings(ModalDriver::Step step) {
        // Runs when the port dialog is shown. The click on Button1 opens FormNastr as a modal
        // dialog inside this step, so CloseBox is reached only after the second step has closed
        // FormNastr.
        driver.Then(FormPort, [](QDialog& dialog) {
            QTest::mouseClick(FormPort->Button1, Qt::LeftButton);
            CloseBox(dialog);
        });
        driver.Then(FormNastr, std::move(step));
        // Returns only when the dialogs are closed again, so both steps have to be queued before
        // this call.
        Form1->PortClick(Form1->APort);
        // A step that did not run would also skip the expectations inside it, and the test would
        // pass without having checked anything.
        EXPECT_TRUE(driver.AllStepsRun());
    }

    // Values the dialog would not hand over itself, to see that it does.
    void MarkExchange() {
        // The marks differ from the 5, 10 and 20 that OK hands over, so both a handover and its
        // absence show in the fields. TxDelay is left out because the tests set it through the
        // dialog.
        TComPortClass& c = Form1->ComPortClass;
        c.Repeats1 = 3;
        c.Repeats2 = 4;
        c.RxDelay = 7;
    }
};

TEST_F(ExchangeDialogTest, FirstShowingShowsTheStartDelayAndHidesTheRest) {
    ExchangeSettings([](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Настройка параметров обмена");
        EXPECT_EQ(Delay(), "25");
        EXPECT_TRUE(FormNastr->Edit1->isReadOnly());
        EXPECT_TRUE(FormNastr->Label5->isVisible());
        EXPECT_EQ(FormNastr->Label5->text(), "Задержка после переключ на передачу");
        // A control of a hidden window reports itself as not visible in any case, so this loop
        // means something only inside the step, while the dialog is on the screen.
        for (QWidget* hidden : std::initializer_list<QWidget*>{
                 FormNastr->Label2, FormNastr->UpDown2, FormNastr->Label1, FormNastr->CBoxPovt1,
                 FormNastr->Label11, FormNastr->CBoxPovt2}) {
            EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
        }
        EXPECT_EQ(FormNastr->CBoxPovt1->currentText(), "5");
        EXPECT_EQ(FormNastr->CBoxPovt2->currentText(), "10");
        EXPECT_EQ(FormNastr->Label2->text(), "Задержка перед переключ на прием");
        EXPECT_EQ(FormNastr->Label1->text(), "Повторы на 1 этапе");
        EXPECT_EQ(FormNastr->Label11->text(), "Повторы на 2-м этапе");
        CloseBox(dialog);
    });
    EXPECT_EQ(Form1->ComPortClass.TxDelay, 25);
}

TEST_F(ExchangeDialogTest, OkHandsTheDelayAndTheFixedBudgetsOver) {
    MarkExchange();
    ExchangeSettings([](QDialog&) {
        Press(Qt::Key_Up, 15);
        EXPECT_EQ(Delay(), "40");
        QTest::mouseClick(FormNastr->OK, Qt::LeftButton);
    });
    // A reference, not a copy: the last check of the test reads the value as it is after the
    // second command.
    const TComPortClass& c = Form1->ComPortClass;
    EXPECT_EQ(c.TxDelay, 40);
    EXPECT_EQ(c.Repeats1, 5);
    EXPECT_EQ(c.Repeats2, 10);
    // The hidden second delay carries its start value.
    EXPECT_EQ(c.RxDelay, 20);
    // In force although the port dialog was then closed by its close box.
    ExchangeSettings([](QDialog& dialog) {
        EXPECT_EQ(Delay(), "40");
        CloseBox(dialog);
    });
    EXPECT_EQ(c.TxDelay, 40);
}

TEST_F(ExchangeDialogTest, CloseBoxHandsNothingOverAndForgetsTheChange) {
    ExchangeSettings([](QDialog&) {
        Press(Qt::Key_Up, 15);
        QTest::mouseClick(FormNastr->OK, Qt::LeftButton);
    });
    // Has to come after the OK above, which wrote 5, 10 and 20 into these fields. From here on,
    // any handover by the close box would overwrite 3, 4 and 7.
    MarkExchange();
    ExchangeSettings([](QDialog& dialog) {
        // The showing starts at the accepted 40, so 20 steps lead to 60. The close box drops that
        // value, and the next showing starts at 40 again.
        Press(Qt::Key_Up, 20);
        EXPECT_EQ(Delay(), "60");
        CloseBox(dialog);
    });
    const TComPortClass& c = Form1->ComPortClass;
    EXPECT_EQ(c.TxDelay, 40);
    EXPECT_EQ(c.Repeats1, 3);
    EXPECT_EQ(c.Repeats2, 4);
    EXPECT_EQ(c.RxDelay, 7);
    ExchangeSettings([](QDialog& dialog) {
        EXPECT_EQ(Delay(), "40");
        // Escape, too, closes the dialog as its close box does.
        Press(Qt::Key_Down, 3);
        // Sent to the dialog itself while the delay stands at 37; neither the exchange nor the
        // next showing takes that 37.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(c.TxDelay, 40);
    ExchangeSettings([](QDialog& dialog) {
        EXPECT_EQ(Delay(), "40");
        CloseBox(dialog);
    });
}

TEST_F(ExchangeDialogTest, DelayStopsAtOneAndAtOneHundred) {
    driver.Then(FormNastr, [](QDialog& dialog) {
        // Thirty steps down from 25 would end at -5, so the value has to stop at 1 on the way. The
        // arrow clicks then show that the limit holds for the mouse too.
        Press(Qt::Key_Down, 30);
        EXPECT_EQ(Delay(), "1");
        ClickArrow(QStyle::SC_SpinBoxDown, 2);
        EXPECT_EQ(Delay(), "1");
        ClickArrow(QStyle::SC_SpinBoxUp, 2);
        EXPECT_EQ(Delay(), "3");
        // From 3, 120 steps would reach 123; the value stops at 100.
        Press(Qt::Key_Up, 120);
        EXPECT_EQ(Delay(), "100");
        ClickArrow(QStyle::SC_SpinBoxUp, 1);
        EXPECT_EQ(Delay(), "100");
        CloseBox(dialog);
    });
    // The dialog is run here without the port dialog around it. Its result for the close box is 2,
    // and for OK it is 1.
    EXPECT_EQ(FormNastr->exec(), 2);
    EXPECT_TRUE(driver.AllStepsRun());
}

TEST_F(ExchangeDialogTest, DelayChangesByNothingButSingleSteps) {
    driver.Then(FormNastr, [](QDialog& dialog) {
        // With the focus set first, an ignored key is ignored by the spin box itself and not for
        // want of focus.
        FormNastr->UpDown1->setFocus();
        QTest::keyClicks(FormNastr->UpDown1, "7");
        QTest::keyClick(FormNastr->UpDown1, Qt::Key_Backspace);
        QTest::keyClick(FormNastr->UpDown1, Qt::Key_PageUp);
        QTest::keyClick(FormNastr->UpDown1, Qt::Key_PageDown);
        // An angle of 120 is one notch of a usual mouse wheel. An ordinary QSpinBox would go up to
        // 26 on it, while here the delay has to stay at 25.
        QWheelEvent wheel(QPointF(5, 5), FormNastr->UpDown1->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(FormNastr->UpDown1, &wheel);
        EXPECT_EQ(Delay(), "25");
        CloseBox(dialog);
    });
    EXPECT_EQ(FormNastr->exec(), 2);
}

TEST_F(ExchangeDialogTest, OkEndsWithOneAndKeepsTheDialogsValues) {
    driver.Then(FormNastr, [](QDialog&) {
        Press(Qt::Key_Down, 5);
        QTest::mouseClick(FormNastr->OK, Qt::LeftButton);
    });
    EXPECT_EQ(FormNastr->exec(), 1);
    // Five steps down from 25. The repeats below are kept as list positions counted from 0, not as
    // counts: position 1 is the shown 5 in the first list and the shown 10 in the second.
    EXPECT_EQ(SavedTxDelay, 20);
    EXPECT_EQ(SavedRxDelay, 20);
    EXPECT_EQ(SavedRepeats1Index, 1);
    EXPECT_EQ(SavedRepeats2Index, 1);
    // Run on its own, the dialog hands nothing over; the port dialog does.
    EXPECT_EQ(Form1->ComPortClass.TxDelay, 25);
}

// What the dialog returns after OK: the delay it shows, and the budgets and
// second delay that its hidden controls hold.
struct ReturnedCase {
    const char* name;
    Qt::Key key;
    int presses;
    // This is the type, not the fixture's method of the same name. Its values stand in the order
    // first repeats, second repeats, delay before sending, delay before receiving, so {5, 10, 40,
    // 20} has the shown delay in third place.
    ExchangeSettings settings;
};

// Makes GoogleTest print the case's name in its messages instead of the bytes of the struct.
void PrintTo(const ReturnedCase& c, std::ostream* os) { *os << c.name; }

class ExchangeDialogSettingsTest : public ExchangeDialogTest,
                                   public ::testing::WithParamInterface<ReturnedCase> {};

TEST_P(ExchangeDialogSettingsTest, OkReturnsTheShownDelayAndTheHiddenValues) {
    const ReturnedCase& c = GetParam();
    driver.Then(FormNastr, [&c](QDialog&) {
        Press(c.key, c.presses);
        QTest::mouseClick(FormNastr->OK, Qt::LeftButton);
    });
    // Stops the test on any other result, since the settings are compared for a dialog ended by
    // OK.
    ASSERT_EQ(FormNastr->exec(), 1);
    EXPECT_EQ(FormNastr->Settings(), c.settings);
    // Returned, not handed over: the exchange keeps its own values.
    EXPECT_EQ(Form1->ComPortClass.TxDelay, 25);
}

// The limits act here as well: 25 less 30 steps gives 1, and 25 plus 90 steps gives 100. The
// lambda turns each name into a part of the test's name, so the names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Delays, ExchangeDialogSettingsTest,
    ::testing::Values(ReturnedCase{"StartDelay", Qt::Key_Up, 0, {5, 10, 25, 20}},
                      ReturnedCase{"Forty", Qt::Key_Up, 15, {5, 10, 40, 20}},
                      ReturnedCase{"StopsAtOne", Qt::Key_Down, 30, {5, 10, 1, 20}},
                      ReturnedCase{"StopsAtOneHundred", Qt::Key_Up, 90, {5, 10, 100, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeDialogTest, TheMainWindowTakesTheValuesAtOnce) {
    // Goes past both dialogs and gives the main window the values directly. They reach the
    // exchange without a port being opened.
    Form1->PortLink().TakeExchangeSettings({1, 1, 60, 9});
    const TComPortClass& c = Form1->ComPortClass;
    EXPECT_EQ(c.Repeats1, 1);
    EXPECT_EQ(c.Repeats2, 1);
    EXPECT_EQ(c.TxDelay, 60);
    EXPECT_EQ(c.RxDelay, 9);
    EXPECT_FALSE(Form1->ComPort1.Connected());
}

TEST_F(ExchangeDialogTest, TabMovesBetweenOkAndTheDelay) {
    FormNastr->show();
    FormNastr->activateWindow();
    // Qt reports no focus widget while none of the program's windows is active, so the focus
    // checks have to wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(FormNastr));
    EXPECT_EQ(QApplication::focusWidget(), FormNastr->OK);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), FormNastr->UpDown1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), FormNastr->OK);
    // The window was opened with show() and not with exec(), so no dialog result closes it and the
    // test has to hide it.
    FormNastr->hide();
}

}  // namespace
