// A fresh configuration directory for one test: CASTOREL_CONFIG_DIR points at a new temporary
// folder for the test's lifetime, and both are restored and removed afterwards.
#pragma once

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
        std::string pattern = (std::filesystem::temp_directory_path() / "config-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        setenv("CASTOREL_CONFIG_DIR", dir_.c_str(), 1);
    }

    void TearDown() override {
        if (saved_) {
            setenv("CASTOREL_CONFIG_DIR", saved_->c_str(), 1);
        } else {
            unsetenv("CASTOREL_CONFIG_DIR");
        }
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir_, ignored);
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
    std::optional<std::string> saved_;
};

} // namespace testing_support
