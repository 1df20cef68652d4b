/*
 * Drives the window opened by ShowSqlDefinition as a user would, with mouse clicks and key presses
 * on its child widgets, and checks placement, captions, reuse, copying and closing. One
 * QApplication, made by a global test environment before the first test, serves the whole run.
 * Each test builds its own owner widget, and TearDown deletes the forms still open, so no form
 * carries over into the next test.
 */
#include "sqlgen/memo_form.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace sqlgen {
namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QApplication keeps a reference to argc and uses argv for its whole lifetime, so these
        // are static rather than locals that end with SetUp.
        static int argc = 1;
        static char name[] = "memo_form_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};

// Registered during static initialization so that the environment is in place before the tests
// run; the test framework takes ownership of it.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class MemoFormTest : public ::testing::Test {
protected:
    void TearDown() override {
        // topLevelWidgets returns a list by value, so deleting a window does not disturb the loop.
        // This runs before the fixture's destructor, while owner_ still exists.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<MemoForm*>(window) != nullptr) {
                delete window;
            }
        }
    }

    static QPlainTextEdit* Memo(MemoForm* form) { return form->findChild<QPlainTextEdit*>("Memo"); }
    static QPushButton* Button(MemoForm* form, const char* name) {
        return form->findChild<QPushButton*>(name);
    }
    static int OpenForms() {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Hidden windows are in this list too, so a second form would be counted even if it
            // were not shown.
            count += qobject_cast<MemoForm*>(window) != nullptr ? 1 : 0;
        }
        return count;
    }

    QWidget owner_;
};

TEST_F(MemoFormTest, OpensModelessInTheBottomRightCornerWithTheTextEnabled) {
    MemoForm* form = ShowSqlDefinition(&owner_, "CREATE TABLE [T] (\r\n);\r\n\r\n");

    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->windowTitle(), "SQL Create Table Statements");
    EXPECT_EQ(form->size(), QSize(497, 344));
    const QRect area = form->screen()->availableGeometry();
    // The frame includes the title bar and borders, which the 497 by 344 size leaves out.
    EXPECT_EQ(form->frameGeometry().bottomRight(), area.bottomRight());
    EXPECT_TRUE(Memo(form)->isEnabled());
    EXPECT_EQ(Memo(form)->toPlainText(), "CREATE TABLE [T] (\n);\n\n");
    EXPECT_TRUE(Button(form, "Copy")->isDefault());
}

TEST_F(MemoFormTest, ButtonCaptionsFitTheirButtons) {
    MemoForm* form = ShowSqlDefinition(&owner_, "");
    for (const char* name : {"Copy", "Close"}) {
        QPushButton* button = Button(form, name);
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        // The ampersand only marks the shortcut key and is not drawn, so it must not add to the
        // measured width.
        const QString caption = button->text().remove('&');
        EXPECT_LE(button->fontMetrics().horizontalAdvance(caption) + 2 * margin, button->width())
            << name;
        EXPECT_LE(button->fontMetrics().height() + margin, button->height()) << name;
    }
}

TEST_F(MemoFormTest, SecondRunReplacesTheTextOfTheOpenWindow) {
    MemoForm* first = ShowSqlDefinition(&owner_, "first run\r\n");
    // Title and text are both altered so that the second call has to set each again to pass.
    first->setWindowTitle("changed");
    Memo(first)->appendPlainText("typed by the user");
    MemoForm* second = ShowSqlDefinition(&owner_, "second run\r\n");

    EXPECT_EQ(second, first);
    EXPECT_EQ(OpenForms(), 1);
    EXPECT_EQ(second->windowTitle(), "SQL Create Table Statements");
    EXPECT_EQ(Memo(second)->toPlainText(), "second run\n");
}

TEST_F(MemoFormTest, CopyTakesTheSelectionOrElseTheWholeText) {
    MemoForm* form = ShowSqlDefinition(&owner_, "CREATE TABLE [T] (\r\n  [A] Long\r\n);\r\n");
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText("before");

    QTest::mouseClick(Button(form, "Copy"), Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), "CREATE TABLE [T] (\n  [A] Long\n);\n");

    QTextCursor cursor = Memo(form)->textCursor();
    // A line break counts as one position: the opening parenthesis is at 17, the break at 18, so
    // 14 to 27 selects 13 characters.
    cursor.setPosition(14);
    cursor.setPosition(27, QTextCursor::KeepAnchor); // "T] (", the line break, "  [A] Lo"
    Memo(form)->setTextCursor(cursor);
    QTest::mouseClick(Button(form, "Copy"), Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), "T] (\n  [A] Lo");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Memo(form)->toPlainText(), "CREATE TABLE [T] (\n  [A] Long\n);\n");

    // Replacing the text drops the selection, so Copy takes the whole text again, as it now stands
    // in the editor.
    Memo(form)->setPlainText("edited");
    QTest::mouseClick(Button(form, "Copy"), Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), "edited");
}

TEST_F(MemoFormTest, CloseAndEscapeUnloadTheWindowAndTheNextRunPlacesItAgain) {
    for (const bool escape : {false, true}) {
        QPointer<MemoForm> form = ShowSqlDefinition(&owner_, "text\r\n");
        form->move(0, 0);
        if (escape) {
            QTest::keyClick(form, Qt::Key_Escape);
        } else {
            QTest::mouseClick(Button(form, "Close"), Qt::LeftButton);
        }
        // No event loop runs here to carry out deferred deletions, so they are delivered by hand
        // before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull()) << escape;

        MemoForm* again = ShowSqlDefinition(&owner_, "again\r\n");
        EXPECT_EQ(again->frameGeometry().bottomRight(),
                  again->screen()->availableGeometry().bottomRight());
        EXPECT_EQ(Memo(again)->toPlainText(), "again\n");
        // An open form would be reused, so the next pass needs this one gone to get a newly placed
        // window.
        delete again;
    }
}

} // namespace
} // namespace sqlgen
