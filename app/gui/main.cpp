// castorel-wizard: the desktop program.
#include "castorel_version.h"
#include "jet/host/open_database.h"
#include "shell/command_line.h"
#include "shell/form_look.h"
#include "shell/main_window.h"
#include "shell/qt_prompts.h"
#include "shell/three_d_controls.h"
#include "sqlgen/sql_definition.h"
#include "vbgen/module_writer.h"

#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

// Answers help and version requests on standard output, and otherwise runs the desktop window
// until it reports that it has unloaded. Both answers return before QApplication is built, so they
// need no display. The window is handed a function that turns a path and an optional password into
// an isolated open.
int main(int argc, char* argv[]) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const shell::CommandLine commandLine = shell::ParseCommandLine(arguments);
    if (commandLine.help) {
        std::cout << shell::UsageText("castorel-wizard");
        return 0;
    }
    if (commandLine.version) {
        std::cout << "castorel-wizard " << kVersion << '\n';
        return 0;
    }

    sqlgen::RegisterTableRenderers();
    vbgen::RegisterTableRenderers();
    QApplication app(argc, argv);
    // Lets the desktop match the window to its installed desktop entry.
    QGuiApplication::setDesktopFileName("org.castorel.Wizard");
    QApplication::setApplicationName("castorel-wizard");
    QApplication::setApplicationVersion(kVersion);
    QApplication::setQuitOnLastWindowClosed(false);
    shell::InstallFontSubstitutes();

    // Declared ahead of the window that is handed them, so they are destroyed after it.
    shell::QtPrompts prompts;
    shell::PlainLookPlatform threeD;
    // The file is read by the engine host, so a damaged database cannot take the window down.
    shell::MainWindow window(
        prompts, threeD, [](const std::string& path, const std::optional<std::string>& password) {
            jet::OpenOptions options;
            options.isolated = true;
            options.password = password;
            return jet::OpenDatabase(path, options);
        });
    // Queued, so an Unloaded emitted inside Form_Load takes effect once exec runs; a direct quit
    // before exec would be lost.
    QObject::connect(&window, &shell::MainWindow::Unloaded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    window.Form_Load(commandLine);
    return app.exec();
}
