// Store tests: a door session in a fresh temporary directory (the wall lives in the current
// directory), the wall's globals saved and restored, and helpers to write and read walls.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "kit/clock.h"
#include "kit/kernel.h"
#include "tests/support/door_test.h"
#include "tests/support/scratch_dir.h"
#include "wall/quipwall.h"

namespace store_test {

struct ClockBase {
    std::uint64_t ms = 0;
    std::chrono::steady_clock::time_point at{};
};
inline ClockBase& real_clock_base() {
    static ClockBase base;
    return base;
}
inline std::uint64_t real_mono_ms() {
    const auto& b = real_clock_base();
    return b.ms + static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - b.at)
                                                 .count());
}
inline std::uint64_t real_day_ms() { return 12 * 3600 * 1000ull + real_mono_ms(); }

inline std::string slot_from(const fileStruct& rec, int slot) {
    return std::string(rec.from[slot], strnlen(rec.from[slot], FROM_SIZE));
}

// Slot k of a seeded wall holds the message "k": sender "k", lines "first k" and "second k".
inline void put_message(fileStruct& rec, int slot, const std::string& tag, int colour) {
    std::snprintf(rec.from[slot], FROM_SIZE, "%s", tag.c_str());
    std::snprintf(rec.line1[slot], LINE_SIZE, "first %s", tag.c_str());
    std::snprintf(rec.line2[slot], LINE_SIZE, "second %s", tag.c_str());
    rec.mesgColor[slot] = static_cast<std::int16_t>(colour);
}

inline fileStruct seeded_wall(int count) {
    fileStruct rec{};
    rec.numOfRecs = static_cast<std::int16_t>(count);
    for (int k = 0; k < MAX_SLOTS; ++k) put_message(rec, k, std::to_string(k), k);
    return rec;
}

class StoreTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        ansi();
        ASSERT_NO_FATAL_FAILURE(scratch_.make_and_enter("quipwall-store"));
        dir_ = scratch_.path();
        saved_limit_ = maxMsgNum;
        saved_fileptr_ = fileptr;
        fileptr = &record;
    }
    void TearDown() override {
        fileptr = saved_fileptr_;
        maxMsgNum = saved_limit_;
        DoorTest::TearDown();
    }

    std::string wall_bytes() const {
        std::ifstream in(dir_ / "QUIPWALL.DAT", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The file as a record; false unless it is exactly one record long.
    bool wall_record(fileStruct& rec) const {
        std::string bytes = wall_bytes();
        if (bytes.size() != sizeof rec) return false;
        std::memcpy(&rec, bytes.data(), sizeof rec);
        return true;
    }
    void write_wall(const fileStruct& rec) const {
        std::ofstream out(dir_ / "QUIPWALL.DAT", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    // Names in the directory other than the wall and its history: a failed or cut-off save
    // must leave none.
    std::vector<std::string> other_files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            if (e.path().filename() != "QUIPWALL.DAT" && e.path().filename() != "QUIPWALL.DAT.history")
                names.push_back(e.path().filename());
        return names;
    }
    std::string history_bytes() const {
        std::ifstream in(dir_ / "QUIPWALL.DAT.history", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The waits of a real door (clocks that run in real time on from where the test clock
    // stands, idle waits that block), for tests in which other processes hold the wall.
    static void real_waits() {
        real_clock_base() = {kit::now_ms(), std::chrono::steady_clock::now()};
        kit::set_idle_hook(nullptr);
        kit::set_test_clock(real_mono_ms, real_day_ms);
    }

    // Runs body in a forked child (its own node); returns the child's exit code, or -1.
    static int in_child(const std::function<int()>& body) {
        pid_t pid = fork();
        if (pid == 0) _exit(body());
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }

    // The session's record on the heap by itself, as the door allocates it, so that any access
    // outside it meets the sanitizer's guard bytes.
    std::unique_ptr<fileStruct> owned_ = std::make_unique<fileStruct>();
    fileStruct& record = *owned_;
    std::filesystem::path dir_;

private:
    ScratchDir scratch_;
    std::int16_t saved_limit_ = 0;
    fileStruct* saved_fileptr_ = nullptr;
};

}  // namespace store_test
