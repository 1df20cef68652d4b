// The main window: start-up and shut-down, the layout on resize, the menu commands, and
// the rendering of the schema browser session (the Tables, Fields and Indexes lists), to
// which it forwards the clicks in those lists.
#pragma once

#include "browser/browser.h"
#include "help/help_form.h"
#include "shell/command_line.h"
#include "shell/prompts.h"
#include "shell/settings_dialog.h"
#include "shell/three_d_controls.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class ORVEX;
}

namespace shell {

inline constexpr const char* kMainCaption = "Castorel Wizard 1.1 (16-bit)";
inline constexpr const char* kOpenFilter =
    "Access databases (*.mdb;*.accdb)|*.mdb;*.accdb|All files|*.*";
inline constexpr long kOpenFlags = 0x5005;
inline constexpr const char* kOpenFailedTitle = "Couldn't open database";

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Opens a file, with the database password when the user gave one.
    using DatabaseOpener = browser::DatabaseOpener;
    using PlainDatabaseOpener =
        std::function<std::unique_ptr<jet::Database>(const std::string& path)>;

    MainWindow(Prompts& prompts, ThreeDPlatform& threeD, DatabaseOpener opener);
    // For openers that know no passwords: a database with one cannot be opened.
    MainWindow(Prompts& prompts, ThreeDPlatform& threeD, PlainDatabaseOpener opener);
    ~MainWindow() override;

    // The start-up sequence; shows the window.
    void Form_Load(const CommandLine& commandLine);
    void SetMainCaption();

    // An empty name asks with the file-open dialog.
    void OpenDatabaseFile(const std::string& fileName);
    void CloseDatabase();
    bool DatabaseOpen() const { return browser_.IsOpen(); }
    jet::Database* CurrentDatabase() const { return browser_.Database(); }

    // The session the window shows, and what the generators read from it.
    const browser::Browser& Session() const { return browser_; }
    const browser::TableList& TableList() const { return browser_.Tables(); }
    const browser::Selection& Selection() const { return browser_.Choices(); }

    const ThreeDControls& ThreeD() const { return threeD_; }
    SettingsWindow& SettingsHolder() { return settings_; }
    help::HelpForm* Tutorial() const { return tutorial_.data(); }

signals:
    // The window has unloaded: the program ends.
    void Unloaded();

public slots:
    void mFile_Click();
    void mFileOpen_Click();
    void mFileClose_Click();
    void mFileSettings_Click();
    void mFileCreate_Click();
    void mGenerateSQL_Click(int index);
    void mFileExit_Click();
    void mHelpTutorial_Click();
    void mHelpAbout_Click();
    void Tables_Click();
    void Fields_Click();
    void Indexes_Click();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Resize();
    void Form_Unload();
    // The Tables list from the session: its items, their flags and the current item.
    void FillTableList();
    // The right half from the session's current item: a table's fields and indexes, or a
    // stored query's SQL text.
    void ShowCurrentItem();
    void ClearLists();
    void ShowTutorial();
    // The items that need an open database follow its state.
    void UpdateFileMenu();

    std::unique_ptr<Ui::ORVEX> ui_;
    Prompts& prompts_;
    ThreeDControls threeD_;
    browser::Browser browser_;
    SettingsWindow settings_;
    QPointer<help::HelpForm> tutorial_;
    bool unloaded_ = false;
};

} // namespace shell
