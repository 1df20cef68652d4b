// The look shared by the windows: the form font and the application icon.
#pragma once

#include <QIcon>
#include <QPixmap>

class QWidget;

namespace shell {

// Maps "MS Sans Serif" to the closest sans-serif fonts of this system (once per run).
void InstallFontSubstitutes();

// Forms give their font as MS Sans Serif 8 pt because a form file holds whole points;
// this makes it 8.25 pt, installs the substitutes and narrows a substitute to the
// widths of MS Sans Serif.
void ApplyFormFont(QWidget* form);

// The application icon, 32 x 32 pixels in 16 colours.
QPixmap ApplicationPixmap();
QIcon ApplicationIcon();

} // namespace shell
