// quipwall-sysop network: the wall's echo as QUIPWALL.CFG sets it up (address, area, where
// packets go and posts come from, the refusals), what waits to be sent and the last import;
// sending what waits, and the import a BBS's event runs after its tosser has tossed.
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "door/config.h"
#include "kit/path.h"
#include "store/recordfile.h"
#include "sysop/cli.h"
#include "sysop/sysop.h"
#include "echo/export.h"
#include "echo/import.h"
#include "wall/net_settings.h"
#include "echo/state.h"
#include "wall/wallfile.h"
#include "store/companion.h"

namespace sysop {
namespace {

void pause(int ms) { store::pause_ms(ms); }
// Written to standard error so that the notice does not mix with a command's own output.
void no_locking() {
    std::fprintf(stderr, "quipwall-sysop: this system has no region locks; changing the wall without one\n");
}
// Shared by sending and importing; the load before an import takes only the pause from it.
constexpr wallfile::Hooks NETWORK_WAITS{pause, no_locking};

// The text starts as "?" and stays so when the time cannot be turned into a local one.
std::string local_time(std::int64_t t) {
    const std::time_t when = static_cast<std::time_t>(t);
    std::tm local{};
    char text[32] = "?";
    if (localtime_r(&when, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Gives progReg the shape of the callback that config_keywords takes, so each keyword goes where
// the door's own handler puts it.
void take_keyword(char* keyword, char* value) { progReg(keyword, value); }

// The door's settings from its configuration: the one given, or QUIPWALL.CFG beside the wall.
std::optional<Failure> read_settings(const std::string& wall, const std::optional<std::string>& config) {
    // Start from the defaults, so that a keyword the file leaves out does not keep a value from
    // before. The rest of this file reads net_settings, so this function has to run ahead of it.
    net_settings = NetSettings{};
    maxMsgNum = MAX_SLOTS - 1;  // the door's own start reads MAXMESSAGES over it
    // A configuration named by the sysop is used just as given. Only the default name goes through
    // resolve_path, and when that leaves found empty the name built here stands.
    std::string name = config ? *config : (std::filesystem::path(wall).parent_path() / "QUIPWALL.CFG").string();
    kit::path_buf found{};
    if (!config) kit::resolve_path(name.c_str(), found.data(), found.size());
    if (found[0] != '\0') name = found.data();
    if (config_keywords(name.c_str(), take_keyword) < 0)
        return Failure{NO_WALL, "cannot read the configuration " + name + ": " + system_text(errno)};
    // Relative paths in it are the door's, which runs where the wall is.
    std::error_code ec;
    // This comes after the configuration is read, since a relative name given for it counts from
    // the directory the tool was started in. For a wall named without a directory the parent path
    // is empty: the change fails without throwing, and the process stays where it is, which is
    // already the wall's directory.
    std::filesystem::current_path(std::filesystem::path(wall).parent_path(), ec);
    return std::nullopt;
}

// The list is a fixed array of text buffers, of which only the first count are in use. Two entries
// "A" and "B" give "A, B"; a count of zero gives "none".
std::string joined(const auto& list, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i ? ", " : "") + std::string(list[i].data());
    return count == 0 ? "none" : out;
}

// Builds the report shown when network is given no word. It needs read_settings to have run, both
// for net_settings and for the current directory that a relative packet directory is looked up in.
std::string state_text(const std::string& wall) {
    const NetSettings& s = net_settings;
    // The buffer already holds the words for a missing address; format_address overwrites them
    // only when there is one.
    char address[ftn::ADDRESS_TEXT] = "not set";
    if (s.has_address) ftn::format_address(s.address, address, sizeof address);
    const auto or_not_set = [](const char* v) { return v[0] != '\0' ? std::string(v) : std::string("not set"); };
    std::string out;
    out += "Address:          " + std::string(address) + "\n";
    out += "Area:             " + or_not_set(s.area) + "\n";
    out += "Board name:       " + or_not_set(s.board_name) + "\n";
    out += std::string("Posts sent in:    ") + (s.charset == ftn::Charset::utf8 ? "UTF-8" : "CP437") + "\n";
    std::error_code ec;
    // An empty setting is not counted as missing, since it is already shown as "not set".
    const bool dir_missing = s.packet_dir[0] != '\0' && !std::filesystem::is_directory(s.packet_dir, ec);
    // Only one note is added, and that posts are not sent at all comes before a missing directory,
    // which matters only when they are.
    out += "Packets go to:    " + or_not_set(s.packet_dir) +
           (!net_exports(s) ? " (posts are not sent)" : dir_missing ? " (missing: create it; posts wait pending)" : "") +
           "\n";
    out += "JAM base:         " + or_not_set(s.jam_base) + "\n";
    out += std::string("Takes posts:      ") + (net_imports(s) ? "yes" : "no") + "\n";
    // The first entry is reported as the oldest, so the order in which read_pending returns them
    // matters here.
    const std::vector<echo::state::Pending> pending = echo::state::read_pending(wall.c_str());
    out += "Pending exports:  " + std::to_string(pending.size());
    if (!pending.empty())
        out += " (the oldest from " + local_time(pending.front().time) + ": " + pending.front().reason + ")";
    out += "\n";
    const echo::state::State st = echo::state::read_state(wall.c_str());
    out += "Last import:      ";
    // Zero stands for no import yet, so it must not be printed as a date.
    if (st.last_import == 0)
        out += "never\n";
    else
        out += local_time(st.last_import) + ", " + std::to_string(st.last.read) + " read, " +
               std::to_string(st.last.taken) + " taken\n";
    // These totals cover all imports, while the line above shows st.last, the counts of the latest
    // one.
    const echo::state::Counts& t = st.total;
    out += "Imports in all:   " + std::to_string(t.read) + " posts read, " + std::to_string(t.taken) +
           " onto the wall; " + std::to_string(t.other) + " other messages of the area\n";
    out += "Kept off it:      " + std::to_string(t.too_old) + " older than the oldest of a full wall (in the history), " +
           std::to_string(t.seen) + " seen before, " + std::to_string(t.refused) + " refused\n";
    out += "Refused boards:   " + joined(s.refused_boards, s.refused_board_count) + "\n";
    out += "Refused authors:  " + joined(s.refused_authors, s.refused_author_count) + "\n";
    return out;
}

// The pending packets placed in order, under the wall's lock as every file beside it; from the
// first that still cannot be placed on, they stay.
std::optional<Failure> send_pending(const std::string& wall) {
    // Checked before the lock is asked for, so a wall that sends nothing is not held up.
    if (!net_exports(net_settings))
        return Failure{USAGE, "the configuration sends no posts (FtnAddress, FtnArea and FtnPacketDir)"};
    echo::PendingSent r;
    fileStruct rec{};
    int err = 0;
    // The lock is held while the lambda runs, and the sending is done inside it. The wall's record
    // is left alone, hence the false, and the result comes out through r. An outcome other than
    // stored is reported as the wall not being taken.
    const wallfile::Outcome outcome = wallfile::change(wall.c_str(), rec, NETWORK_WAITS, [&](fileStruct&) {
        r = echo::net_send_pending_locked(wall.c_str(), net_settings);
        return false;
    }, err);
    if (outcome != wallfile::Outcome::stored)
        return Failure{outcome == wallfile::Outcome::lock_refused ? LOCKED : NOT_WRITTEN,
                       "cannot take the wall " + wall + ": " + system_text(err)};
    // This goes ahead of the counts: packets may already have gone out while the list still names
    // them, so the sysop must hear that they can go out twice.
    if (!r.kept)
        return Failure{NOT_WRITTEN, "cannot write " + store::companion_path(wall.c_str(), store::Companion::pending) + ": " +
                                        system_text(r.kept_err) + "; packets sent may be sent again"};
    // The counts are printed even when some packets stay, and the command then still fails with
    // the reason. With five waiting and the third refused, it prints "Sent 2, 3 still pending."
    // and returns NOT_WRITTEN.
    if (auto f = write_output(std::nullopt, "Sent " + std::to_string(r.sent) + ", " + std::to_string(r.left) +
                                                " still pending.\n"))
        return f;
    if (r.left > 0) return Failure{NOT_WRITTEN, echo::net_place_reason(net_settings, r.place_err)};
    return std::nullopt;
}

std::optional<Failure> import_now(const std::string& wall) {
    if (!net_imports(net_settings))
        return Failure{USAGE, "the configuration takes no posts (FtnImport Yes and FtnJamBase)"};
    // As a session's start: a wall not there yet is made empty first.
    fileStruct rec{};
    // The result is not looked at and rec is not used again; what stops the import itself is told
    // by r.error below.
    wallfile::load(wall.c_str(), rec, NETWORK_WAITS.pause);
    // Every batch waiting, each saved and marked before the next.
    const echo::NetImport r = echo::net_import(wall.c_str(), net_settings, NETWORK_WAITS,
                                   static_cast<std::int64_t>(std::time(nullptr)), echo::NetImportRun::all);
    // Printed ahead of the error check, because batches saved before a failure stay saved and
    // their counts should still be seen. When the import did not run there is nothing to count,
    // and only the error is reported.
    if (r.ran) {
        const std::string text = "Read " + std::to_string(r.read) + ", took " + std::to_string(r.taken) + " (" +
                                 std::to_string(r.too_old) + " older than the oldest of a full wall, in the history only; " +
                                 std::to_string(r.seen) + " seen before, " + std::to_string(r.refused) + " refused; " +
                                 std::to_string(r.other) + " other messages) in " + std::to_string(r.batches) +
                                 (r.batches == 1 ? " batch" : " batches") +
                                 (r.no_base ? "; the JAM base is not there yet" : "") + ".\n";
        if (auto f = write_output(std::nullopt, text)) return f;
    }
    // A locked base, or an import that never ran, gives NO_BASE; an error after it had started
    // gives NOT_WRITTEN. A base that is not there yet is only mentioned in the text above, unless
    // r.error is set too.
    if (!r.error.empty()) return Failure{r.base_locked || !r.ran ? NO_BASE : NOT_WRITTEN, r.error};
    return std::nullopt;
}

}  // namespace

// Too many words are refused before anything is read. The settings come next, as the report, send
// and import all depend on them, so an unreadable configuration is reported ahead of an unknown
// word.
std::optional<Failure> network_command(const std::string& wall, const std::optional<std::string>& config,
                                       const Args& args) {
    if (args.words.size() > 1) return Failure{USAGE, "network takes one word: send or import"};
    if (auto f = read_settings(wall, config)) return f;
    if (args.words.empty()) return write_output(std::nullopt, state_text(wall));
    if (args.words[0] == "send") return send_pending(wall);
    if (args.words[0] == "import") return import_now(wall);
    return Failure{USAGE, "unknown network word '" + args.words[0] + "': send or import"};
}

}  // namespace sysop
