// The About box and the tutorial window's buttons.
#include "../shell/qt_test_support.h"
#include "help/about.h"
#include "help/help_form.h"
#include "shell/window_helpers.h"

#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class HelpTest : public ::testing::Test {
protected:
    QApplication& app_ = testing_support::App();
    testing_support::ConfigDir config_;
};

// Shows main at (x, y) as the active window, then runs the About box over it and returns
// where the box stood; OK (by Enter) closes it.
QRect AboutOver(QWidget& main, QPoint at, QString* version) {
    main.move(at);
    main.show();
    main.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&main));
    QRect where;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<help::About*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        where = about->frameGeometry();
        *version = about->findChild<QLabel*>("VersionName")->text();
        QTest::keyClick(about, Qt::Key_Return);
    });
    help::About about(&main);
    about.exec();
    return where;
}

TEST_F(HelpTest, AboutShowsTheVersionCentredOverTheMainWindow) {
    QWidget main;
    main.resize(400, 300);
    shell::RegisterForm(&main);
    QString version;
    const QRect centred = AboutOver(main, {100, 100}, &version);
    EXPECT_EQ(version, "Version: 1.1.03");
    EXPECT_LE((centred.center() - main.frameGeometry().center()).manhattanLength(), 2);

    // Near the right edge it stays on the screen.
    const QRect screen = main.screen()->availableGeometry();
    const QRect pulled = AboutOver(main, {screen.right() - 150, 100}, &version);
    EXPECT_EQ(pulled.right(), screen.right());
}

TEST_F(HelpTest, HideByEnterOrButtonClearsTheFlag) {
    QWidget main;
    main.show();
    for (int way = 0; way < 2; ++way) {
        auto* tutorial = new help::HelpForm(&main);
        tutorial->show();
        EXPECT_TRUE(help::TutorialFlag());
        if (way == 0)
            QTest::keyClick(tutorial, Qt::Key_Return);
        else
            QTest::mouseClick(tutorial->findChild<QWidget*>("OK"), Qt::LeftButton);
        EXPECT_FALSE(tutorial->isVisible());
        EXPECT_FALSE(help::TutorialFlag());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
