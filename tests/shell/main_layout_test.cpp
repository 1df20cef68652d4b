#include "shell/main_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using shell::ComputeMainLayout;
using shell::MainLayout;
using shell::MainLayoutInput;

MainLayoutInput Client(int width, int height) {
    MainLayoutInput in;
    in.clientWidth = width;
    in.clientHeight = height;
    return in;
}

TEST(MainLayout, Figures) {
    struct Case {
        int width, height;
        MainLayout expected;
    };
    // {copyright width, column width, right left, tables h, fields h, indexes h, indexes top,
    //  label top, copyright top}
    const Case cases[] = {
        {5175, 6165, {4965, 2430, 2640, 5610, 3545, 1675, 4205, 3995, 5903}},
        {9000, 7500, {8790, 4343, 4553, 6945, 4435, 2120, 5095, 4885, 7238}},
        {3900, 3000, {3690, 1793, 2003, 2445, 1435, 620, 2095, 1885, 2738}},
        // A list height that does not divide by three.
        {5175, 6001, {4965, 2430, 2640, 5446, 3436, 1620, 4096, 3886, 5739}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeMainLayout(Client(c.width, c.height)), c.expected)
            << c.width << " x " << c.height;
}

TEST(MainLayout, EqualMarginsAndAlignedBottomsAtAnySize) {
    for (int width = 3000; width <= 30000; width += 15) {
        const int height = 2000 + width / 3;
        const MainLayoutInput in = Client(width, height);
        const MainLayout out = ComputeMainLayout(in);
        const int gap = out.rightLeft - (in.margin + out.columnWidth);
        const int right = width - (out.rightLeft + out.columnWidth);
        ASSERT_LE(std::abs(gap - in.margin), 1) << width;
        ASSERT_LE(std::abs(right - in.margin), 1) << width;
        ASSERT_EQ(out.indexesTop + out.indexesHeight, in.listTop + out.tablesHeight) << width;
        ASSERT_EQ(out.indexesLabelTop + in.indexesLabelHeight + 15, out.indexesTop) << width;
        // The copyright label sits in the middle of the space below the lists.
        const int below = out.copyrightTop - (in.listTop + out.tablesHeight);
        const int after = height - (out.copyrightTop + in.copyrightHeight);
        ASSERT_LE(std::abs(below - after), 1) << width;
    }
}

} // namespace
