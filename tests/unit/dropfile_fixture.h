// For the drop-file and path tests: od_control cleared before each test and restored after,
// the BBS directory variables set aside, and a scratch directory whose "cwd" is the current one.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "door/doorkit.h"
#include "tests/support/scratch_dir.h"

namespace fs = std::filesystem;

class DropFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = od_control;
        od_control = od_control_t{};
        od_control.od_node = 1;
        for (std::size_t i = 0; i < kEnv.size(); ++i) {
            const char* v = std::getenv(kEnv[i]);
            env_[i] = v ? std::optional<std::string>(v) : std::nullopt;
            unsetenv(kEnv[i]);
        }
        // Short: info_path holds 59 characters.
        ASSERT_NO_FATAL_FAILURE(scratch_dir_.make("qwdrop"));
        scratch = scratch_dir_.path();
        fs::create_directory(scratch / "cwd");
        ASSERT_NO_FATAL_FAILURE(scratch_dir_.enter(scratch / "cwd"));
    }
    void TearDown() override {
        for (std::size_t i = 0; i < kEnv.size(); ++i) {
            if (env_[i])
                setenv(kEnv[i], env_[i]->c_str(), 1);
            else
                unsetenv(kEnv[i]);
        }
        od_control = saved_;
    }

public:
    static std::string sample(const std::string& rel) { return std::string(TEST_DATA_DIR) + "/dropfiles/" + rel; }
    static std::string read_file(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_file(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Lines joined with the given line end after each one.
    static std::string lines(std::initializer_list<const char*> ls, const char* end = "\r\n") {
        std::string s;
        for (const char* l : ls) s += std::string(l) + end;
        return s;
    }
    // Sets a file's modification time to now + seconds.
    static void age(const fs::path& p, int seconds) {
        fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
    }
    static void set_info_path(const std::string& p) {
        EXPECT_LT(p.size(), sizeof od_control.info_path) << p;
        std::snprintf(od_control.info_path, sizeof od_control.info_path, "%s", p.c_str());
    }

protected:
    fs::path scratch;

private:
    static constexpr std::array<const char*, 4> kEnv = {"RA", "QUICK", "PCB", "BBS"};
    od_control_t saved_{};
    ScratchDir scratch_dir_;
    std::array<std::optional<std::string>, 4> env_;
};
