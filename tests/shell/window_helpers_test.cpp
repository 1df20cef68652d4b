// Placing windows on the screen and keeping them above a minimum size, in twips.
#include "qt_test_support.h"
#include "shell/window_helpers.h"

#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using shell::FormTwips;
using shell::ScreenTwips;

class WindowHelpersTest : public ::testing::Test {
protected:
    // App() runs first because Qt screens and widgets need an application object. The screen
    // rectangle is read anew for each test, since expected positions are worked out from it.
    void SetUp() override {
        testing_support::App();
        screen_ = ScreenTwips(nullptr);
    }

    // A shown window whose outer size is width x height twips.
    std::unique_ptr<QWidget> Window(int width, int height) {
        auto w = std::make_unique<QWidget>();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // The frame size is dependable only once the window is exposed, hence the wait above.
        // resize() sets the inner size, so the frame is taken off: at 15 twips to the pixel, 4500
        // x 3000 is 300 x 200 pixels outside, and a frame of 2 x 30 would leave 298 x 170 inside.
        const QSize frame = w->frameGeometry().size() - w->size();
        w->resize(width / 15 - frame.width(), height / 15 - frame.height());
        return w;
    }

    QRect screen_;
};

TEST_F(WindowHelpersTest, MoveFormWithinKeepsWindowsOnTheScreen) {
    const int sw = screen_.width(), sh = screen_.height();
    struct Case {
        const char* what;
        QSize window;
        QRect request; // left, top, width, height (-1 keeps)
        QRect expected;
    };
    // Positions are relative to the screen's top left corner. A window that is already wider than
    // the screen keeps its width and goes to left 0, while a requested width above the screen's is
    // cut to it: sw + 8000 ends as sw.
    const Case cases[] = {
        {"fits as asked", {4500, 3000}, {1500, 1500, -1, -1}, {1500, 1500, 4500, 3000}},
        {"100 twips past the right edge",
         {4500, 3000},
         {sw - 4500 + 105, 0, -1, -1},
         {sw - 4500, 0, 4500, 3000}},
        {"past the bottom edge", {4500, 3000}, {0, sh, -1, -1}, {0, sh - 3000, 4500, 3000}},
        {"negative position", {4500, 3000}, {-300, -300, -1, -1}, {0, 0, 4500, 3000}},
        {"wider than the screen keeps its width at left 0",
         {sw + 1500, 3000},
         {600, 0, -1, -1},
         {0, 0, sw + 1500, 3000}},
        {"asked wider than the screen", {4500, 3000}, {600, 0, sw + 8000, -1}, {0, 0, sw, 3000}},
        {"asked taller than the screen", {4500, 3000}, {0, 600, -1, sh + 15}, {0, 0, 4500, sh}},
        {"new size", {4500, 3000}, {150, 150, 6000, 4500}, {150, 150, 6000, 4500}},
    };
    for (const Case& c : cases) {
        auto w = Window(c.window.width(), c.window.height());
        shell::MoveFormWithin(w.get(), screen_.x() + c.request.x(), screen_.y() + c.request.y(),
                              c.request.width(), c.request.height());
        // Moves the expectation to where the screen really starts, which need not be 0, 0 on a
        // desktop with several screens.
        EXPECT_EQ(FormTwips(w.get()), c.expected.translated(screen_.topLeft())) << c.what;
    }
}

