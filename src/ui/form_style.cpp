/*
 * Converts explicitly set point sizes in a form and its nested widgets to pixels, and centres
 * windows within the screen's available area.
 */
#include "ui/form_style.h"

#include <QFont>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

constexpr double kDesignDpi = 96.0;
constexpr double kPointsPerInch = 72.0;

void PinFont(QWidget* widget) {
    if (!widget->testAttribute(Qt::WA_SetFont)) return;
    QFont font = widget->font();
    // pointSizeF() is -1 for a font sized in pixels, so a second pass changes nothing.
    if (!(font.resolveMask() & QFont::SizeResolved) || font.pointSizeF() <= 0) return;
    // 8 pt gives 8 * 96 / 72 = 10.67, rounded to 11 pixels.
    font.setPixelSize(
        static_cast<int>(std::lround(font.pointSizeF() * kDesignDpi / kPointsPerInch)));
    widget->setFont(font);
}

}  // namespace

void PinFontsToPixels(QWidget* form) {
    PinFont(form);
    for (QWidget* child : form->findChildren<QWidget*>()) PinFont(child);
}

void CenterOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) return;
    // The frame is centred because move() positions a window by its frame's corner.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
