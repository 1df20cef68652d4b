// The modal dialogs under the window manager: the pointer after they close, the About
// box's frame and keys, the Settings dialog's access keys, and the open dialog's filters.
#include "help/about.h"
#include "shell/qt_prompts.h"
#include "shell/settings_dialog.h"
#include "shop_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace desktop {
namespace {

// Without a cursor of its own a widget reports an inherited one, so the attribute is checked too.
// Only a wait cursor set on this very window counts.
bool BusyPointer(const QWidget* window) {
    return window->testAttribute(Qt::WA_SetCursor) && window->cursor().shape() == Qt::WaitCursor;
}

TEST_F(DesktopTest, PointerIsNormalAgainWhenAboutOrSettingsCloses) {
    ShopWindow shop;
    ASSERT_TRUE(shop.Start());
    shell::MainWindow& main = *shop.window;
    struct Case {
        const char* what;
        std::function<void()> open;
        Qt::Key close;
    };
    const Case cases[] = {
        {"About, OK by Enter", [&] { main.mHelpAbout_Click(); }, Qt::Key_Return},
        {"Settings, OK by Enter", [&] { main.mFileSettings_Click(); }, Qt::Key_Return},
        {"Settings, Cancel by Esc", [&] { main.mFileSettings_Click(); }, Qt::Key_Escape},
    };
    for (const Case& c : cases) {
        bool busyWhileOpen = false;
        // Has to be set up before the dialog opens: open() returns only when the dialog has
        // closed, so the look at the pointer and the closing key must come from inside it.
        WhenModal([&](QWidget* dialog) {
            busyWhileOpen = BusyPointer(&main);
            QTest::keyClick(dialog, c.close);
        });
        c.open();
        EXPECT_TRUE(busyWhileOpen) << c.what;
        EXPECT_FALSE(BusyPointer(&main)) << c.what << ": right after the dialog closed";
        ASSERT_TRUE(WaitForActive(&main)) << c.what;
        Settle();
        // Checked a second time because the window is activated after the dialog has closed, and
        // handling that event could change the pointer again.
        EXPECT_FALSE(BusyPointer(&main)) << c.what << ": once the main window is active";
        // An override cursor applies to the whole application and would hide the window's own, so
        // none may be left over.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.what;
    }
}

TEST_F(DesktopTest, AboutBoxHasABorderButNoTitleBarAndOnlyEnterCloses) {
    ShopWindow shop;
    ASSERT_TRUE(shop.Start());
    QMargins frame;
    bool openAfterEscape = false;
    QImage screen;
    QRect outer, inner;
    // The measurements and the picture must be taken while the box is on screen, and before the
    // keys that may close it. The results go into the variables outside and are checked after the
    // click handler returns.
    WhenModal([&](QWidget* dialog) {
        outer = Frame(dialog);
        inner = dialog->geometry();
        // The width of each side is the distance between the same edge of the two rectangles. With
        // an outer left of 100 and an inner left of 101, the border is 1 pixel.
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
        screen = ScreenImage();
        SaveScreenshot(dialog, "about");
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Gives a close caused by Esc time to take effect; looking at once could find the box
        // still visible and pass wrongly.
        Settle(50);
        openAfterEscape = dialog->isVisible();
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    shop.window->mHelpAbout_Click();
    EXPECT_GT(frame.left(), 0) << "the window manager draws a border";
    // A title bar would make the top side thicker than the left one.
    EXPECT_EQ(frame.top(), frame.left()) << "a border, no title bar";
    EXPECT_EQ(frame.right(), frame.left());
    EXPECT_EQ(frame.bottom(), frame.left());
    EXPECT_TRUE(openAfterEscape) << "Esc is not a key of the About box";
    EXPECT_FALSE(QApplication::activeModalWidget());
    // On screen the border stands apart from the grey of the box and of the main window.
    if (!screen.isNull() && frame.left() > 0) {
        const QColor grey(0xC0, 0xC0, 0xC0);
        // One point in the middle of each side, on the outermost line of pixels, away from the
        // corners. The check is skipped when no screen picture could be taken.
        for (const QPoint p :
             {QPoint(inner.center().x(), outer.top()), QPoint(outer.left(), inner.center().y()),
              QPoint(inner.center().x(), outer.bottom()),
              QPoint(outer.right(), inner.center().y())})
            EXPECT_NE(screen.pixelColor(p), grey) << p.x() << "," << p.y();
    }
}

// Each letter that a label's caption marks with "&" is a key that works: Alt and it move
// the focus to the box after the label. Only the letters that work are underlined.
TEST_F(DesktopTest, SettingsLabelsMarkOnlyTheAccessKeysThatWork) {
    testing_support::ConfigDir config;
    QWidget owner;
    owner.show();
    shell::SettingsDialog* dialog = shell::SettingsWindow(&owner).Get();
    dialog->show();
    ASSERT_TRUE(WaitForFrame(dialog));
    ASSERT_TRUE(WaitForActive(dialog));
    int labels = 0;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // An "&" in a QLabel marks an access key only when the label has a buddy, the widget that
        // the key moves to.
        if (label->buddy() == nullptr)
            continue;
        ++labels;
        const QString text = label->text();
        QString marked;
        // Collects the marked letters. "&&" stands for a plain ampersand, so the character after
        // an "&" is skipped: in "A && &B" the second "&" is not taken for a mark, and only B is
        // collected.
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '&' && text[i + 1] != '&')
                marked += text[i + 1];
            if (text[i] == '&')
                ++i;
        }
        EXPECT_EQ(marked.size(), 1)
            << label->objectName().toStdString() << ": " << text.toStdString();
        for (const QChar key : marked) {
            // The focus is moved away first. A key that does nothing then leaves it on OK and
            // fails the check, instead of passing because the box had the focus already.
            dialog->findChild<QWidget*>("OK")->setFocus();
            QTest::keyClick(dialog, key.toLower().toLatin1(), Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), label->buddy())
                << "Alt+" << QString(key).toStdString() << " of "
                << label->objectName().toStdString();
        }
    }
    // Without this count, a dialog in which no label had a buddy would pass, as the loop would
    // check nothing.
    EXPECT_EQ(labels, 3);
    dialog->close();
}

