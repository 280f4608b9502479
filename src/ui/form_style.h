#pragma once

class QWidget;

// The forms were laid out in pixels for an 8 pt font at 96 dots per inch.
// Each font size that a form description gives in points is pinned here to
// the pixel size it had then, so that every caption keeps fitting its
// control whatever the screen's resolution.
void PinFontsToPixels(QWidget* form);

// Moves a top-level window to the middle of the screen it is on.
void CenterOnScreen(QWidget* window);

// Places a new top-level window over the middle of `owner` (the window it
// was opened from), moved and if need be shrunk so that all of it, frame
// included, lies on the owner's screen, wherever the owner stands, even
// partly off the screen.
void PlaceOverOwner(QWidget* window, const QWidget& owner);
