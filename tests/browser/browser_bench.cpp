// The window's times on the fixture writer's databases (60 fields and 5 indexes a table, a
// stored query for every tenth table), opened through the engine host as the program does:
//   BM_OpenToFilledLists/N  OpenDatabaseFile until the Tables list and the current item's
//                           Fields and Indexes are filled (the peak_MB counter is the
//                           process's peak resident size so far);
//   BM_TablesClick/N        one click on a Tables item, each time a different table;
//   BM_ScatteredTablesClick/N  one click with every other item deselected (the most ranges
//                           the list's selection can have; the flags are set on the widget
//                           only, so this runs last).
// The sizes are CASTOREL_BENCH_TABLES, a comma-separated list of table counts (default
// "1000,5000"). The databases are written by jetwrite into CASTOREL_BENCH_DIR, where a file
// already there is reused, or else into a temporary folder. CASTOREL_BENCH_IN_PROCESS=1 reads
// the files without the engine host. Runs under the offscreen platform unless QT_QPA_PLATFORM
// says otherwise.
#include "../shell/qt_test_support.h"
#include "jet/host/open_database.h"
#include "settings/profile_settings.h"
#include "shell/main_window.h"
#include "shell/scripted_prompts.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

namespace {

std::vector<int> TableCounts() {
    const QByteArray text = qgetenv("CASTOREL_BENCH_TABLES");
    std::vector<int> counts;
    std::istringstream in(text.isEmpty() ? std::string("1000,5000") : text.toStdString());
    for (std::string item; std::getline(in, item, ',');)
        if (const int n = std::atoi(item.c_str()); n > 0)
            counts.push_back(n);
    return counts;
}

// The folder the databases are kept in.
QString DatabaseFolder() {
    static QTemporaryDir temporary;
    const QString given = qEnvironmentVariable("CASTOREL_BENCH_DIR");
    if (given.isEmpty())
        return temporary.path();
    QDir().mkpath(given);
    return given;
}

// tables-N.mdb in the folder, written by jetwrite unless it is there already. jetwrite runs
// as its own process, so that the writer's memory does not count in this one's peak.
QString Database(int tables) {
    const QString path = DatabaseFolder() + QString("/tables-%1.mdb").arg(tables);
    if (QFileInfo::exists(path))
        return path;
    const QString partial = path + ".partial";
    const int status = QProcess::execute(JETWRITE, {"--generate-tables", QString::number(tables),
                                                    "--fields", "60", "--indexes", "5", "--queries",
                                                    QString::number(tables / 10), partial});
    if (status != 0 || !QFile::rename(partial, path)) {
        std::fprintf(stderr, "browser_bench: jetwrite could not write '%s'.\n",
                     path.toLocal8Bit().constData());
        std::exit(1);
    }
    return path;
}

struct Setup {
    explicit Setup(int tables) : tables(tables), path(Database(tables).toStdString()) {
        window = std::make_unique<shell::MainWindow>(prompts, plain, [](const std::string& p) {
            // As the desktop program opens files: through the engine host (unless told to
            // read in this process, which leaves the window's own share).
            jet::OpenOptions options;
            options.isolated = qEnvironmentVariableIsEmpty("CASTOREL_BENCH_IN_PROCESS");
            return jet::OpenDatabase(p, options);
        });
        window->Form_Load({});
    }
    QListWidget* List(const char* name) const { return window->findChild<QListWidget*>(name); }

    int tables;
    std::string path;
    shell::ScriptedPrompts prompts;
    shell::PlainLookPlatform plain;
    std::unique_ptr<shell::MainWindow> window;
};

Setup& Shared(int tables) {
    static std::map<int, Setup*> setups;
    Setup*& setup = setups[tables];
    if (setup == nullptr)
        setup = new Setup(tables);
    return *setup;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_OpenToFilledLists(benchmark::State& state) {
    Setup& s = Shared(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        s.window->CloseDatabase();
        s.window->OpenDatabaseFile(s.path);
    }
    const int listed = s.tables + s.tables / 10;
    if (s.List("Tables")->count() != listed || s.List("Fields")->count() != 60 ||
        !s.prompts.messages.empty())
        state.SkipWithError("the database did not open with all its tables and the last one's "
                            "fields");
    state.counters["peak_MB"] = PeakMegabytes();
}

// Clicks tables spread over the whole list, a different one each time; scrolling to the item
// is not timed.
void BM_TablesClick(benchmark::State& state) {
    Setup& s = Shared(static_cast<int>(state.range(0)));
    if (!s.window->DatabaseOpen())
        s.window->OpenDatabaseFile(s.path);
    QListWidget* tables = s.List("Tables");
    const int queries = s.tables / 10;
    int step = 0;
    bool allFields = true;
    for (auto _ : state) {
        state.PauseTiming();
        // Queries sort before the tables ("Query...", "Table..."): pick among the tables.
        const int row = queries + static_cast<int>((step++ * 7919LL) % s.tables);
        tables->scrollToItem(tables->item(row));
        const QPoint at = tables->visualItemRect(tables->item(row)).center();
        state.ResumeTiming();
        QTest::mouseClick(tables->viewport(), Qt::LeftButton, {}, at);
        allFields = allFields && s.List("Fields")->count() == 60;
    }
    if (!allFields)
        state.SkipWithError("a click did not show the table's 60 fields");
}

void BM_ScatteredTablesClick(benchmark::State& state) {
    Setup& s = Shared(static_cast<int>(state.range(0)));
    if (!s.window->DatabaseOpen())
        s.window->OpenDatabaseFile(s.path);
    QListWidget* tables = s.List("Tables");
    QItemSelection selection;
    for (int r = 0; r < tables->count(); r += 2)
        selection.select(tables->model()->index(r, 0), tables->model()->index(r, 0));
    tables->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    const int row = tables->count() / 2;
    tables->scrollToItem(tables->item(row));
    const QPoint at = tables->visualItemRect(tables->item(row)).center();
    for (auto _ : state)
        QTest::mouseClick(tables->viewport(), Qt::LeftButton, {}, at);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing_support::App();
    testing_support::ConfigDir config;
    settings::WriteSetting("Tutorial", "Show", false);
    for (const int n : TableCounts())
        benchmark::RegisterBenchmark("BM_OpenToFilledLists", BM_OpenToFilledLists)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond);
    for (const int n : TableCounts())
        benchmark::RegisterBenchmark("BM_TablesClick", BM_TablesClick)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond);
    for (const int n : TableCounts())
        benchmark::RegisterBenchmark("BM_ScatteredTablesClick", BM_ScatteredTablesClick)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
