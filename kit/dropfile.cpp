// Finding the caller's drop file (info_path, the current directory, RA, QUICK, PCB, BBS; the
// newest file of the first directory that has one) and reading it in its format.

#include "kit/dropfile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/control.h"
#include "kit/dropfile_formats.h"
#include "kit/path.h"
#include "kit/text_field.h"

namespace kit {

namespace drop {
ReadState read_state;
}

namespace {

std::array<char, 160> line_problem{};

using drop::Kind;

constexpr const char* ENV_DIRS[] = {"RA", "QUICK", "PCB", "BBS"};
constexpr const char* EXIT_INFO = "EXITINFO.BBS";

// A bounded copy of a path; on overflow out is left empty and the result false.
bool copy_path(char* out, std::size_t cap, const char* path) {
    if (kit::copy_to_field(out, cap, path)) return true;
    if (cap > 0) out[0] = '\0';
    return false;
}

struct Candidate {
    std::array<char, NAME_MAX + 1> name{};
    Kind kind;
    int node;  // the node its name stands for when it is not the configured node's file; else 0
};

// The names a directory is searched for. When two files are equally new, the richer format
// wins: the order here.
struct Candidates {
    std::array<Candidate, 48> list{};
    int count = 0;
    void add(const char* name, Kind kind, int node = 0) {
        if (count == static_cast<int>(list.size())) return;
        for (int i = 0; i < count; ++i)
            if (ascii_iequal(list[i].name.data(), name)) return;
        Candidate& c = list[count++];
        copy_path(c.name.data(), c.name.size(), name);
        c.kind = kind;
        c.node = node;
    }
    void add_dorinfo(char id, int node = 0) {
        char name[] = "DORINFO?.DEF";
        name[7] = id;
        add(name, Kind::dorinfo, node);
    }
};

// DORINFOn.DEF for the node: the letter schemes disagree from node 10 on (base 36: 10 is A;
// another: 10 is 0 and 11 is A; hexadecimal agrees with base 36 up to 15), so all are tried,
// then DORINFO1.DEF, which many BBSes write for every node.
void add_dorinfo_names(Candidates& c, int node) {
    if (node >= 1 && node <= 9) c.add_dorinfo(static_cast<char>('0' + node));
    if (node >= 10 && node <= 35) c.add_dorinfo(static_cast<char>('A' + node - 10));
    if (node == 10) c.add_dorinfo('0');
    if (node >= 11 && node <= 36) c.add_dorinfo(static_cast<char>('A' + node - 11));
    c.add_dorinfo('1');
}

// Every DORINFOn.DEF, for a directory that does not hold the configured node's: a BBS that
// cannot set TASK per node writes DORINFO2.DEF for node 2 into that node's own directory.
// A digit names the node; the letters mean different nodes under the different schemes.
void add_any_dorinfo(Candidates& c) {
    for (char id = '1'; id <= '9'; ++id) c.add_dorinfo(id, id - '0');
    c.add_dorinfo('0');
    for (char id = 'A'; id <= 'Z'; ++id) c.add_dorinfo(id);
}

Candidates drop_file_names(int node) {
    Candidates c;
    c.add("DOOR.SYS", Kind::doorsys);
    c.add("DOOR32.SYS", Kind::door32);
    c.add("CHAIN.TXT", Kind::chaintxt);
    c.add("CALLINFO.BBS", Kind::callinfo);
    c.add("SFDOORS.DAT", Kind::sfdoors);
    add_dorinfo_names(c, node);
    return c;
}

// A file found in a directory (dir/name).
struct Found {
    std::array<char, NAME_MAX + 1> name{};
    timespec mtime{};
    int rank = 0;  // place in the candidate list
    Kind kind = Kind::dorinfo;
    int node = 0;  // as its candidate's
};
struct FoundList {
    const char* dir = nullptr;
    std::array<Found, 48> list{};
    int count = 0;
    bool has(Kind kind) const {
        return std::any_of(list.begin(), list.begin() + count, [kind](const Found& f) { return f.kind == kind; });
    }
    // The path of entry i; empty when it does not fit.
    path_buf path(int i) const;
};

bool newer(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

bool join(char* out, std::size_t cap, const char* dir, const char* name) {
    int n = std::snprintf(out, cap, "%s/%s", dir, name);
    return n > 0 && static_cast<std::size_t>(n) < cap;
}

path_buf FoundList::path(int i) const {
    path_buf out{};
    if (!join(out.data(), out.size(), dir, list[i].name.data())) out[0] = '\0';
    return out;
}

// Every regular file in dir whose name is one of the candidates, without regard to case,
// newest first (the richer format first among equally new ones).
FoundList scan_dir(const char* dir, const Candidates& names) {
    FoundList found;
    found.dir = dir;
    DIR* d = opendir(dir);
    if (!d) return found;
    while (const dirent* e = readdir(d)) {
        if (found.count == static_cast<int>(found.list.size())) break;
        for (int i = 0; i < names.count; ++i) {
            if (!ascii_iequal(e->d_name, names.list[i].name.data())) continue;
            Found& f = found.list[found.count];
            path_buf path{};
            struct stat st;
            if (!join(path.data(), path.size(), dir, e->d_name) || stat(path.data(), &st) != 0 ||
                !S_ISREG(st.st_mode))
                break;
            copy_path(f.name.data(), f.name.size(), e->d_name);
            f.mtime = st.st_mtim;
            f.rank = i;
            f.kind = names.list[i].kind;
            f.node = names.list[i].node;
            ++found.count;
            break;
        }
    }
    closedir(d);
    std::sort(found.list.begin(), found.list.begin() + found.count, [](const Found& a, const Found& b) {
        if (newer(a.mtime, b.mtime) || newer(b.mtime, a.mtime)) return newer(a.mtime, b.mtime);
        return a.rank < b.rank;
    });
    return found;
}

// The directories searched, in order; false when there is no such place.
bool place(int index, char* out, std::size_t cap) {
    if (index == 0) {
        if (od_control.info_path[0] == '\0' || !is_directory(od_control.info_path)) return false;
        return resolve_path(od_control.info_path, out, cap);
    }
    if (index == 1) return std::snprintf(out, cap, ".") > 0;
    const char* env = std::getenv(ENV_DIRS[index - 2]);
    return env && env[0] && resolve_path(env, out, cap) && is_directory(out);
}
constexpr int PLACES = 2 + sizeof ENV_DIRS / sizeof ENV_DIRS[0];

// The path made absolute: the door may change its directory (DoorDir) before the write-back.
void absolute(path_buf& out, const char* path) {
    if (!realpath(path, out.data())) copy_path(out.data(), out.size(), path);
}

void remember(Kind kind, const char* path) {
    drop::read_state = {};
    drop::read_state.valid = true;
    drop::read_state.kind = kind;
    absolute(drop::read_state.path, path);
    drop::read_state.security = od_control.user_security;
    drop::read_state.time_limit = od_control.user_timelimit;
}

void directory_of(const char* path, char* out, std::size_t cap) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        std::snprintf(out, cap, ".");
        return;
    }
    std::size_t len = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    std::snprintf(out, cap, "%.*s", static_cast<int>(len), path);
}

// A DORINFO file, with the EXITINFO.BBS beside it when that one belongs to the same call: the
// names agree, or EXITINFO is the newer file (a stale record from another call is left alone).
bool read_dorinfo(const char* path, const drop::TextFile& text) {
    if (!drop::dorinfo_check(text)) return false;
    drop::dorinfo_apply(text);

    path_buf dir{};
    directory_of(path, dir.data(), dir.size());
    Candidates exit_name;
    exit_name.add(EXIT_INFO, Kind::dorinfo);
    FoundList exits = scan_dir(dir.data(), exit_name);
    static drop::ExitInfo info;  // 2.4 KB: kept off the stack
    info = {};
    struct stat st;
    const auto exit_path = exits.count > 0 ? exits.path(0) : path_buf{};
    if (exits.count == 0 || stat(path, &st) != 0 || !drop::exitinfo_load(exit_path.data(), info)) {
        remember(Kind::dorinfo, path);
        return true;
    }
    std::array<char, 40> text_name{}, record_name{};
    drop::dorinfo_user_name(text, text_name.data(), text_name.size());
    drop::exitinfo_name(info, record_name.data(), record_name.size());
    bool same_call = ascii_iequal(text_name.data(), record_name.data()) || !newer(st.st_mtim, exits.list[0].mtime);
    if (!same_call) {
        remember(Kind::dorinfo, path);
        return true;
    }
    // DORINFO's minutes left are the safer figure: some writers keep another limit in the record.
    long minutes = 0;
    drop::exitinfo_apply(info, drop::lead_number(text.line(12), minutes));
    remember(Kind::dorinfo, path);
    drop::read_state.exitinfo = true;
    drop::read_state.layout = info.layout;
    absolute(drop::read_state.exitinfo_path, exit_path.data());
    return true;
}

bool read_as(Kind kind, const char* path, DropComm* comm) {
    static drop::TextFile text;  // 8 KB: kept off the stack
    if (!drop::read_text(path, text)) return false;
    bool ok = false;
    switch (kind) {
        case Kind::doorsys: ok = drop::doorsys_read(text); break;
        case Kind::door32: ok = drop::door32_read(text, comm); break;
        case Kind::chaintxt: ok = drop::chaintxt_read(text); break;
        case Kind::callinfo: ok = drop::callinfo_read(text); break;
        case Kind::sfdoors: ok = drop::sfdoors_read(text); break;
        case Kind::dorinfo: return read_dorinfo(path, text);
    }
    if (ok) remember(kind, path);
    return ok;
}

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool is_dorinfo_name(const char* name) {
    return std::strlen(name) == 12 && drop::istarts(name, "DORINFO") && ascii_iequal(name + 8, ".DEF");
}

// info_path names a file: its name tells the format (any DORINFOn.DEF is one); EXITINFO.BBS
// means the DORINFO beside it; a name of no known format is tried as each in turn.
bool read_named_file(const char* path, DropComm* comm) {
    const char* name = base_name(path);
    if (is_dorinfo_name(name)) return read_as(Kind::dorinfo, path, comm);
    if (ascii_iequal(name, EXIT_INFO)) {
        path_buf dir{};
        directory_of(path, dir.data(), dir.size());
        Candidates dorinfo;
        add_dorinfo_names(dorinfo, od_control.od_node);
        FoundList found = scan_dir(dir.data(), dorinfo);
        return found.count > 0 && read_as(Kind::dorinfo, found.path(0).data(), comm);
    }
    Candidates names = drop_file_names(od_control.od_node);
    for (int i = 0; i < names.count; ++i)
        if (ascii_iequal(name, names.list[i].name.data())) return read_as(names.list[i].kind, path, comm);
    for (Kind kind : {Kind::doorsys, Kind::door32, Kind::chaintxt, Kind::callinfo, Kind::sfdoors, Kind::dorinfo})
        if (read_as(kind, path, comm)) return true;
    return false;
}

bool find_and_read(DropComm* comm) {
    path_buf path{};
    if (od_control.info_path[0] != '\0' && !is_directory(od_control.info_path) &&
        resolve_path(od_control.info_path, path.data(), path.size()))
        return read_named_file(path.data(), comm);

    Candidates names = drop_file_names(od_control.od_node);
    for (int i = 0; i < PLACES; ++i) {
        path_buf dir{};
        if (!place(i, dir.data(), dir.size())) continue;
        FoundList found = scan_dir(dir.data(), names);
        // The directory the BBS named is the node's own: any DORINFO in it is this caller's
        // when the node's is not there. The shared places keep to the node's names.
        if (i == 0 && !found.has(Kind::dorinfo)) {
            Candidates any = names;
            add_any_dorinfo(any);
            found = scan_dir(dir.data(), any);
        }
        if (found.count == 0) continue;
        // The first directory holding a drop file decides; an unreadable newest file gives way
        // to the next newest there.
        for (int j = 0; j < found.count; ++j) {
            if (!read_as(found.list[j].kind, found.path(j).data(), comm)) continue;
            if (found.list[j].node != 0) drop::set_node(found.list[j].node);
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace

const char* dropfile_line_problem() { return line_problem.data(); }

// A message cut to fit is still a refusal.
void dropfile_line_refuse(const char* why) { kit::copy_to_field(line_problem.data(), line_problem.size(), why); }

bool dropfile_read(DropComm* comm) {
    dropfile_line_refuse(nullptr);
    drop::read_state = {};
    if (comm) *comm = DropComm{};
    if (!find_and_read(comm)) return false;
    // Most formats do not carry the screen length: a caller's screen is then taken as 24 rows.
    if (od_control.user_screen_length == 0) od_control.user_screen_length = 24;
    return true;
}

void dropfile_tried(char* out, unsigned long cap) {
    if (!out || cap == 0) return;
    path_buf where{};
    if (od_control.info_path[0] != '\0') {
        // The native form where the path converts; as the BBS gave it where not.
        if (!resolve_path(od_control.info_path, where.data(), where.size()))
            copy_path(where.data(), where.size(), od_control.info_path);
        std::snprintf(out, cap, "%s", where.data());
    } else if (getcwd(where.data(), where.size())) {
        std::snprintf(out, cap, "%s (the current directory)", where.data());
    } else {
        std::snprintf(out, cap, "the current directory");
    }
}

bool search_for_infofile(const char* name, char* out, unsigned long cap) {
    if (!name || !name[0] || !out || cap == 0) return false;
    out[0] = '\0';
    // A name with a directory is taken where it says, if it is there; else by its bare name.
    path_buf native{};
    if (!dos_to_native(name, native.data(), native.size())) return false;  // cut: another name
    struct stat st;
    if (std::strchr(native.data(), '/') && resolve_path(name, native.data(), native.size()) &&
        stat(native.data(), &st) == 0 && S_ISREG(st.st_mode)) {
        return copy_path(out, cap, native.data());
    }
    Candidates wanted;
    wanted.add(base_name(native.data()), Kind::dorinfo);
    for (int i = 0; i < PLACES; ++i) {
        path_buf dir{};
        if (!place(i, dir.data(), dir.size())) continue;
        FoundList found = scan_dir(dir.data(), wanted);
        if (found.count == 0) continue;
        return copy_path(out, cap, found.path(0).data());
    }
    return false;
}

}  // namespace kit
