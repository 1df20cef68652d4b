// Where the windows open, counted by the frames the window manager draws around them.
#include "help/help_form.h"
#include "shell/window_helpers.h"
#include "shop_window.h"
#include "sqlgen/memo_form.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

namespace desktop {
namespace {

// The area of the window's own screen that is left for windows, in the same global pixels as
// Frame, so that the two can be compared directly.
QRect WorkArea(const QWidget* window) {
    return window->screen()->availableGeometry();
}

TEST_F(DesktopTest, SqlWindowOpensInTheBottomRightCornerWithItsFrame) {
    ShopWindow shop;
    ASSERT_TRUE(shop.Start());
    for (int run = 0; run < 2; ++run) {
        shop.window->mGenerateSQL_Click(1);
        auto* memo = shop.window->findChild<sqlgen::MemoForm*>();
        ASSERT_NE(memo, nullptr);
        ASSERT_TRUE(WaitForFrame(memo));
        const QRect frame = Frame(memo);
        // Without a title bar the two tops would be equal, and the corner check below would hold
        // for a window whose frame was not counted.
        EXPECT_GT(memo->geometry().top(), frame.top()) << "a title bar";
        EXPECT_EQ(frame.bottomRight(), WorkArea(memo).bottomRight()) << run;
        if (run == 0)
            SaveScreenshot(memo, "memo_form");
        memo->close(); // the next run loads and places it again
        // No event loop runs between the two rounds, so deletions queued by the close are carried
        // out here. A form still waiting for deletion could be the one findChild returns in the
        // next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The tutorial stands at the main window's right edge, 300 twips (20 pixels) below the
// top of its frame, pulled back into the work area where it would stick out.
TEST_F(DesktopTest, TutorialOpensBesideTheMainWindowByBothFrames) {
    struct Case {
        const char* what;
        bool atStartUp;
        bool nearRightEdge;
    };
    const Case cases[] = {
        {"at start-up", true, false},
        {"by F1", false, false},
        {"by F1 again after Hide", false, false},
        {"by F1 with the main window at the right edge", false, true},
    };
    for (const Case& c : cases) {
        ShopWindow shop(c.atStartUp);
        ASSERT_TRUE(shop.Start()) << c.what;
        shell::MainWindow& main = *shop.window;
        if (c.nearRightEdge) {
            shell::MoveFormWithin(&main, shell::ScreenTwips(&main).right(), 900, -1, -1);
            // The tutorial is placed from the main window's frame, so the move has to settle
            // before the tutorial opens.
            ASSERT_TRUE(WaitForFrame(&main));
        }
        if (!c.atStartUp) {
            main.mHelpTutorial_Click();
            // The case is picked by its label: the word "again" makes it open, hide and reopen the
            // tutorial, so rewording the label changes what is tested.
            if (std::string(c.what).find("again") != std::string::npos) {
                ASSERT_TRUE(WaitForFrame(main.Tutorial()));
                QTest::keyClick(main.Tutorial(), Qt::Key_Return); // Hide
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                main.mHelpTutorial_Click();
            }
        }
        // Fetched after the last opening, since the form shown before Hide may be deleted by now.
        help::HelpForm* tutorial = main.Tutorial();
        ASSERT_NE(tutorial, nullptr) << c.what;
        ASSERT_TRUE(WaitForFrame(tutorial)) << c.what;
        Settle();
        const QRect m = Frame(&main), t = Frame(tutorial);
        EXPECT_GT(tutorial->geometry().top(), t.top()) << c.what << ": a title bar";
        EXPECT_EQ(t.top(), m.top() + 20) << c.what;
        // QRect's right() is the last pixel inside. A main frame at x 100 and 300 wide ends at
        // 399, so a tutorial touching it starts at 400.
        if (c.nearRightEdge)
            EXPECT_EQ(t.right(), WorkArea(tutorial).right()) << c.what;
        else
            EXPECT_EQ(t.left(), m.right() + 1) << c.what;
    }
}

// The dialogs open centred over the main window, frames included.
TEST_F(DesktopTest, DialogsOpenCentredOverTheMainWindowByTheirFrames) {
    ShopWindow shop;
    ASSERT_TRUE(shop.Start());
    shell::MainWindow& main = *shop.window;
    struct Case {
        const char* what;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"About", [&] { main.mHelpAbout_Click(); }},
        {"Settings", [&] { main.mFileSettings_Click(); }},
    };
    for (const Case& c : cases) {
        QRect dialog;
        // Set up before open(), which does not return while the modal dialog is up. The callback
        // runs inside the dialog's event loop, measures the frame and presses Return to let open()
        // go on.
        WhenModal([&](QWidget* d) {
            dialog = Frame(d);
            QTest::keyClick(d, Qt::Key_Return);
        });
        c.open();
        const QPoint off = dialog.center() - Frame(&main).center();
        // One pixel is allowed for rounding. A dialog 301 wide over a frame 400 wide has 99 pixels
        // to share, so its centre falls on 199 or 200 against 199.
        EXPECT_LE(std::abs(off.x()), 1) << c.what;
        EXPECT_LE(std::abs(off.y()), 1) << c.what;
        ASSERT_TRUE(WaitForActive(&main));
    }
}

} // namespace
} // namespace desktop
