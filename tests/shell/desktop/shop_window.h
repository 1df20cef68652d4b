// The main window over the bundled sample database (written by jetwrite), started as the
// program starts it, for the tests under the window manager. Other names open the small
// shop schema in memory.
#pragma once

#include "../memory_schema.h"
#include "../qt_test_support.h"
#include "database_writer.h"
#include "jet/host/open_database.h"
#include "settings/profile_settings.h"
#include "shell/main_window.h"
#include "shell/scripted_prompts.h"
#include "x_session.h"

#include <memory>
#include <string>
#include <vector>

namespace desktop {

class ShopWindow {
public:
    // With `prompts` null the window answers from a script (no dialogs of its own).
    explicit ShopWindow(bool tutorial = false, shell::Prompts* prompts = nullptr) {
        settings::WriteSetting("Tutorial", "Show", tutorial);
        sample = config.Path().toStdString() + "/shop.mdb";
        jetwrite::WriteDatabaseFileFromDescription(CASTOREL_SOURCE_DIR "/tests/fixtures/shop.json",
                                                   sample);
        window = std::make_unique<shell::MainWindow>(
            prompts ? *prompts : scripted, plain,
            [this](const std::string& path) -> std::unique_ptr<jet::Database> {
                opened.push_back(path);
                if (path == sample)
                    return jet::OpenDatabase(path);
                return testing_support::Shop(path);
            });
    }

    // Starts it (opening the sample) and waits until the window manager shows it active.
    bool Start() {
        window->Form_Load({.fileToOpen = sample});
        return window->DatabaseOpen() && WaitForFrame(window.get()) && WaitForActive(window.get());
    }

    testing_support::ConfigDir config;
    shell::ScriptedPrompts scripted;
    shell::PlainLookPlatform plain;
    std::string sample;
    std::vector<std::string> opened;
    std::unique_ptr<shell::MainWindow> window;
};

} // namespace desktop
