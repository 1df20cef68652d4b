// The main window's start-up, layout and shut-down, driven as a user would.
#include "help/help_form.h"
#include "memory_schema.h"
#include "qt_test_support.h"
#include "settings/profile_settings.h"
#include "shell/main_layout.h"
#include "shell/main_window.h"
#include "shell/scripted_prompts.h"
#include "shell/window_helpers.h"
#include "sqlgen/memo_form.h"

#include <QFile>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testing_support::App;

// The opener that NewWindow() hands out captures the fixture, so a window must not outlive its
// test. The tests keep their windows as locals for that reason.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }

    // A window over the shop database, opened under any name; records the names.
    std::unique_ptr<shell::MainWindow> NewWindow() {
        return std::make_unique<shell::MainWindow>(
            prompts_, plain_, [this](const std::string& path) {
                // Noted before the database is made, so opened_ holds the requested paths in the
                // order of the calls. The contents are the same shop whatever the path, and no
                // file needs to exist.
                opened_.push_back(path);
                return std::unique_ptr<jet::Database>(testing_support::Shop(path));
            });
    }

    // Gives an empty text when the file does not exist yet, so a caller cannot tell a missing file
    // from an empty one.
    QString Ini() const {
        QFile file(config_.Ini());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    testing_support::ConfigDir config_;
    shell::ScriptedPrompts prompts_;
    shell::PlainLookPlatform plain_;
    std::vector<std::string> opened_;
};

TEST_F(MainWindowTest, StartUpPlacesAndNamesTheWindow) {
    // Has to come before Form_Load, which opens the tutorial unless this flag is off.
    settings::WriteSetting("Tutorial", "Show", false);
    auto window = NewWindow();
    window->Form_Load({});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->windowTitle(), "Castorel Wizard 1.1 (16-bit)");
    // 345 x 411 pixels are 5175 x 6165 twips at 15 twips a pixel, the first client size in the
    // figures of main_layout_test.cpp. The central widget is measured because the menu bar does
    // not belong to that area.
    EXPECT_EQ(window->centralWidget()->size(), QSize(345, 411));
    const QRect screen = window->screen()->availableGeometry();
    // QRect::center() rounds to whole pixels, so the two centres may differ by one when one size
    // is odd and the other even.
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window->frameGeometry().center().y() - screen.center().y()), 1);
    EXPECT_EQ(window->Tutorial(), nullptr);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(MainWindowTest, CommandLineNamesTheFileToOpen) {
    settings::WriteSetting("Tutorial", "Show", false);
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> opened;
    };
    // Switches are passed over, and OPEN= is recognised in capitals or small letters while the
    // path keeps its own. The last OPEN= wins, even an empty one: "OPEN=a.mdb", "OPEN=" opens
    // nothing. A bare path counts when it stands alone; two of them open nothing.
    const Case cases[] = {
        {{"/NOCTL3D", "open=/data/Shop.mdb"}, {"/data/Shop.mdb"}},
        {{"OPEN=/home/ana/my-shop.mdb", "/CTL3D"}, {"/home/ana/my-shop.mdb"}},
        {{"OPEN=a.mdb", "OPEN=b.mdb"}, {"b.mdb"}},
        {{"OPEN=a.mdb", "OPEN="}, {}},
        {{"/home/ana/shop.mdb"}, {"/home/ana/shop.mdb"}},
        {{"shop.mdb", "other.mdb"}, {}},
    };
    for (const Case& c : cases) {
        // The fixture collects paths across windows, so without this the second case would still
        // hold /data/Shop.mdb from the first.
        opened_.clear();
        auto window = NewWindow();
        window->Form_Load(shell::ParseCommandLine(c.arguments));
        EXPECT_EQ(opened_, c.opened) << c.arguments.front();
        // Ties the window's own state to the expected list: a database is open exactly when a path
        // was handed to the opener.
        EXPECT_EQ(window->DatabaseOpen(), !c.opened.empty());
    }
}

