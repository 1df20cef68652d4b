// Time from OpenDatabaseFile to filled lists, and of one Tables_Click, on the fixture
// writer's 1,000-table database. Runs under the offscreen platform unless told otherwise.
#include "../shell/qt_test_support.h"
#include "database_writer.h"
#include "generator.h"
#include "jet/host/open_database.h"
#include "settings/profile_settings.h"
#include "shell/main_window.h"
#include "shell/scripted_prompts.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

struct Setup {
    Setup() {
        setenv("CASTOREL_CONFIG_DIR", config.path().toLocal8Bit().constData(), 1);
        settings::WriteSetting("Tutorial", "Show", false);
        path = files.filePath("thousand.mdb").toStdString();
        jetwrite::WriteDatabaseFile(jetwrite::GenerateDescription({}), path);
        window = std::make_unique<shell::MainWindow>(prompts, plain, [](const std::string& p) {
            // As the desktop program opens files: through the engine host.
            jet::OpenOptions options;
            options.isolated = true;
            return jet::OpenDatabase(p, options);
        });
        window->Form_Load({});
    }
    QTemporaryDir config, files;
    std::string path;
    shell::ScriptedPrompts prompts;
    shell::PlainLookPlatform plain;
    std::unique_ptr<shell::MainWindow> window;
};

Setup& Shared() {
    static Setup* setup = new Setup;
    return *setup;
}

void BM_OpenToFilledLists(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        s.window->CloseDatabase();
        s.window->OpenDatabaseFile(s.path);
    }
    auto* tables = s.window->findChild<QListWidget*>("Tables");
    if (tables->count() != 1000 || !s.prompts.messages.empty())
        state.SkipWithError("the database did not open with 1,000 tables");
}
BENCHMARK(BM_OpenToFilledLists)->Unit(benchmark::kMillisecond);

void BM_TablesClick(benchmark::State& state) {
    Setup& s = Shared();
    if (!s.window->DatabaseOpen())
        s.window->OpenDatabaseFile(s.path);
    auto* tables = s.window->findChild<QListWidget*>("Tables");
    tables->scrollToItem(tables->item(500));
    const QPoint at = tables->visualItemRect(tables->item(500)).center();
    for (auto _ : state)
        QTest::mouseClick(tables->viewport(), Qt::LeftButton, {}, at);
    if (s.window->findChild<QListWidget*>("Fields")->count() != 60)
        state.SkipWithError("the click did not show the table's 60 fields");
}
BENCHMARK(BM_TablesClick)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing_support::App();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
