// The history's records added by a save and the log's rewrites (prune, the sysop's deletion).
#include "wall/history_save.h"

#include <cerrno>

#include "door/doorkit.h"
#include "kit/logfile.h"
#include "kit/outfile.h"
#include "wall/history_file.h"

namespace history {

// Builds the records a save adds, and rewrites the log when records have to go. start_append reads
// the log's ends into an Append, and add numbers each entry and puts its bytes in the Append's
// buffer, which nothing here writes to disk. prune_if_due reads the log again through rewrite, so
// it must come after those bytes are written.
Entry session_post(const char* from, const char* line1, const char* line2, int colour, Signed how,
                   std::int64_t now, bool names) {
    Entry e;
    e.time = now;
    e.node = static_cast<std::uint16_t>(od_control.od_node);
    e.user_num = od_control.user_num;
    e.caller_key = name_key(od_control.user_name, sizeof od_control.user_name);
    e.how = how;
    e.colour = static_cast<std::int16_t>(colour);
    if (names) put_text(e.caller, od_control.user_name, sizeof od_control.user_name);
    put_text(e.from, from);
    put_text(e.line1, line1);
    put_text(e.line2, line2);
    return e;
}

bool start_append(const char* wall_path, Append& a, int& err) {
    a = Append{};
    a.path = path_for(wall_path);
    kit::LogFile log;
    if (!log.open_read(a.path.c_str())) {
        // No log yet is no error: a keeps its defaults, so the first record goes to offset 0 with
        // id 1.
        if (log.error() == ENOENT) return true;
        err = log.error();
        return false;
    }
    Tail tail;
    if (!read_tail(log, tail)) {
        err = log.error();
        return false;
    }
    a.at = tail.end;
    a.any = tail.any;
    if (tail.any) {
        a.last = tail.last;
        // Numbering goes on from the last whole record: after id 41 comes 42.
        a.next_id = tail.last.id + 1;
        // If the first record cannot be read the last stands in for it, which only makes the log
        // look shorter to wants_prune.
        if (!read_first(log, a.first)) a.first = tail.last;
    }
    return true;
}

void add(Append& a, Entry& e) {
    // The id must be set before encode, as the record's bytes and CRC include it.
    e.id = a.next_id++;
    Bytes b{};
    const std::size_t n = encode(e, b);
    a.bytes.insert(a.bytes.end(), b.begin(), b.begin() + static_cast<long>(n));
}

bool rewrite(const std::string& path, const std::function<bool(const Entry&)>& kept, std::size_t& dropped,
             int& err) {
    dropped = 0;
    kit::LogFile log;
    if (!log.open_read(path.c_str())) {
        err = log.error();
        return err == ENOENT;  // no history: nothing to take out
    }
    std::vector<unsigned char> bytes;
    if (!read_all(log, bytes)) {
        err = log.error();
        return false;
    }
    std::vector<unsigned char> out;
    out.reserve(bytes.size());
    scan(bytes.data(), bytes.size(), [&](const Entry& e, std::size_t at, std::size_t len) {
        if (!kept(e)) {
            ++dropped;
            return;
        }
        out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + len));
    });
    // The sizes also differ when scan stepped over damage, so the log is then rewritten without it
    // even if no record was dropped.
    if (dropped == 0 && out.size() == bytes.size()) return true;
    return kit::write_file_whole(path.c_str(), out.data(), out.size(), err);
}

bool prune_if_due(const Append& a, const Entry& newest, const Keep& keep, std::int64_t now, int& err) {
    // A log that was empty has no first record; newest then stands for both ends, a span of 1.
    const Entry& first = a.any ? a.first : newest;
    if (!wants_prune(keep, first, newest, now)) return true;
    std::size_t dropped = 0;
    return rewrite(a.path, [&](const Entry& e) { return history::kept(keep, e, newest.id, now); }, dropped, err);
}

}  // namespace history