// Notes whether the main window was visible when a message came.
class VisibilityPrompts : public shell::ScriptedPrompts {
public:
    void Message(const std::string& text, int style, const std::string& title) override {
        // Noted before the base class records the message, so both lists have one entry per
        // message in the same order. With `window` unset the entry is false, just as for a hidden
        // window, so the pointer must be set before the call under test.
        visible.push_back(window && window->isVisible());
        ScriptedPrompts::Message(text, style, title);
    }
    QWidget* window = nullptr;
    std::vector<bool> visible;
};

TEST_F(MainWindowTest, FileThatCannotBeOpenedAtStartUpIsReportedBeforeTheWindowShows) {
    settings::WriteSetting("Tutorial", "Show", false);
    VisibilityPrompts prompts;
    shell::MainWindow window(prompts, plain_,
                             [](const std::string&) -> std::unique_ptr<jet::Database> {
                                 // The exception must not leave Form_Load: the window turns it
                                 // into one message whose text is the exception's own, under a
                                 // title of the window's.
                                 throw jet::EngineError("Could not find file 'missing.mdb'.");
                             });
    // Set before Form_Load, as otherwise the `false` expected below would prove nothing.
    prompts.window = &window;
    window.Form_Load({.fileToOpen = "missing.mdb"});
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Could not find file 'missing.mdb'.");
    EXPECT_EQ(prompts.messages[0].title, "Couldn't open database");
    EXPECT_EQ(prompts.messages[0].style, shell::kStyleExclamation);
    // Together with the check of isVisible() below this fixes the order: first the message, with
    // no window on screen, then the window, without a database and with empty lists.
    EXPECT_EQ(prompts.visible, std::vector<bool>{false});
    EXPECT_FALSE(window.DatabaseOpen());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.findChild<QListWidget*>("Tables")->count(), 0);
}

// The lists, labels and copyright notice where the layout rule puts them, in pixels.
void ExpectLaidOut(shell::MainWindow& window) {
    auto* central = window.centralWidget();
    auto geometry = [&](const char* name) {
        return central->findChild<QWidget*>(name)->geometry();
    };
    const QRect tables = geometry("Tables"), fields = geometry("Fields"),
                indexes = geometry("Indexes");
    const QRect copyright = geometry("Copyright"), label = geometry("Indexeslabel");
    const int width = central->width();
    // 18 pixels are 270 twips, the list top behind the figures of main_layout_test.cpp: there the
    // indexes end at 4205 + 1675 = 5880, and 5880 less the list height of 5610 leaves 270.
    EXPECT_EQ(tables.topLeft(), QPoint(7, 18));
    EXPECT_EQ(fields.width(), tables.width());
    EXPECT_EQ(indexes.width(), tables.width());
    EXPECT_EQ(geometry("SQL").height(), tables.height());
    EXPECT_EQ(geometry("TableName").left(), fields.left());
    // Margins of 7 pixels (105 twips) left, between and right, to a pixel of rounding.
    EXPECT_LE(std::abs(fields.left() - (tables.right() + 1) - 7), 1);
    // QRect::right() is the last column inside the rectangle, hence the + 1 here and in the checks
    // around it. In a width of 345, Tables covers 7 to 168 and Fields starts at 176, seven columns
    // after 169; Fields ends before 338, which leaves seven again.
    EXPECT_LE(std::abs(width - (fields.right() + 1) - 7), 1);
    EXPECT_EQ(indexes.bottom(), tables.bottom());
    EXPECT_EQ(label.bottom() + 1 + 1, indexes.top()); // 15 twips: one pixel
    // The notice runs across both columns, from the left margin to the right one: 7 + 7 = 14.
    EXPECT_EQ(copyright.width(), width - 14);
    const int above = copyright.top() - (tables.bottom() + 1);
    const int below = central->height() - (copyright.bottom() + 1);
    EXPECT_LE(std::abs(above - below), 1);
    // The rule's figures, worked out here in pixels (15 twips each) to a pixel of rounding:
    // the lists start 18 pixels down and end 3 pixels above the copyright line; the two
    // columns share the width less three margins of 7; Fields takes two thirds of the list
    // height less one line, Indexes and its label the rest.
    const int line = QFontMetrics(window.font()).height();
    const int listHeight = central->height() - 18 - 3 - copyright.height();
    // The expected values are fractions, since halves and thirds of a pixel occur, while the rule
    // works in twips and widgets sit on whole pixels. Hence the tolerance of one pixel.
    auto near = [](int got, double expected) { return std::abs(got - expected) <= 1.0; };
    // Half of what three margins leave: (345 - 21) / 2 = 162, the same as 345 / 2 - 10.5. The
    // second column then starts at 7 + 162 + 7 = 176, or 345 / 2 + 3.5.
    EXPECT_TRUE(near(tables.width(), width / 2.0 - 10.5)) << tables.width();
    EXPECT_TRUE(near(fields.left(), width / 2.0 + 3.5)) << fields.left();
    EXPECT_TRUE(near(tables.height(), listHeight)) << tables.height();
    // With a list height of 374 and a line of 13 pixels this gives 249.3 - 13 = 236.3, or 3545
    // twips. The literals are doubles because whole-number division would drop the fraction before
    // the comparison.
    EXPECT_TRUE(near(fields.height(), listHeight * 2.0 / 3.0 - line)) << fields.height();
    EXPECT_TRUE(near(indexes.height(), listHeight / 3.0 - label.height())) << indexes.height();
}

