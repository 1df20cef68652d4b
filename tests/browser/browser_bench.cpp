// Time from OpenDatabaseFile to filled lists on the fixture writer's databases of 1,000 and
// 5,000 tables, and of one Tables_Click on the 1,000-table one. Runs under the offscreen platform unless told otherwise.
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

#include <map>

namespace {

struct Setup {
    explicit Setup(int tables) : tables(tables) {
        setenv("CASTOREL_CONFIG_DIR", config.path().toLocal8Bit().constData(), 1);
        settings::WriteSetting("Tutorial", "Show", false);
        path = files.filePath(QString("tables-%1.mdb").arg(tables)).toStdString();
        jetwrite::GeneratorOptions options;
        options.tables = static_cast<std::size_t>(tables);
        jetwrite::WriteDatabaseFile(jetwrite::GenerateDescription(options), path);
        window = std::make_unique<shell::MainWindow>(prompts, plain, [](const std::string& p) {
            // As the desktop program opens files: through the engine host.
            jet::OpenOptions options;
            options.isolated = true;
            return jet::OpenDatabase(p, options);
        });
        window->Form_Load({});
    }
    int tables;
    QTemporaryDir config, files;
    std::string path;
    shell::ScriptedPrompts prompts;
    shell::PlainLookPlatform plain;
    std::unique_ptr<shell::MainWindow> window;
};

Setup& Shared(int tables = 1000) {
    static std::map<int, Setup*> setups;
    Setup*& setup = setups[tables];
    if (setup == nullptr)
        setup = new Setup(tables);
    return *setup;
}

void BM_OpenToFilledLists(benchmark::State& state) {
    Setup& s = Shared(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.window->CloseDatabase();
        s.window->OpenDatabaseFile(s.path);
    }
    auto* tables = s.window->findChild<QListWidget*>("Tables");
    if (tables->count() != s.tables || !s.prompts.messages.empty())
        state.SkipWithError("the database did not open with all its tables");
}
BENCHMARK(BM_OpenToFilledLists)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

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
