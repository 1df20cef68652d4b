/*
 * Lists and parses the JSON fixtures, and runs external programs with both output streams
 * captured. Run redirects the child's stdout and stderr into files of a scratch folder, waits for
 * it to end and then reads them back, so large output cannot block a pipe. HaveProgram builds on
 * Run by asking the shell.
 */
#include "fixture_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace jetwrite::testing {

namespace fs = std::filesystem;

std::vector<fs::path> FixtureFiles() {
    std::vector<fs::path> files;
    for (const auto& entry :
         fs::directory_iterator(fs::path(CASTOREL_SOURCE_DIR) / "tests/fixtures"))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps the order of the tests stable.
    std::sort(files.begin(), files.end());
    return files;
}

nlohmann::json ReadJson(const fs::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in);
}

namespace {

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

CommandResult Run(const std::vector<std::string>& argv) {
    ScratchDir scratch;
    fs::path out = scratch.path() / "out";
    fs::path err = scratch.path() / "err";
    pid_t pid = ::fork();
    if (pid == 0) {
        // Runs in the child, so the parent's streams stay as they are. A failed redirection or
        // exec ends as exit code 127.
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            ::_exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    CommandResult result;
    // A child ended by a signal has no exit code and is reported as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Slurp(out);
    result.err = Slurp(err);
    return result;
}

bool HaveProgram(const std::string& name) {
    return Run({"sh", "-c", "command -v " + name}).exitCode == 0;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace jetwrite::testing
