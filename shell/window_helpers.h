// Window operations shared by all windows: placing a window, keeping it above a minimum
// size, the busy pointer, and the list of loaded windows. Lengths are twips, 15 to a
// logical pixel; positions and sizes are a window's outer (frame) geometry.
#pragma once

#include <QList>
#include <QRect>

#include <functional>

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

// Runs place() now, and again once the window manager has framed the window (at its first
// exposure), since only then does the outer geometry count the title bar and borders.
// With `reference` (a window the placement reads), the second run waits until that window
// is framed too. Windows already framed are placed once.
void PlaceWhenFramed(QWidget* form, std::function<void()> place, QWidget* reference = nullptr);

void CenterForm(QWidget* form);
// Centres a loading dialog over the window that opened it (the active window at the call),
// by the frames of both as the window manager draws them.
void PositionForm(QWidget* form);
void CenterOverForm(QWidget* parent, QWidget* form);
int FindParentFormIndex(QWidget* form);
// width or height -1 keeps the current value.
void MoveFormWithin(QWidget* form, int left, int top, int width, int height);
// Makes minWidth x minHeight (outer, twips) the window's minimum size for the window
// manager too, so that a resize by the frame stops there; set again once the frame is
// known.
void SetMinimumFormSize(QWidget* form, int minWidth, int minHeight);
// A limit of 0 or less sets none; acts only on a window in its normal state.
void LimitFormSize(QWidget* form, int minWidth, int maxWidth, int minHeight, int maxHeight);
// The hourglass on the active window; ShowNormalPointer takes it off every window that
// got it, whichever window is active by then (just after a modal dialog closes, the
// window manager may not have activated the main window again yet).
void ShowBusyPointer();
void ShowNormalPointer();

// Asks the window manager for a dialog border without a title bar (X11); Qt offers a
// window either both or neither. Elsewhere the window keeps the frame its flags give.
void ShowBorderWithoutTitle(QWidget* form);

} // namespace shell
