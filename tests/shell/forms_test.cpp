// The five windows as their forms describe them: every text fits its control, and a
// screenshot of each window is written to <build>/screenshots for review.
#include "database_writer.h"
#include "help/about.h"
#include "help/help_form.h"
#include "jet/host/open_database.h"
#include "jet/model/memory_database.h"
#include "qt_test_support.h"
#include "shell/main_window.h"
#include "shell/scripted_prompts.h"
#include "shell/settings_dialog.h"
#include "sqlgen/memo_form.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testing_support::App;

// Texts that do not fit their control, one "name: text" line each.
std::string ClippedTexts(QWidget* form) {
    // An empty result means that every text fits. The tests compare it with "", so a failure
    // prints the whole list of offenders at once instead of stopping at the first.
    QStringList clipped;
    for (QLabel* label : form->findChildren<QLabel*>()) {
        // Labels without text or with a picture have no text to measure.
        if (label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect area = label->contentsRect();
        // TextShowMnemonic keeps the `&` of an access key from counting as a drawn character.
        // Wrapping is asked for only where the label wraps too: such a text then shows up as too
        // tall, while the text of any other label shows up as too wide.
        const int flags = Qt::TextShowMnemonic | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, area.width(), 10000),
                                                               flags, label->text());
        if (needed.width() > area.width() || needed.height() > area.height())
            clipped << QString("%1: %2 (needs %3 x %4 of %5 x %6)")
                           .arg(label->objectName(), label->text())
                           .arg(needed.width())
                           .arg(needed.height())
                           .arg(area.width())
                           .arg(area.height());
    }
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        // Check boxes and radio buttons draw an indicator beside the text, so their size hint,
        // which includes it, is the measure. Other buttons need only the text and 8 pixels, which
        // spares tightly sized buttons from failing over the style's usual padding.
        const bool indicator =
            qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button);
        const int needed = indicator ? button->sizeHint().width()
                                     : button->fontMetrics().horizontalAdvance(button->text()) + 8;
        if (needed > button->width())
            clipped << QString("%1: %2 (needs %3 of %4)")
                           .arg(button->objectName(), button->text())
                           .arg(needed)
                           .arg(button->width());
    }
    return clipped.join("\n").toStdString();
}

void Save(QWidget* form, const QString& name) {
    const QString dir = QStringLiteral(CASTOREL_BINARY_DIR) + "/screenshots";
    QDir().mkpath(dir);
    // A failed assertion returns from this helper only: the test is marked as failed, but its
    // remaining windows are still checked and saved.
    ASSERT_TRUE(form->grab().save(dir + "/" + name + ".png")) << name.toStdString();
}

// The bundled sample, written from its description.
std::string SampleFile(const QTemporaryDir& dir) {
    // The file lives in the caller's folder and goes away with it, so `dir` must outlive the
    // window that has the database open.
    const std::string path = dir.filePath("shop.mdb").toStdString();
    jetwrite::WriteDatabaseFileFromDescription(CASTOREL_SOURCE_DIR "/tests/fixtures/shop.json",
                                               path);
    return path;
}

class FormsTest : public ::testing::Test {
protected:
    // Fixture members are built before SetUp() runs, so widgets belong in the test bodies, where
    // the QApplication already exists.
    void SetUp() override { App(); }
    testing_support::ConfigDir config_;
    shell::ScriptedPrompts prompts_;
    shell::PlainLookPlatform plain_;
};

TEST_F(FormsTest, MainWindowTextsFitAndScreenshot) {
    QTemporaryDir dir;
    shell::MainWindow window(prompts_, plain_,
                             [](const std::string& p) { return jet::OpenDatabase(p); });
    window.Form_Load({.fileToOpen = SampleFile(dir)});
    // A message at this point is a complaint from loading the sample. messages[0] is read only
    // when the assertion fails, so an empty list is not indexed.
    ASSERT_TRUE(prompts_.messages.empty()) << prompts_.messages[0].text;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Show a table with one field left out, beside a deselected table.
    auto* tables = window.findChild<QListWidget*>("Tables");
    auto* fields = window.findChild<QListWidget*>("Fields");
    // Item rectangles are in the coordinates of the viewport, so the click has to go there and not
    // to the list, whose frame would shift it.
    auto click = [](QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    };
    click(tables, 1); // Customers off
    click(tables, 4); // Orders off, then on again
    click(tables, 4);
    click(fields, 2);
    EXPECT_EQ(ClippedTexts(&window), "");
    Save(&window, "main_window");
    click(tables, 0); // the stored query, off and on again
    click(tables, 0);
    EXPECT_EQ(ClippedTexts(&window), "");
    Save(&window, "main_window_query");
    // Nothing here has turned the tutorial off, so Form_Load has opened it. With the flag off
    // Tutorial() would be null, and ClippedTexts does not check for that.
    EXPECT_EQ(ClippedTexts(window.Tutorial()), "");
    Save(window.Tutorial(), "help_form");
}

TEST_F(FormsTest, DialogsTextsFitAndScreenshots) {
    shell::SettingsDialog settings;
    EXPECT_EQ(ClippedTexts(&settings), "");
    Save(&settings, "settings");

    help::About about;
    EXPECT_EQ(ClippedTexts(&about), "");
    Save(&about, "about");

    auto* memo = sqlgen::ShowSqlDefinition(nullptr, "CREATE TABLE [Customers] (\r\n"
                                                    "  [CustomerID] LONG,\r\n"
                                                    "  [CompanyName] TEXT(40)\r\n);\r\n");
    EXPECT_EQ(ClippedTexts(memo), "");
    auto* text = memo->findChild<QPlainTextEdit*>("Memo");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isEnabled());
    // The text went in with CR LF line ends; the edit control keeps lines as blocks and gives them
    // back joined by "\n" alone.
    EXPECT_EQ(text->toPlainText(), "CREATE TABLE [Customers] (\n  [CustomerID] LONG,\n"
                                   "  [CompanyName] TEXT(40)\n);\n");
    Save(memo, "memo_form");
    // The memo was opened without an owner window, so no other window takes it along when closing.
    memo->close();
}

} // namespace
