// The five windows as their forms describe them: every text fits its control, and a
// screenshot of each window is written to <build>/screenshots for review.
#include "help/about.h"
#include "help/help_form.h"
#include "jet/memory_database.h"
#include "memory_schema.h"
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
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testing_support::App;

// Texts that do not fit their control, one "name: text" line each.
std::string ClippedTexts(QWidget* form) {
    QStringList clipped;
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QRect area = label->contentsRect();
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
    ASSERT_TRUE(form->grab().save(dir + "/" + name + ".png")) << name.toStdString();
}

std::unique_ptr<jet::Database> ShopDatabase(const std::string&) {
    return testing_support::Shop();
}

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    testing_support::ConfigDir config_;
    shell::ScriptedPrompts prompts_;
    shell::PlainLookPlatform plain_;
};

TEST_F(FormsTest, MainWindowTextsFitAndScreenshot) {
    shell::MainWindow window(prompts_, plain_, ShopDatabase);
    window.Form_Load({.fileToOpen = "shop.mdb"});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Deselect the query's neighbour so that the picture shows both states.
    auto* tables = window.findChild<QListWidget*>("Tables");
    QTest::mouseClick(tables->viewport(), Qt::LeftButton, {},
                      tables->visualItemRect(tables->item(0)).center());
    EXPECT_EQ(ClippedTexts(&window), "");
    Save(&window, "main_window");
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
    Save(memo, "memo_form");
    memo->close();
}

} // namespace
