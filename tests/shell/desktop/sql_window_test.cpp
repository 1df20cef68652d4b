// The SQL text window's keys and its Copy button under a real X server.
#include "sqlgen/memo_form.h"
#include "x_session.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTest>

namespace desktop {
namespace {

class SqlWindowTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        // A skip in the base SetUp only returns from that function. Going on from here would
        // create widgets with no QApplication, which Qt answers by aborting.
        if (IsSkipped())
            return;
        owner_ = std::make_unique<QWidget>();
        owner_->show();
        form_ = sqlgen::ShowSqlDefinition(owner_.get(), text_);
        ASSERT_TRUE(WaitForFrame(form_));
        ASSERT_TRUE(WaitForActive(form_));
        memo_ = form_->findChild<QPlainTextEdit*>("Memo");
        memo_->setFocus();
        // A marker that tells a copy that did not happen from one that did.
        QApplication::clipboard()->setText("before");
    }

    // A name with a no-break space, a line separator inside a text, a tab, and non-ASCII.
    const std::string text_ = "CREATE TABLE [Unit\u00A0Price] (\r\n"
                              "  [Note\u2028Line]\tTEXT(50),\r\n"
                              "  [Straße] LONG\r\n);\r\n";
    // What the window should hold and copy: each CR LF of text_ becomes a single line feed, and
    // every other character stays as it was.
    const QString shown_ = QString::fromUtf8("CREATE TABLE [Unit\u00A0Price] (\n"
                                             "  [Note\u2028Line]\tTEXT(50),\n"
                                             "  [Straße] LONG\n);\n");
    std::unique_ptr<QWidget> owner_;
    sqlgen::MemoForm* form_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
};

TEST_F(SqlWindowTest, EnterPressesCopyAndCtrlEnterTypesALineBreak) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool copies;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, true},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        // Text, cursor and clipboard are set anew for each case, as Ctrl+Enter changes the text
        // and Enter the clipboard.
        memo_->setPlainText("ab");
        QTextCursor cursor = memo_->textCursor();
        // Between the two letters, so that a typed break gives "a\nb" and shows that it went in at
        // the cursor.
        cursor.setPosition(1);
        memo_->setTextCursor(cursor);
        QApplication::clipboard()->setText("before");
        QTest::keyClick(memo_, c.key, c.modifiers);
        EXPECT_EQ(QApplication::clipboard()->text(), c.copies ? "ab" : "before") << c.what;
        EXPECT_EQ(memo_->toPlainText(), c.copies ? "ab" : "a\nb") << c.what;
        EXPECT_TRUE(form_->isVisible()) << c.what;
    }
}

TEST_F(SqlWindowTest, CopyPutsExactlyTheWindowsCharactersOnTheClipboard) {
    auto* copy = form_->findChild<QWidget*>("Copy");
    QTest::mouseClick(copy, Qt::LeftButton);
    // With no selection made, the whole text is expected. Qt's own toPlainText turns no-break
    // spaces into spaces and line separators into line feeds, so a copy made through it would fail
    // here.
    EXPECT_EQ(QApplication::clipboard()->text(), shown_);

    // A selection across the line separator, the tab and a line break.
    const qsizetype from = shown_.indexOf("Note"), to = shown_.indexOf("Stra") + 4;
    QTextCursor cursor = memo_->textCursor();
    cursor.setPosition(int(from));
    // The first call sets anchor and position together; keeping the anchor in this one makes the
    // selection.
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    memo_->setTextCursor(cursor);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), shown_.mid(from, to - from));

    // And the no-break space alone.
    cursor.setPosition(int(shown_.indexOf("Unit")));
    cursor.setPosition(int(shown_.indexOf("Price")) + 5, QTextCursor::KeepAnchor);
    memo_->setTextCursor(cursor);
    // Copies by the Enter key this time, so that path is held to the same exact characters as the
    // button.
    QTest::keyClick(memo_, Qt::Key_Return);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("Unit\u00A0Price"));
}

} // namespace
} // namespace desktop
