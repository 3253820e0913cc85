// Unit-test support: ScratchDir, one test's own temporary directory (the harness's TempDir),
// and for code that works in the current directory that directory (or one inside it) made
// current while the test runs. When the fixture goes, the former directory is current again
// and the scratch directory is removed with everything in it, read-only parts too.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "tests/harness/temp_dir.h"

class ScratchDir {
public:
    // Makes the directory, named name-XXXXXX; in SetUp as
    // ASSERT_NO_FATAL_FAILURE(scratch.make("name")).
    void make(std::string_view name) {
        dir_.emplace(name);
        ASSERT_TRUE(dir_->ok()) << "no temporary directory " << name;
    }
    // Makes path (the scratch directory or one inside it) current until the fixture goes.
    void enter(const std::string& path) {
        cwd_.emplace(path);
        ASSERT_TRUE(cwd_->ok()) << "cannot enter " << path;
    }
    void make_and_enter(std::string_view name) {
        ASSERT_NO_FATAL_FAILURE(make(name));
        ASSERT_NO_FATAL_FAILURE(enter(path()));
    }
    const std::string& path() const { return dir_->path(); }

private:
    // Declared in this order so that the current directory is left before it is removed.
    std::optional<harness::TempDir> dir_;
    std::optional<harness::CurrentDir> cwd_;
};