TEST_F(MainWindowTest, LayoutFollowsEveryResize) {
    settings::WriteSetting("Tutorial", "Show", false);
    auto window = NewWindow();
    window->Form_Load({});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The sizes include an even and an odd neighbour (600 and 601), where halving the width rounds
    // differently, and a width one pixel above the minimum of 270.
    for (const QSize size :
         {QSize(345, 433), QSize(600, 500), QSize(601, 501), QSize(271, 300), QSize(790, 590)}) {
        window->resize(size);
        // Runs the event loop for a moment, so that the resize has been handled before the
        // geometry is read.
        QTest::qWait(10);
        // Failures inside ExpectLaidOut point at the helper's lines; the trace adds which size was
        // being checked.
        SCOPED_TRACE(::testing::Message() << size.width() << " x " << size.height());
        EXPECT_EQ(window->size(), size);
        ExpectLaidOut(*window);
    }
}

TEST_F(MainWindowTest, SizeSnapsBackToTheMinimumInTheNormalState) {
    settings::WriteSetting("Tutorial", "Show", false);
    auto window = NewWindow();
    window->Form_Load({});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    struct Case {
        QSize requested, expected;
    };
    // resize() takes the size without the frame, while the minimum is one of the outer size.
    // Taking the frame off the requested size makes the cases independent of how wide the frame
    // is.
    const QSize frame = window->frameGeometry().size() - window->size();
    // Requested window sizes; the minimum (270 x 244 pixels) holds for the outer size.
    for (const Case& c : {Case{{100, 100}, {270, 244}}, Case{{200, 400}, {270, 400}},
                          Case{{500, 150}, {500, 244}}}) {
        window->resize(c.requested - frame);
        QTest::qWait(10);
        // Width and height are held to the minimum separately: 200 x 400 becomes 270 x 400, and
        // 500 x 150 becomes 500 x 244.
        EXPECT_EQ(window->frameGeometry().size(), c.expected) << c.requested.width();
        // The controls must match the corrected size, not the smaller one that was asked for.
        ExpectLaidOut(*window);
    }
}

TEST_F(MainWindowTest, MaximizedIsLaidOutAndMinimizedIsLeftAlone) {
    settings::WriteSetting("Tutorial", "Show", false);
    auto window = NewWindow();
    window->Form_Load({});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->showMaximized();
    QTest::qWait(20);
    ASSERT_TRUE(window->isMaximized());
    EXPECT_EQ(window->frameGeometry().size(), window->screen()->availableGeometry().size());
    ExpectLaidOut(*window);

    // Back to the normal state first, so that `before` holds the ordinary layout and not the
    // maximized one.
    window->showNormal();
    QTest::qWait(20);
    auto* tables = window->findChild<QWidget*>("Tables");
    const QRect before = tables->geometry();
    window->showMinimized();
    QTest::qWait(20);
    // 150 x 150 is below the minimum on both sides. In the normal state it would snap back and lay
    // out the controls again; while minimized it must not move the list.
    window->resize(150, 150);
    QTest::qWait(20);
    EXPECT_EQ(tables->geometry(), before);
}

