/*
 * Computes the main window's positions and sizes from plain numbers, without touching a widget.
 * The list height comes first, and the heights and tops on the right side derive from it.
 */
#include "main_layout.h"

#include <cmath>

namespace shell {
namespace {

int Round(double twips) {
    return static_cast<int>(std::lround(twips));
}

} // namespace

MainLayout ComputeMainLayout(const MainLayoutInput& in) {
    const double sw = in.clientWidth;
    const double sh = in.clientHeight;
    const double m = in.margin;
    const int listHeight = Round(sh - in.listTop - 45 - in.copyrightHeight);
    // For a client height of 6165 and the default input, listHeight is 5610, fieldsHeight 3740 -
    // 195 = 3545 and indexesArea 1870.
    const int fieldsHeight = Round(listHeight / 3.0 * 2 - in.lineHeight);
    const int indexesArea = listHeight - fieldsHeight - in.lineHeight;

    MainLayout out;
    out.copyrightWidth = in.clientWidth - 2 * in.copyrightLeft;
    // A width of 5175 gives columns of 2430 at 105 and 2640, leaving 105 at each side and between.
    out.columnWidth = Round(sw / 2 - 1.5 * m);
    out.rightLeft = Round(sw / 2 + m / 2);
    out.tablesHeight = listHeight;
    out.fieldsHeight = fieldsHeight;
    out.indexesHeight = indexesArea - in.indexesLabelHeight;
    out.indexesTop = in.listTop + out.tablesHeight - out.indexesHeight;
    out.indexesLabelTop = out.indexesTop - in.indexesLabelHeight - 15;
    const int freeSpace = in.clientHeight - out.tablesHeight - in.listTop;
    out.copyrightTop =
        Round(in.listTop + out.tablesHeight + (freeSpace - in.copyrightHeight) / 2.0);
    return out;
}

} // namespace shell
