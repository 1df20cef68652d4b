// Damaged copies of real databases, made with a fixed seed: every command finishes within
// its bound with a clear outcome, whatever the bytes hold.
#include "database_writer.h"
#include "testing/mutate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so missing error
// output counts as no message in the checks below.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What one run left behind: its exit code, or 128 plus the signal number, its two output streams,
// and the wall-clock time it took.
struct Outcome {
    int code;
    std::string out;
    std::string err;
    double seconds;
};

Outcome RunCommand(const std::string& command, const fs::path& file, const fs::path& dir) {
    fs::path out = dir / "out.txt", err = dir / "err.txt";
    // The tool gets its own limit of 5 seconds, and the outer kill at 60 turns a hang into a
    // failed check instead of a stuck test. Input comes from /dev/null, so a command that tries to
    // read sees the end of input at once.
    std::string line = "timeout -s KILL 60 '" + std::string(CASTOREL_CLI) + "' " + command + " '" +
                       file.string() + "' --timeout 5 >'" + out.string() + "' 2>'" + err.string() +
                       "' </dev/null";
    auto start = std::chrono::steady_clock::now();
    int status = std::system(line.c_str());
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A run killed by signal 9 comes out as 137, whether the shell reports it as an exit status or
    // was itself replaced by the killed command. No accepted code is that high.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, Slurp(out), Slurp(err), seconds};
}

TEST(DamagedFiles, EveryCommandEndsWithinItsBoundAndSaysWhatFailed) {
    // The process id keeps test runs going on at the same time out of each other's files.
    fs::path dir = fs::temp_directory_path() / ("castorel-damaged-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<fs::path> seeds;
    // This seed is built on the spot, so there is something to damage even where the corpus is
    // absent.
    jetwrite::WriteDatabaseFileFromDescription(
        fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures/shop.json", dir / "shop.mdb");
    seeds.push_back(dir / "shop.mdb");
    fs::path corpus = CASTOREL_CORPUS_DIR;
    for (const char* file :
         {"npm-mdb/fruit.mdb", "mdbtestdata/nwind.mdb", "jackcess/V1997/queryTestV1997.mdb",
          "jackcess/V2003/queryTestV2003.mdb", "jackcess/V2000/testIndexPropertiesV2000.mdb",
          "jackcess/V2010/indexTestV2010.accdb"})
        if (fs::is_regular_file(corpus / file))
            seeds.push_back(corpus / file);

    // With the built seed alone there are 300 mutants. With all seven seeds there are 350, and so
    // 1050 commands.
    const int perSeed = seeds.size() == 1 ? 300 : 50;
    // One generator runs on through all seeds, so the bytes of a mutant depend also on which
    // corpus files are present and on their order.
    std::mt19937 random(20261222);
    int files = 0, failures = 0;
    for (const fs::path& seed : seeds) {
        const std::string original = Slurp(seed);
        for (int n = 0; n < perSeed; ++n) {
            fs::path mutant = dir / ("mutant-" + std::to_string(files++) + ".mdb");
            // The unnamed stream is closed at the end of this statement, so the whole mutant is
            // written before a command opens it.
            std::ofstream(mutant, std::ios::binary) << testing_support::Mutate(original, random);
            for (const char* command : {"schema", "vb", "sql"}) {
                Outcome outcome = RunCommand(command, mutant, dir);
                SCOPED_TRACE(std::string(command) + " " + mutant.string() + " from " +
                             seed.string());
                EXPECT_TRUE(outcome.code == 0 || outcome.code == 1 || outcome.code == 3)
                    << "exit " << outcome.code << ": " << outcome.err;
                // Well above the tool's own 5 seconds, to allow for a slow machine, and below the
                // kill at 60, so a killed run fails here too.
                EXPECT_LT(outcome.seconds, 30.0);
                if (outcome.code != 0) {
                    ++failures;
                    // The schema dump names an unreadable object's failure in its output;
                    // the generators say it on standard error.
                    bool said = outcome.code == 1 && std::string(command) == "schema"
                                    ? outcome.out.find("\"error\": ") != std::string::npos
                                    : !outcome.err.empty();
                    EXPECT_TRUE(said) << "a failure says what failed; exit " << outcome.code
                                      << ", output " << outcome.out.size() << " bytes";
                }
            }
            // HasFailure looks at the whole test so far, so after the first failure the later
            // mutants are kept as well.
            if (!HasFailure())
                fs::remove(mutant); // kept when it shows a fault
        }
    }
    RecordProperty("damaged_files", files);
    RecordProperty("failed_commands", failures);
    std::printf("%d damaged files, %d commands reported a failure\n", files, failures);
    if (!HasFailure())
        fs::remove_all(dir);
}

} // namespace
