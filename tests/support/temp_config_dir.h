// A fresh configuration directory for one test: CASTOREL_CONFIG_DIR points at a new temporary
// folder for the test's lifetime, and both are restored and removed afterwards.
#pragma once

#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace testing_support {

class TempConfigDir : public testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("CASTOREL_CONFIG_DIR")) {
            saved_ = old;
        }
        folder_.emplace("config");
        dir_ = folder_->path();
        setenv("CASTOREL_CONFIG_DIR", dir_.c_str(), 1);
    }

    void TearDown() override {
        if (saved_) {
            setenv("CASTOREL_CONFIG_DIR", saved_->c_str(), 1);
        } else {
            unsetenv("CASTOREL_CONFIG_DIR");
        }
        folder_.reset();
    }

    std::filesystem::path File(const std::string& name) const { return dir_ / name; }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void WriteFile(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path dir_;

private:
    std::optional<TempDir> folder_;
    std::optional<std::string> saved_;
};

} // namespace testing_support
