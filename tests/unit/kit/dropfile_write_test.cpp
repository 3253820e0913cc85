// Writing back at exit: the security level and the time left go into the file that was read,
// where its format carries them; nothing else of the file changes, and a write that fails
// leaves the original as it was.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "kit/dropfile.h"
#include "tests/unit/dropfile_fixture.h"

namespace {

// The file's lines with their ends, so that one can be swapped and the rest kept byte for byte.
std::vector<std::string> split(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t nl = bytes.find('\n', at);
        std::size_t end = nl == std::string::npos ? bytes.size() : nl + 1;
        out.push_back(bytes.substr(at, end - at));
        at = end;
    }
    return out;
}

// bytes with line n (from 1) replaced by value, keeping that line's own end.
std::string with_line(const std::string& bytes, int n, const std::string& value) {
    std::vector<std::string> ls = split(bytes);
    std::string& l = ls.at(n - 1);
    std::string end = l.size() >= 2 && l.substr(l.size() - 2) == "\r\n" ? "\r\n" : l.back() == '\n' ? "\n" : "";
    l = value + end;
    std::string out;
    for (const std::string& s : ls) out += s;
    return out;
}

std::string with_word(std::string bytes, long offset, unsigned value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
    return bytes;
}

class DropFileWrite : public DropFileTest {
protected:
    // Copies a sample directory into the scratch area and reads it from there.
    fs::path read_copy(const char* dir) {
        fs::path copy = scratch / dir;
        fs::copy(sample(dir), copy);
        set_info_path(copy.string());
        EXPECT_TRUE(kit::dropfile_read(nullptr));
        return copy;
    }
    static void lock_out_and_spend(int minutes) {
        od_control.user_security = 0;
        od_control.user_timelimit = minutes;
    }
};