TEST_F(DesktopTest, OpenDialogListsAccessDatabasesOfBothKindsFirst) {
    QTemporaryDir folder;
    // One file of each database kind, and one that the first filter must leave out.
    for (const char* name : {"old.mdb", "new.accdb", "notes.txt"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Declared before the window that is given its address, so it is destroyed after it.
    shell::QtPrompts prompts;
    ShopWindow shop(false, &prompts);
    shop.window->show();
    ASSERT_TRUE(WaitForActive(shop.window.get()));
    QStringList filters, listed;
    WhenModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        filters = dialog->nameFilters();
        dialog->setDirectory(folder.path());
        // The object names "listView" and "fileNameEdit" belong to Qt's own file dialog, so this
        // works only while that one is shown and not a native dialog.
        auto* view = dialog->findChild<QAbstractItemView*>("listView");
        ASSERT_NE(view, nullptr);
        // The dialog reads the folder in the background, so the rows are awaited for up to 2
        // seconds, 100 rounds of 20 ms. The pause after the loop gives a third, unwanted row time
        // to appear.
        for (int i = 0; i < 100 && view->model()->rowCount(view->rootIndex()) < 2; ++i)
            QTest::qWait(20);
        Settle(100);
        for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
            listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText("new.accdb");
        // Should the dialog refuse the name, whatever it opens is closed, and then it.
        QTimer::singleShot(2000, [dialog = QPointer<QFileDialog>(dialog)] {
            while (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "still open: " << open->metaObject()->className();
                open->reject();
                if (open == dialog)
                    break;
            }
        });
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    shop.window->mFileOpen_Click();
    EXPECT_EQ(filters, QStringList({"Access databases (*.mdb *.accdb)", "All files (*)"}));
    // The order of the rows in the view is not what is tested here.
    listed.sort();
    EXPECT_EQ(listed, QStringList({"new.accdb", "old.mdb"}));
    // Only the bare name was typed, so the full path shows that it was resolved against the folder
    // the dialog was set to.
    EXPECT_EQ(shop.opened,
              std::vector<std::string>{QDir(folder.path()).filePath("new.accdb").toStdString()});
}

} // namespace
} // namespace desktop