TEST_F(MainWindowTest, TutorialFlagAcrossRestarts) {
    {
        // The two blocks stand for two runs of the program. Each has its own window, but both use
        // the fixture's configuration folder, so only the stored flag carries over.
        auto window = NewWindow();
        window->Form_Load({});
        ASSERT_NE(window->Tutorial(), nullptr);
        EXPECT_TRUE(window->Tutorial()->isVisible());
        // No flag was written beforehand, so this also shows that a first start opens the tutorial
        // and stores the flag. Either kind of line end is accepted.
        EXPECT_TRUE(Ini().contains("[Tutorial]\r\nShow=True") ||
                    Ini().contains("[Tutorial]\nShow=True"))
            << Ini().toStdString();
        // Beside the main window, 300 twips (20 pixels) below its top, pulled back onto a
        // screen too narrow for both.
        const QRect main = window->frameGeometry(), tutorial = window->Tutorial()->frameGeometry();
        const QRect screen = window->screen()->availableGeometry();
        // The expected position below holds only when the two windows do not fit side by side, so
        // that condition is asserted first. On a screen of 800 columns a tutorial 300 wide would
        // go to 799 + 1 - 300 = 500 and end at the last column.
        ASSERT_GT(main.right() + tutorial.width(), screen.right());
        EXPECT_EQ(tutorial.topLeft(),
                  QPoint(screen.right() + 1 - tutorial.width(), main.top() + 20));
        QTest::keyClick(window->Tutorial(), Qt::Key_Escape); // acts as "Hide"
        // A deletion put off with deleteLater() waits for an event loop to run it, and none is
        // running here. Without this call Tutorial() could still return the closed window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window->Tutorial(), nullptr);
        EXPECT_FALSE(help::TutorialFlag());
    }
    {
        auto window = NewWindow();
        window->Form_Load({});
        EXPECT_EQ(window->Tutorial(), nullptr);
        // In the corner there is room to the right, so the tutorial lands directly beside the
        // frame, at 0 + 20 from the top, without being pulled back.
        window->move(0, 0);
        window->mHelpTutorial_Click();
        ASSERT_NE(window->Tutorial(), nullptr);
        EXPECT_TRUE(help::TutorialFlag());
        EXPECT_EQ(window->Tutorial()->frameGeometry().topLeft(),
                  QPoint(window->frameGeometry().right() + 1, 20));
        // A second F1 only brings it forward: it keeps its place even when moved.
        window->Tutorial()->move(10, 10);
        // Comparing the pointers shows that the same window is reused, which equal positions alone
        // would not prove.
        auto* first = window->Tutorial();
        window->mHelpTutorial_Click();
        EXPECT_EQ(window->Tutorial(), first);
        EXPECT_EQ(window->Tutorial()->pos(), QPoint(10, 10));
        // Closing it through its frame leaves the flag set.
        window->Tutorial()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(window->Tutorial(), nullptr);
        // Escape above cleared the flag, while closing through the frame keeps it: only the first
        // is a wish not to see the tutorial at the next start.
        EXPECT_TRUE(help::TutorialFlag());
    }
}

// Records the order in which windows close.
class CloseLog : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Close)
            log.push_back(object->objectName().toStdString());
        // False passes the event on. Returning true would swallow the close request, and the
        // windows would stay open.
        return false;
    }
    std::vector<std::string> log;
};

// Writes into the same list as the window events, so that one sequence shows where the database is
// closed among the windows. It keeps a reference, so the list must outlive the database.
class ClosingDatabase : public jet::MemoryDatabase {
public:
    explicit ClosingDatabase(std::vector<std::string>& log) : log_(log) {}
    void Close() override { log_.push_back("database"); }

private:
    std::vector<std::string>& log_;
};

