// The main window's minimum size is the window manager's too: a resize stops there instead
// of going below and snapping back.
#include "shell/main_layout.h"
#include "shop_window.h"

#include <QResizeEvent>

namespace desktop {
namespace {

// The smallest client size a window was given.
class SmallestSize : public QObject {
public:
    QSize smallest{100000, 100000};

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            smallest = smallest.boundedTo(static_cast<QResizeEvent*>(event)->size());
        return false;
    }
};

TEST_F(DesktopTest, WindowManagerStopsTheMainWindowAtItsMinimumSize) {
    ShopWindow shop;
    ASSERT_TRUE(shop.Start());
    shell::MainWindow& main = *shop.window;
    const QRect before = Frame(&main);
    const QMargins frame(
        main.geometry().left() - before.left(), main.geometry().top() - before.top(),
        before.right() - main.geometry().right(), before.bottom() - main.geometry().bottom());
    SmallestSize seen;
    main.installEventFilter(&seen);
    // As a drag of the frame's corner asks: through the window manager.
    ASSERT_TRUE(Session().Run("xdotool windowsize " + std::to_string(main.winId()) + " 120 90"));
    Settle(400);
    const int minWidth = shell::kMainMinWidth / 15, minHeight = shell::kMainMinHeight / 15;
    EXPECT_GE(seen.smallest.width() + frame.left() + frame.right(), minWidth);
    EXPECT_GE(seen.smallest.height() + frame.top() + frame.bottom(), minHeight);
    const QRect after = Frame(&main);
    EXPECT_EQ(after.size(), QSize(minWidth, minHeight));
}

} // namespace
} // namespace desktop
