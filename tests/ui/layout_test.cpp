// The look of the three windows: sizes, fonts, colours, and every caption
// fitting its control in the font actually used.
#include <QAbstractItemView>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>

#include "ui/form1.h"
#include "ui/obrnastr.h"
#include "ui/obrport.h"
#include "ui_test_support.h"

namespace {

const QColor kTeal(0, 128, 128);
const QColor kNavy(0, 0, 128);

using LayoutTest = UiTest;

// A function rather than a constant, so the form pointers are read at each call and not when the
// program starts.
std::vector<QWidget*> Windows() { return {Form1, FormPort, FormNastr}; }

// Controls such as OK and Label5 exist in more than one window, so a failure message needs the
// window's name in front of the control's.
std::string Name(const QWidget* widget) {
    return widget->window()->objectName().toStdString() + "." + widget->objectName().toStdString();
}

TEST_F(LayoutTest, WindowCaptionsAndSizes) {
    EXPECT_EQ(Form1->windowTitle(), "Чтение архива ОРБИ-3");
    EXPECT_EQ(FormPort->windowTitle(), "Настройка СОМ-порта");
    EXPECT_EQ(FormNastr->windowTitle(), "Настройка параметров обмена");
    // The letters are given as code points because the Cyrillic ones look just like the Latin
    // "COM", and a reader could not tell from a plain literal which of them is meant.
    EXPECT_TRUE(FormPort->windowTitle().contains(QString::fromUtf8("\u0421\u041e\u041c")));
    // The outer sizes less the frame and caption of the window they were
    // drawn for.
    EXPECT_EQ(Form1->size(), QSize(387, 268));
    EXPECT_EQ(FormPort->size(), QSize(334, 247));
    EXPECT_EQ(FormNastr->size(), QSize(335, 263));
    for (QWidget* window : Windows()) {
        EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint) << Name(window);
        EXPECT_FALSE(window->windowIcon().isNull()) << Name(window);
    }
}

TEST_F(LayoutTest, FontsArePinnedToTheirDesignSizes) {
    for (QWidget* window : Windows()) {
        // pixelSize() is -1 for a font whose size was set in points, so this also requires the
        // size to be given in pixels, which does not change with the screen's resolution.
        EXPECT_EQ(window->font().pixelSize(), 11) << Name(window);
        // QFontInfo describes the font that was really found, while QFont only tells what was
        // asked for.
        EXPECT_FALSE(QFontInfo(window->font()).fixedPitch()) << Name(window);
        for (QComboBox* list : window->findChildren<QComboBox*>()) {
            EXPECT_EQ(list->font().pixelSize(), 13) << Name(list);
        }
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 11) << Name(label);
        }
    }
}

TEST_F(LayoutTest, LabelsAreBoldTealAndTheStatusLineNavy) {
    for (QWidget* window : Windows()) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;  // the picture
            // The main window's Label5 is the one exception to the rule: navy and not bold, where
            // the other labels with text are teal and bold.
            const bool status = label == Form1->Label5;
            EXPECT_EQ(label->font().bold(), !status) << Name(label);
            EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText),
                      status ? kNavy : kTeal)
                << Name(label);
        }
    }
    // The status line keeps its colour while the window takes no input.
    EXPECT_EQ(Form1->Label5->palette().color(QPalette::Disabled, QPalette::WindowText), kNavy);
}

TEST_F(LayoutTest, EveryCaptionFitsItsControl) {
    for (QWidget* window : Windows()) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            const QFontMetrics metrics(label->font());
            const QRect room = label->contentsRect();
            // Wrapped text is laid out in a box as wide as the label and 10'000 pixels high, so
            // the height it needs is not cut off. Text without wrapping needs one line of its full
            // width. A single word wider than the label makes the wrapped rectangle wider than the
            // room, which the width check then reports.
            const QRect needed =
                label->wordWrap()
                    ? metrics.boundingRect(QRect(0, 0, room.width(), 10'000), Qt::TextWordWrap,
                                           label->text())
                    : QRect(0, 0, metrics.horizontalAdvance(label->text()), metrics.height());
            EXPECT_LE(needed.width(), room.width()) << Name(label);
            EXPECT_LE(needed.height(), room.height()) << Name(label);
        }
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            // The margin is counted once on each side of the caption, so a button needs the text's
            // width plus twice this value.
            const int margin =
                button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin,
                      button->width())
                << Name(button);
            EXPECT_LE(button->fontMetrics().height(), button->height()) << Name(button);
        }
    }
}