TEST_F(MainWindowTest, ExitUnloadsTheOtherWindowsFirstAndClosesTheDatabase) {
    // Declared before the window and so destroyed after it: the window's opener, the database and
    // the connection below all write to this log.
    CloseLog closes;
    shell::MainWindow window(prompts_, plain_, [&](const std::string&) {
        return std::unique_ptr<jet::Database>(new ClosingDatabase(closes.log));
    });
    bool unloaded = false;
    // Sender and receiver share a thread, so the lambda runs during the signal itself and its
    // entry falls in the true order.
    QObject::connect(&window, &shell::MainWindow::Unloaded, [&] {
        closes.log.push_back("unloaded");
        unloaded = true;
    });
    window.installEventFilter(&closes);
    window.Form_Load({.fileToOpen = "shop.mdb"});
    ASSERT_TRUE(window.DatabaseOpen());
    // The tutorial is there because this test leaves its flag alone; Form_Load has opened it.
    window.Tutorial()->installEventFilter(&closes);
    auto* memo = sqlgen::ShowSqlDefinition(&window, "text");
    memo->installEventFilter(&closes);
    window.mFileExit_Click();
    EXPECT_TRUE(unloaded);
    // The memo and the tutorial close before the main window, whose object name is "ORVEX". The
    // database follows once the main window has its close event, and the signal comes last, when
    // nothing is left open.
    EXPECT_EQ(closes.log, (std::vector<std::string>{memo->objectName().toStdString(), "HelpForm",
                                                    "ORVEX", "database", "unloaded"}));
}

TEST_F(MainWindowTest, MenuBarCaptionsAndShortcuts) {
    // Form_Load is not called: the menus and their texts must be complete once the window is
    // constructed.
    auto window = NewWindow();
    auto action = [&](const char* name) { return window->findChild<QAction*>(name); };
    struct Case {
        const char* name;
        const char* text;
        const char* shortcut;
    };
    for (const Case& c :
         {Case{"mFileOpen", "&Open Database...", "Ctrl+O"},
          Case{"mFileClose", "&Close Database", "Ctrl+C"},
          Case{"mFileSettings", "&Settings...", ""},
          Case{"mFileCreate", "Create &Visual Basic Module...", "F5"},
          Case{"mGenerateSQL_1", "&MS Access", ""}, Case{"mFileExit", "E&xit", "Ctrl+X"},
          Case{"mHelpTutorial", "&Quick Tutorial", "F1"},
          Case{"mHelpAbout", "&About Castorel Wizard...", ""}}) {
        ASSERT_NE(action(c.name), nullptr) << c.name;
        EXPECT_EQ(action(c.name)->text(), c.text);
        // An empty text makes an empty key sequence, which equals that of an action without a
        // shortcut, so "" checks that there is none.
        EXPECT_EQ(action(c.name)->shortcut(), QKeySequence(c.shortcut)) << c.name;
        EXPECT_TRUE(action(c.name)->isVisible()) << c.name;
    }
    // The action exists with its caption but stays hidden, so it is checked apart from the table
    // above, which expects visible actions.
    EXPECT_FALSE(action("mGenerateSQL_2")->isVisible());
    EXPECT_EQ(action("mGenerateSQL_2")->text(), "&SQL Server");
    QStringList menus;
    for (QAction* a : window->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Help"}));
}

TEST_F(MainWindowTest, AccessKeysFocusTheLists) {
    settings::WriteSetting("Tutorial", "Show", false);
    auto window = NewWindow();
    window->Form_Load({.fileToOpen = "shop.mdb"});
    window->activateWindow();
    // Keyboard focus belongs to the active window; before activation focusWidget() may be null,
    // whatever key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Each key asks for a different list than the one before it, so a key that does nothing leaves
    // the wrong name in focus and fails.
    for (auto [key, name] : {std::pair{Qt::Key_I, "Indexes"}, std::pair{Qt::Key_T, "Tables"},
                             std::pair{Qt::Key_E, "Fields"}}) {
        QTest::keyClick(window.get(), key, Qt::AltModifier);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    }
}

} // namespace
