#include "ui/form_style.h"

#include <QFont>
#include <QScreen>
#include <QWidget>
#include <algorithm>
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

void PlaceOverOwner(QWidget* window, const QWidget& owner) {
    const QScreen* screen = owner.screen();
    if (screen == nullptr) screen = window->screen();
    if (screen == nullptr) return;
    const QRect available = screen->availableGeometry();
    // The owner's frame stands for the one the window will get, which is
    // not known before it is shown.
    const QSize frame = owner.frameGeometry().size() - owner.size();
    const QSize room = available.size() - frame;
    if (window->width() > room.width() || window->height() > room.height()) {
        window->resize(window->size().boundedTo(room));
    }
    // A window that cannot shrink enough (its minimum size) keeps its
    // title bar on the screen: its top left corner goes in first.
    QRect outer(QPoint(0, 0), window->size() + frame);
    outer.moveCenter(owner.frameGeometry().center());
    outer.moveLeft(
        std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())));
    outer.moveTop(
        std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
    window->move(outer.topLeft());
}

void CenterOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (screen == nullptr) return;
    // The frame is centred because move() positions a window by its frame's corner.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