// The widest text each list shows must fit its edit field; the port list is
// tried with a usual device path.
TEST_F(LayoutTest, EveryListItemFitsItsBox) {
    FormPort->CBoxPort->addItems({"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/pts/12"});
    for (QWidget* window : Windows()) {
        for (QComboBox* list : window->findChildren<QComboBox*>()) {
            QStyleOptionComboBox option;
            option.initFrom(list);
            // The field's rectangle depends on whether the box is editable and has a frame, so
            // both are stated as these boxes are drawn before the style is asked.
            option.editable = false;
            option.frame = true;
            const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, list);
            for (int i = 0; i < list->count(); ++i) {
                EXPECT_LE(list->fontMetrics().horizontalAdvance(list->itemText(i)), field.width())
                    << Name(list) << " " << list->itemText(i).toStdString();
            }
            EXPECT_LE(list->fontMetrics().height(), field.height()) << Name(list);
        }
    }
    for (QSpinBox* upDown : FormNastr->findChildren<QSpinBox*>()) {
        QStyleOptionSpinBox option;
        option.initFrom(upDown);
        option.subControls = QStyle::SC_SpinBoxEditField;
        const QRect field = upDown->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                            QStyle::SC_SpinBoxEditField, upDown);
        // "100" is the widest value the delay can take, as it runs from 1 to 100.
        EXPECT_LE(upDown->fontMetrics().horizontalAdvance("100"), field.width()) << Name(upDown);
    }
}

TEST_F(LayoutTest, PortListShowsLongDevicePathsWhole) {
    const QString path = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
    // Has to be set before the port command, because the dialog takes its port list when it is
    // shown.
    ports.Set({path.toStdString()});
    driver.Then(FormPort, [&](QDialog& dialog) {
        QAbstractItemView* view = FormPort->CBoxPort->view();
        // The path is far wider than the box. The opened list must therefore be at least as wide
        // as the text, and the closed box gives the whole path as its tip.
        EXPECT_GE(view->minimumWidth(), FormPort->CBoxPort->fontMetrics().horizontalAdvance(path));
        EXPECT_EQ(FormPort->CBoxPort->toolTip(), path);
        CloseBox(dialog);
    });
    Form1->PortClick(Form1->APort);
    EXPECT_TRUE(driver.AllStepsRun());
}

TEST_F(LayoutTest, ControlsSitWhereTheyWereDrawn) {
    struct Place {
        QWidget* widget;
        QRect rect;
    };
    // The main window's controls sit in its central widget, below the
    // 29-pixel toolbar.
    const Place places[] = {
        {Form1->CBoxUstr, {184, 11, 57, 24}},      {Form1->Button2, {104, 43, 121, 25}},
        {Form1->ProgressBar1, {104, 99, 113, 25}}, {FormPort->Skor, {207, 64, 89, 24}},
        {FormPort->Parit, {207, 104, 89, 24}},     {FormPort->StBit, {207, 144, 89, 24}},
        {FormPort->Button1, {40, 200, 137, 25}},   {FormPort->OK, {232, 200, 65, 25}},
        {FormPort->Image1, {16, 204, 17, 18}},     {FormNastr->OK, {136, 120, 65, 25}},
        {FormNastr->UpDown1, {224, 32, 64, 21}},
    };
    // geometry() counts from the parent widget, so the main window's entries do not depend on the
    // height of its menu bar or toolbar.
    for (const Place& place : places)
        EXPECT_EQ(place.widget->geometry(), place.rect) << Name(place.widget);
    EXPECT_FALSE(FormPort->Image1->pixmap().isNull());
}

// The status bar lies below every control of the main window, across its
// whole width, and its port line holds a usual port, settings and device.
TEST_F(LayoutTest, StatusBarLiesBelowTheControls) {
    // A main window gives its menu, toolbar, status bar and central widget their final places when
    // it is shown; before that the geometry read below would not be settled.
    ShowMainWindow();
    const QStatusBar* bar = Form1->statusBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(Form1->size(), QSize(387, 268));
    EXPECT_EQ(bar->geometry().left(), 0);
    EXPECT_EQ(bar->width(), Form1->width());
    // QRect::bottom() is the last row inside the rectangle, top plus height less one: 267 for the
    // window's height of 268.
    EXPECT_EQ(bar->geometry().bottom(), Form1->height() - 1);
    for (QWidget* control : Form1->centralWidget()->findChildren<QWidget*>()) {
        // Only the controls placed directly in the central widget are compared. The inner parts of
        // a control, such as the list belonging to a combo box, have their place within it.
        if (control->parentWidget() != Form1->centralWidget()) continue;
        // The controls are placed within the central widget and the bar within the window, so the
        // two can be compared only after the control's corner is converted to window coordinates.
        const QRect place(control->mapTo(Form1, QPoint(0, 0)), control->size());
        EXPECT_LE(place.bottom(), bar->geometry().top()) << Name(control);
    }
    const QWidget* port = Form1->findChild<QWidget*>("StatusPort");
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(Form1->StatusPortText(), "порт не открыт · устройство № 1");
    // The sample takes the long end of each part: the six-digit speed 115200 and the highest
    // device number, 31.
    EXPECT_LE(port->fontMetrics().horizontalAdvance("/dev/ttyUSB0, 115200 8N2 · устройство № 31"),
              port->width());
}

}  // namespace