TEST_F(WindowHelpersTest, CenteringOnTheScreenAndOverAParent) {
    auto parent = Window(6000, 4500);
    shell::CenterForm(parent.get());
    const QRect p = FormTwips(parent.get());
    // One pixel, 15 twips, of tolerance, since halving an odd difference in pixels has to round.
    EXPECT_LE(std::abs(p.center().x() - screen_.center().x()), 15);
    EXPECT_LE(std::abs(p.center().y() - screen_.center().y()), 15);

    auto dialog = Window(3000, 1500);
    shell::CenterOverForm(parent.get(), dialog.get());
    EXPECT_LE(std::abs(FormTwips(dialog.get()).center().x() - p.center().x()), 15);
    EXPECT_LE(std::abs(FormTwips(dialog.get()).center().y() - p.center().y()), 15);

    // With the parent partly off the right edge, the dialog is pulled back to end at it.
    parent->move((screen_.x() + screen_.width()) / 15 - 150, 0);
    // The parent's left edge is now 150 pixels, 2250 twips, before the screen's right edge. Its
    // centre lies 3000 further on, 750 past the edge, so a centred dialog 3000 wide would stick
    // out by 2250.
    shell::CenterOverForm(parent.get(), dialog.get());
    EXPECT_EQ(FormTwips(dialog.get()).right(), screen_.right());
}

TEST_F(WindowHelpersTest, LimitFormSizeInTheNormalStateOnly) {
    struct Case {
        QSize window, expected;
        int minW, maxW, minH, maxH;
    };
    // A limit of 0 or less means no limit on that side. 3000 x 3000 grows to the minimums 4050 x
    // 3660, 9000 x 9000 shrinks to the maximums 6000 x 4500, and 4995 x 4995 already meets both
    // minimums and stays.
    for (const Case& c : {Case{{3000, 3000}, {4050, 3660}, 4050, 0, 3660, 0},
                          Case{{9000, 9000}, {6000, 4500}, 0, 6000, 0, 4500},
                          Case{{4995, 4995}, {4995, 4995}, 4050, 0, 3660, 0},
                          Case{{3000, 3000}, {3000, 3000}, 0, 0, -1, -1}}) {
        auto w = Window(c.window.width(), c.window.height());
        shell::LimitFormSize(w.get(), c.minW, c.maxW, c.minH, c.maxH);
        EXPECT_EQ(FormTwips(w.get()).size(), c.expected) << c.window.width();
    }
    auto maximized = Window(3000, 3000);
    maximized->showMaximized();
    // Lets the event loop deliver the change of state before the geometry is recorded.
    QTest::qWait(10);
    const QRect before = FormTwips(maximized.get());
    // In the normal state this minimum would enlarge a window of 3000 twips, so an unchanged
    // rectangle shows that the maximized state is respected.
    shell::LimitFormSize(maximized.get(), 20000, 0, 20000, 0);
    EXPECT_EQ(FormTwips(maximized.get()), before);
}

TEST_F(WindowHelpersTest, LoadedFormsAndParentIndex) {
    auto first = Window(3000, 3000);
    auto second = Window(3000, 3000);
    shell::RegisterForm(first.get());
    shell::RegisterForm(second.get());
    QList<QWidget*> forms = shell::LoadedForms();
    // The list may already hold other forms, so the test relies on relative positions and on
    // differences in size, not on fixed indexes.
    ASSERT_GE(forms.size(), 2);
    EXPECT_EQ(forms.indexOf(first.get()) + 1, forms.indexOf(second.get()));
    second->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second.get()));
    // The index found belongs to the active window, not to the form passed in, so the second
    // window must really be active before the call.
    EXPECT_EQ(shell::FindParentFormIndex(first.get()), forms.indexOf(second.get()));
    // Destroying a registered form must take its entry out of the list without any call to do so,
    // leaving no null pointer behind.
    second.reset();
    EXPECT_FALSE(shell::LoadedForms().contains(nullptr));
    EXPECT_EQ(shell::LoadedForms().size(), forms.size() - 1);
}

TEST_F(WindowHelpersTest, BusyPointerOnTheActiveWindow) {
    auto w = Window(3000, 3000);
    // The pointer functions take no window and act on the active one, so activation has to be
    // complete before they are called.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    shell::ShowBusyPointer();
    EXPECT_EQ(w->cursor().shape(), Qt::WaitCursor);
    shell::ShowNormalPointer();
    EXPECT_EQ(w->cursor().shape(), Qt::ArrowCursor);
}

} // namespace
