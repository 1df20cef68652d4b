// Helpers shared by the jetwrite tests: the fixture descriptions, scratch folders and
// running the mdbtools programs.
#pragma once

#include "testing/temp_dir.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace jetwrite::testing {

// Every description under tests/fixtures, sorted by file name.
std::vector<std::filesystem::path> FixtureFiles();
nlohmann::json ReadJson(const std::filesystem::path& file);

// A fresh folder that is removed with the object.
class ScratchDir : public testing_support::TempDir {
public:
    ScratchDir() : TempDir("jetwrite-test") {}
};

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments (no shell interpretation of them).
CommandResult Run(const std::vector<std::string>& argv);
// True when the program is on PATH.
bool HaveProgram(const std::string& name);
std::vector<std::string> Lines(const std::string& text);

} // namespace jetwrite::testing