TEST_F(DropFileWrite, DoorSysLinesForSecurityAndTime) {
    struct Case {
        const char* what;
        std::string original;
    };
    const std::string crlf = read_file(sample("doorsys/DOOR.SYS"));
    std::string lf;
    for (char c : crlf)
        if (c != '\r') lf += c;
    const Case cases[] = {
        {"CR LF", crlf},
        {"LF only", lf},
        {"31 lines", read_file(sample("doorsys31/DOOR.SYS"))},
        {"Ctrl-Z and what follows kept", crlf + "\x1A" + "tail\r\n"},
        {"last line without an end", crlf.substr(0, crlf.size() - 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(scratch / "DOOR.SYS", c.original);
        set_info_path((scratch / "DOOR.SYS").string());
        ASSERT_TRUE(kit::dropfile_read(nullptr));
        lock_out_and_spend(30);
        kit::dropfile_write_back();
        std::string expected = with_line(with_line(with_line(c.original, 15, "0"), 18, "1800"), 19, "30");
        EXPECT_EQ(read_file(scratch / "DOOR.SYS"), expected);
        ASSERT_TRUE(kit::dropfile_read(nullptr));
        EXPECT_EQ(od_control.user_security, 0);
        EXPECT_EQ(od_control.user_timelimit, 30);
    }
}

TEST_F(DropFileWrite, OnlyWhatChangedAndOnlyWhenSomethingDid) {
    const std::string original = lines({"COM1:", "2400", "8", "1", "2400", "Y", "N", "Y", "Y", "Harriet", "", "", "",
                                        "", " 50", "1", "", "2700", "45"});
    write_file(scratch / "DOOR.SYS", original);
    set_info_path((scratch / "DOOR.SYS").string());
    ASSERT_TRUE(kit::dropfile_read(nullptr));
    const auto inode = [&] {
        struct stat st;
        stat((scratch / "DOOR.SYS").c_str(), &st);
        return st.st_ino;
    };
    const auto before = inode();
    kit::dropfile_write_back();
    EXPECT_EQ(inode(), before);  // not rewritten at all

    // Time alone: the security line keeps its leading blank. The door's own limit held back
    // time the caller still has.
    od_control.user_timelimit = 20;
    od_control.od_maxtime_deduction = 5;
    kit::dropfile_write_back();
    EXPECT_EQ(read_file(scratch / "DOOR.SYS"), with_line(with_line(original, 18, "1500"), 19, "25"));
}

TEST_F(DropFileWrite, LongTimesAreCappedInSeconds) {
    fs::path dir = read_copy("doorsys");
    std::string original = read_file(dir / "DOOR.SYS");
    od_control.user_timelimit = 600;
    kit::dropfile_write_back();
    EXPECT_EQ(read_file(dir / "DOOR.SYS"), with_line(with_line(original, 18, "32767"), 19, "600"));
}

TEST_F(DropFileWrite, OtherTextFormats) {
    struct Case {
        const char* dir;
        const char* file;
        int security_line, minutes_line;  // 0: the format is not written back
    };
    const Case cases[] = {
        {"sfdoors", "SFDOORS.DAT", 11, 7},
        {"callinfo", "CALLINFO.BBS", 4, 5},
        {"chaintxt", "chain.txt", 0, 0},
        {"door32", "door32.sys", 0, 0},
        {"dorinfo", "DORINFO2.DEF", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        od_control.od_node = 2;
        fs::path dir = read_copy(c.dir);
        std::string original = read_file(dir / c.file);
        lock_out_and_spend(30);
        kit::dropfile_write_back();
        std::string expected = original;
        if (c.security_line) expected = with_line(with_line(original, c.security_line, "0"), c.minutes_line, "30");
        EXPECT_EQ(read_file(dir / c.file), expected);
    }
}

TEST_F(DropFileWrite, ExitinfoWordsInPlaceSameSizeRestUntouched) {
    struct Case {
        const char* dir;
        long security_at, time_at;  // time_at -1: this record's time field is not trusted
    };
    const Case cases[] = {{"ra2", 691, 1293}, {"ra1", 373, 435}, {"qbbs", 373, 435}, {"sbbs", 373, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        fs::path dir = read_copy(c.dir);
        std::string record = read_file(dir / "EXITINFO.BBS");
        std::string dorinfo = read_file(dir / "DORINFO1.DEF");
        lock_out_and_spend(30);
        kit::dropfile_write_back();
        std::string expected = with_word(record, c.security_at, 0);
        if (c.time_at >= 0) expected = with_word(expected, c.time_at, 30);
        EXPECT_EQ(read_file(dir / "EXITINFO.BBS"), expected);
        EXPECT_EQ(read_file(dir / "DORINFO1.DEF"), dorinfo);
    }
}

TEST_F(DropFileWrite, FileFromTheCurrentDirectoryAfterAChangeOfDirectory) {
    fs::copy(sample("ra2"), scratch / "cwd");
    ASSERT_TRUE(kit::dropfile_read(nullptr));
    fs::create_directory(scratch / "door");
    fs::copy(sample("ra2"), scratch / "door");  // the same names where the door now runs
    fs::current_path(scratch / "door");
    lock_out_and_spend(30);
    kit::dropfile_write_back();
    EXPECT_EQ(read_file(scratch / "door" / "EXITINFO.BBS"), read_file(sample("ra2/EXITINFO.BBS")));
    EXPECT_NE(read_file(scratch / "cwd" / "EXITINFO.BBS"), read_file(sample("ra2/EXITINFO.BBS")));
}

// The BBS's own file is changed, never replaced: its inode, links, owner and mode stay.
TEST_F(DropFileWrite, ChangesTheBbsFileInPlaceThroughItsLinks) {
    fs::create_directory(scratch / "node");
    const fs::path real = scratch / "node" / "real.sys";
    fs::copy_file(sample("doorsys/DOOR.SYS"), real);
    fs::permissions(real, fs::perms(0640));
    fs::create_hard_link(real, scratch / "node" / "kept.sys");
    fs::create_symlink(real, scratch / "cwd" / "DOOR.SYS");
    struct stat before {};
    ASSERT_EQ(stat(real.c_str(), &before), 0);
    ASSERT_TRUE(kit::dropfile_read(nullptr));
    lock_out_and_spend(30);
    kit::dropfile_write_back();
    EXPECT_TRUE(fs::is_symlink(scratch / "cwd" / "DOOR.SYS"));
    struct stat after {};
    ASSERT_EQ(stat(real.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(read_file(scratch / "node" / "kept.sys"), read_file(real));
    EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
    ASSERT_TRUE(kit::dropfile_read(nullptr));
    EXPECT_EQ(od_control.user_security, 0);
}

// Runs a lock-out and its write-back in a child process set up by prepare, so that the
// child's limits (another user, a file-size cap) do not touch the test process.
template <typename Prepare>
void write_back_in_child(Prepare prepare, int minutes) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool ok = prepare() && kit::dropfile_read(nullptr);
        od_control.user_security = 0;
        od_control.user_timelimit = minutes;
        kit::dropfile_write_back();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(DropFileWrite, FailedWriteLeavesTheOriginal) {
    struct Case {
        const char* what;
        const char* dir;
        const char* file;
        int minutes;  // written back with the security level 0
        bool (*prepare)();
    };
    const Case cases[] = {
        {"file not writable", "doorsys", "DOOR.SYS", 1,
         [] {
             // As another user: a superuser could write anyway.
             return getuid() != 0 || (setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0);
         }},
        // The file is changed in place: only a file that grows needs room the disk may lack.
        {"no room for a longer file", "doorsys", "DOOR.SYS", 32000,
         [] {
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit{343, 343};  // the file's own size
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path dir = scratch / (std::string(c.dir) + "-" + std::to_string(&c - cases));
        fs::copy(sample(c.dir), dir);
        set_info_path(dir.string());
        fs::permissions(scratch, fs::perms(0755));
        fs::permissions(dir, fs::perms(0555));
        const std::string original = read_file(dir / c.file);
        const auto names = names_in(dir);
        write_back_in_child(c.prepare, c.minutes);
        EXPECT_EQ(read_file(dir / c.file), original);
        EXPECT_EQ(names_in(dir), names);  // no temporary file left behind
        fs::permissions(dir, fs::perms(0755));
    }
}

}  // namespace
