// The Settings dialog: its values from ORVEX.INI, OK and Cancel, and its keyboard use.
#include "qt_test_support.h"
#include "settings/generation_settings_store.h"
#include "shell/settings_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

using shell::SettingsDialog;

class SettingsDialogTest : public ::testing::Test {
protected:
    // Runs File > Settings..., doing `edit` inside the modal dialog.
    void Edit(const std::function<void(SettingsDialog&)>& edit) {
        // Queued before holder_.Edit(), which does not return until the dialog closes; the timer
        // fires in the dialog's own event loop. The captured references stay valid because this
        // function is still waiting. `edit` must close the dialog, or the test hangs.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            edit(*dialog);
        });
        holder_.Edit();
        // Runs deletions the closed dialog may have posted, since no event loop is running here to
        // do so.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString Ini() const {
        QFile file(config_.Ini());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static QLineEdit* Box(SettingsDialog& d, int i) {
        return d.findChild<QLineEdit*>(QString("ErrMsg_%1").arg(i));
    }

    // Declared first because members are built in order: owner_ is a widget and needs the
    // QApplication, so a call in SetUp() would come too late. config_ precedes holder_, so the
    // settings come from the test's own folder.
    QApplication& app_ = testing_support::App();
    testing_support::ConfigDir config_;
    QWidget owner_;
    // Declared after its owner, so it is destroyed before it.
    shell::SettingsWindow holder_{&owner_};
};

TEST_F(SettingsDialogTest, FirstStartShowsTheDefaults) {
    SettingsDialog* dialog = holder_.Get();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->findChild<QCheckBox*>("Privt")->isChecked());
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("AllInOne_0")->isChecked());
    EXPECT_FALSE(dialog->findChild<QCheckBox*>("No_Create_Database")->isChecked());
    // A default-constructed GenerationSettings is the reference, so the dialog and the structure
    // must agree on the defaults.
    EXPECT_EQ(holder_.Values(), settings::GenerationSettings{});
}

TEST_F(SettingsDialogTest, CancelDiscardsAndOkSavesAllSix) {
    Edit([](SettingsDialog& d) {
        Box(d, 0)->setText("Table %n failed");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(holder_.Values().tableErrorText, "Could not create table '%n'");
    // Cancel writes nothing at all, not even the defaults.
    EXPECT_TRUE(Ini().isEmpty());

    Edit([](SettingsDialog& d) {
        Box(d, 0)->setText("Table %n failed");
        QTest::mouseClick(d.findChild<QCheckBox*>("Privt"), Qt::LeftButton);
        QTest::mouseClick(d.findChild<QRadioButton*>("AllInOne_1"), Qt::LeftButton);
        // The key goes to the text box, where a user would press it, and has to reach the OK
        // button from there.
        QTest::keyClick(Box(d, 0), Qt::Key_Return); // Enter is OK
    });
    EXPECT_EQ(holder_.Values().tableErrorText, "Table %n failed");
    const QString ini = Ini();
    // The query and database texts were not edited, yet they are expected too: OK writes all six
    // values. Note the two notations, 0 for the check boxes and True for the option.
    for (const char* line :
         {"Private functions=0", "Use DBCREATE.BAS=True", "Create_FNAME_Database=0",
          "Table=Table %n failed", "QueryDef=Could not create query '%n'",
          "Database=Could not create a new database '%n'"})
        EXPECT_TRUE(ini.contains(line)) << line << " in " << ini.toStdString();

    // Closing through the frame discards the edits as Cancel does.
    Edit([](SettingsDialog& d) {
        Box(d, 1)->setText("lost");
        d.close();
    });
    EXPECT_EQ(holder_.Values().queryErrorText, "Could not create query '%n'");
    // Still false from the OK above, so discarding goes back to the last accepted values and not
    // to the defaults.
    EXPECT_FALSE(holder_.Values().privateFunctions);
}

TEST_F(SettingsDialogTest, TextWithoutPlaceholderIsKeptAsItIs) {
    // The other texts hold %n for a name; this one has none, and it must be stored without one
    // being added or the text refused.
    Edit([](SettingsDialog& d) {
        Box(d, 2)->setText("The database could not be made");
        QTest::mouseClick(d.findChild<QWidget*>("OK"), Qt::LeftButton);
    });
    EXPECT_EQ(holder_.Values().databaseErrorText, "The database could not be made");
    EXPECT_TRUE(Ini().contains("Database=The database could not be made"));
}

TEST_F(SettingsDialogTest, UnwritableSettingsKeepTheNewValuesForThisRunOnly) {
    // A configuration folder below a plain file can be neither created nor written, even
    // by root.
    QFile blocker(config_.Path() + "/not-a-folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path leads through the plain file as if it were a folder, so creating it fails whatever
    // the permissions are.
    const QByteArray unwritable = (config_.Path() + "/not-a-folder/config").toLocal8Bit();
    setenv("CASTOREL_CONFIG_DIR", unwritable.constData(), 1);
    Edit([](SettingsDialog& d) {
        Box(d, 0)->setText("Table %n is broken");
        QTest::keyClick(Box(d, 0), Qt::Key_Return);
    });
    // The accepted values live in the holder, so a failed write does not lose them while it
    // exists.
    EXPECT_EQ(holder_.Values().tableErrorText, "Table %n is broken");
    // The next start reads what the file holds: nothing, so the defaults.
    QWidget nextOwner;
    // A second holder with its own owner plays the next start of the program, as it shares no
    // values with the first.
    shell::SettingsWindow nextRun{&nextOwner};
    EXPECT_EQ(nextRun.Values().tableErrorText, "Could not create table '%n'");
    // Points back to the fixture's folder, as ConfigDir had set it.
    setenv("CASTOREL_CONFIG_DIR", config_.Path().toLocal8Bit().constData(), 1);
}

TEST_F(SettingsDialogTest, AccessKeysAndFocusOrder) {
    SettingsDialog* dialog = holder_.Get();
    dialog->show();
    dialog->activateWindow();
    // Shown without Edit(), so the test keeps control; the window must be active before focus can
    // be checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Box(*dialog, 0));
    QTest::keyClick(dialog, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), Box(*dialog, 1));
    // Starts from Cancel to check one step of the Tab order: the third text box, ErrMsg_2, comes
    // right after it.
    dialog->findChild<QWidget*>("Cancel")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Box(*dialog, 2));
    dialog->hide();
}

} // namespace
