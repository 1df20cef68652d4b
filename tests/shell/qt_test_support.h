// Shared set-up of the widget tests: one QApplication for the test program, and a fresh
// configuration directory (for ORVEX.INI) per test.
#pragma once

#include "testing/temp_dir.h"

#include <QApplication>
#include <QString>

#include <cstdlib>
#include <memory>

namespace testing_support {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "castorel-tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: widgets of a failed test may still exist at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Points CASTOREL_CONFIG_DIR at a new empty folder for the object's lifetime.
class ConfigDir {
public:
    ConfigDir() { setenv("CASTOREL_CONFIG_DIR", dir_.path().c_str(), 1); }
    ~ConfigDir() { unsetenv("CASTOREL_CONFIG_DIR"); }
    QString Path() const { return QString::fromStdString(dir_.path().string()); }
    QString Ini() const { return QString::fromStdString((dir_ / "ORVEX.INI").string()); }

private:
    TempDir dir_{"castorel-config"};
};

} // namespace testing_support
