// Driving the main window's lists with real clicks and key presses, over databases that
// jetwrite writes into a temporary folder.
#pragma once

#include "../shell/qt_test_support.h"
#include "database_writer.h"
#include "jet/host/open_database.h"
#include "settings/profile_settings.h"
#include "shell/main_window.h"
#include "shell/scripted_prompts.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace testing_support {

// Builds small databases and works the main window over them. TableJson and QueryJson describe
// objects as JSON, Write has jetwrite turn a whole description into a file and returns its path,
// and that path is then opened in the window. BrowserFixture finds widgets by their Qt object
// names, sends them mouse and key events, and reads the lists back with Texts and Flags. TableJson
// names an index after its field: "Id" gives the index "ById" over "+Id".
inline nlohmann::json TableJson(const std::string& name, const std::vector<std::string>& fields,
                                const std::vector<std::string>& indexedFields = {}) {
    nlohmann::json table = {
        {"name", name}, {"fields", nlohmann::json::array()}, {"indexes", nlohmann::json::array()}};
    for (const std::string& f : fields)
        table["fields"].push_back({{"name", f}, {"type", 4}});
    for (const std::string& f : indexedFields)
        table["indexes"].push_back({{"name", "By" + f}, {"fields", "+" + f}});
    return table;
}

// A stored query "SELECT <table>.<field> FROM <table>;".
inline nlohmann::json QueryJson(const std::string& name, const std::string& table,
                                const std::string& field) {
    // For table "Orders" and field "Id", one row carries the name "Orders" and another the
    // expression "Orders.Id".
    return {{"name", name},
            {"rows",
             {{{"attribute", 0}, {"flag", 0}},
              {{"attribute", 1}, {"flag", 1}},
              {{"attribute", 3}, {"flag", 0}},
              {{"attribute", 5}, {"name1", table}, {"order", 1}},
              {{"attribute", 6}, {"flag", 0}, {"expression", table + "." + field}, {"order", 1}},
              {{"attribute", 255}}}}};
}

// A plain class, not a gtest fixture: a test creates it as a local, and a derived class may
// replace window with one that has another opener.
class BrowserFixture {
public:
    BrowserFixture() {
        App();
        settings::WriteSetting("Tutorial", "Show", false);
        window = std::make_unique<shell::MainWindow>(
            prompts, plain, [](const std::string& path) { return jet::OpenDatabase(path); });
        window->Form_Load({});
        window->activateWindow();
        // The ASSERT macros return from the function, which a constructor does not allow, so the
        // failure is recorded and construction goes on.
        if (!QTest::qWaitForWindowActive(window.get()))
            ADD_FAILURE() << "the main window did not become active";
    }

    // Writes the description as <name> in the temporary folder; returns its path.
    std::string Write(const std::string& name, nlohmann::json description) {
        const std::string path = files.filePath(QString::fromStdString(name)).toStdString();
        // Replaces any name the description already had; it was passed by value, so the caller's
        // copy is untouched.
        description["name"] = name;
        jetwrite::WriteDatabaseFile(description, path);
        return path;
    }

    QListWidget* List(const char* name) const { return window->findChild<QListWidget*>(name); }
    QLabel* Label(const char* name) const { return window->findChild<QLabel*>(name); }
    QWidget* Widget(const char* name) const { return window->findChild<QWidget*>(name); }

    // File > Open Database... by its shortcut, answering the dialog with path.
    void OpenByMenu(const std::string& path) {
        // An empty path queues no answer for the dialog.
        if (!path.empty())
            prompts.AnswerOpen(path);
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    }

    void Click(const char* list, int row) {
        QListWidget* l = List(list);
        // The rectangle below is in viewport coordinates, so a row that is scrolled out of sight
        // could not be hit.
        l->scrollToItem(l->item(row));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                          l->visualItemRect(l->item(row)).center());
    }

    static std::vector<bool> Flags(const QListWidget* list) {
        std::vector<bool> flags;
        for (int i = 0; i < list->count(); ++i)
            flags.push_back(list->item(i)->isSelected());
        return flags;
    }
    std::vector<bool> Flags(const char* list) const { return Flags(List(list)); }

    static QStringList Texts(const QListWidget* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    // The Enabled state of the two items after the File menu has opened.
    std::pair<bool, bool> FileMenuState() {
        auto* menu = window->findChild<QMenu*>("mFile");
        // popup() returns at once, unlike exec(), so the states can be read while the menu is open
        // and after its opening has been handled.
        menu->popup(window->mapToGlobal(QPoint(0, 0)));
        const std::pair<bool, bool> state{window->findChild<QAction*>("mFileClose")->isEnabled(),
                                          window->findChild<QAction*>("mFileCreate")->isEnabled()};
        menu->hide();
        return state;
    }

    ConfigDir config;
    // Deleted with its contents on destruction. window is declared later and goes first, so the
    // folder outlasts the window that had its files open.
    QTemporaryDir files;
    shell::ScriptedPrompts prompts;
    shell::PlainLookPlatform plain;
    std::unique_ptr<shell::MainWindow> window;
};

} // namespace testing_support
