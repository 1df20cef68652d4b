// castorel-wizard: the desktop program.
#include "jet/database.h"
#include "shell/command_line.h"
#include "shell/form_look.h"
#include "shell/main_window.h"
#include "shell/qt_prompts.h"
#include "shell/three_d_controls.h"

#include <QApplication>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const shell::CommandLine commandLine = shell::ParseCommandLine(arguments);
    if (commandLine.help) {
        std::cout << shell::UsageText("castorel-wizard");
        return 0;
    }
    if (commandLine.version) {
        std::cout << "castorel-wizard 1.1.03\n";
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("castorel-wizard");
    QApplication::setApplicationVersion("1.1.03");
    QApplication::setQuitOnLastWindowClosed(false);
    shell::InstallFontSubstitutes();

    shell::QtPrompts prompts;
    shell::PlainLookPlatform threeD;
    shell::MainWindow window(prompts, threeD, &jet::OpenDatabase);
    QObject::connect(&window, &shell::MainWindow::Unloaded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    window.Form_Load(commandLine);
    return app.exec();
}
