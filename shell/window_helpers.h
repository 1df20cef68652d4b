// Window operations shared by all windows: placing a window, keeping it above a minimum
// size, the busy pointer, and the list of loaded windows. Lengths are twips, 15 to a
// logical pixel; positions and sizes are a window's outer (frame) geometry.
#pragma once

#include <QList>
#include <QRect>

class QWidget;

namespace shell {

inline constexpr int kTwipsPerPixel = 15;

int PixelsToTwips(int pixels);
int TwipsToPixels(double twips);
// Converts by edges, so that edges which meet in twips still meet in pixels.
QRect TwipsToPixels(const QRect& twips);

// The loaded windows in load order: registered windows first (the main window registers
// first), then any other visible top-level window. A window leaves the list when it is
// destroyed.
void RegisterForm(QWidget* form);
QList<QWidget*> LoadedForms();

// The screen's available area, in twips.
QRect ScreenTwips(const QWidget* form);
// The window's outer geometry, in twips.
QRect FormTwips(const QWidget* form);

void CenterForm(QWidget* form);
void PositionForm(QWidget* form);
void CenterOverForm(QWidget* parent, QWidget* form);
int FindParentFormIndex(QWidget* form);
// width or height -1 keeps the current value.
void MoveFormWithin(QWidget* form, int left, int top, int width, int height);
// A limit of 0 or less sets none; acts only on a window in its normal state.
void LimitFormSize(QWidget* form, int minWidth, int maxWidth, int minHeight, int maxHeight);
void ShowBusyPointer();
void ShowNormalPointer();

} // namespace shell
