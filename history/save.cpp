// The history's records added by a save and the log's rewrites (prune, the sysop's deletion).
#include "history/save.h"

#include <cerrno>

#include "door/doorkit.h"
#include "store/logcopy.h"
#include "store/logfile.h"
#include "store/outfile.h"
#include "history/file.h"
#include "store/companion.h"

namespace history {

Entry session_post(const ftn::WallPost& post, std::int64_t now, bool names) {
    Entry e;
    e.time = now;
    e.node = static_cast<std::uint16_t>(od_control.od_node);
    e.user_num = od_control.user_num;
    e.caller_key = name_key(od_control.user_name, sizeof od_control.user_name);
    e.how = post.signed_as;
    e.colour = post.colour;
    if (names) put_text(e.caller, od_control.user_name, sizeof od_control.user_name);
    put_text(e.from, post.from);
    put_text(e.line1, post.line1);
    put_text(e.line2, post.line2);
    return e;
}

bool start_append(const char* wall_path, Append& a, int& err) {
    a = Append{};
    a.path = store::companion_path(wall_path, store::Companion::history);
    store::LogFile log;
    if (!log.open_read(a.path.c_str())) {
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
        a.next_id = tail.last.id + 1;
        if (!read_first(log, a.first)) a.first = tail.last;
    }
    return true;
}

void add(Append& a, Entry& e) {
    e.id = a.next_id++;
    Bytes b{};
    const std::size_t n = encode(e, b);
    a.bytes.insert(a.bytes.end(), b.begin(), b.begin() + static_cast<long>(n));
}

namespace {

// The records of the log open in log from 0 up to to that keep says, added to copy; dropped
// counts those left out, end is where the last whole record ends and whole whether the log held
// nothing else (no damage, no cut write).
struct Copied {
    std::size_t dropped = 0;
    long long end = 0;
    long long bytes = 0;
};
bool copy_kept(store::LogFile& log, long long to, const std::function<bool(const Entry&)>& keep, store::LogCopy& copy,
               Copied& c, int& err) {
    bool written = true;
    const bool read = walk_forward(log, 0, to, [&](const Entry& e, const unsigned char* bytes, std::size_t len, long long) {
        c.bytes += static_cast<long long>(len);
        if (!keep(e)) {
            ++c.dropped;
            return true;
        }
        written = copy.append(bytes, len);
        return written;
    }, c.end);
    if (!read) err = log.error();
    else if (!written) err = copy.error();
    return read && written;
}

}  // namespace

bool rewrite(const std::string& path, const std::function<bool(const Entry&)>& kept, std::size_t& dropped,
             int& err) {
    dropped = 0;
    store::LogFile log;
    if (!log.open_read(path.c_str())) {
        err = log.error();
        return err == ENOENT;  // no history: nothing to take out
    }
    const long long size = log.size();
    store::LogCopy copy;
    Copied c;
    if (size < 0 || !copy.begin(path, path.c_str()) || !copy_kept(log, size, kept, copy, c, err)) {
        if (err == 0) err = size < 0 ? log.error() : copy.error();
        return false;
    }
    dropped = c.dropped;
    if (dropped == 0 && c.bytes == size) return true;
    if (copy.replace()) return true;
    err = copy.error();
    return false;
}

bool prune_due(const Append& a, const Entry& newest, const Keep& keep, std::int64_t now) {
    return wants_prune(keep, a.any ? a.first : newest, newest, now);
}

bool prune(const std::string& path, const Keep& keep, std::int64_t needed_since, std::int64_t now,
           const UnderLock& under_lock, int& err) {
    store::LogFile log;
    Tail tail;
    if (!log.open_read(path.c_str()) || !read_tail(log, tail)) {
        err = log.error();
        return err == ENOENT;
    }
    if (!tail.any) return true;
    const std::uint32_t last_id = tail.last.id;
    const auto keeps = [&](const Entry& e) { return e.time >= needed_since || kept(keep, e, last_id, now); };
    // The copy, without the lock: saves go on appending to the log meanwhile.
    const long long size = log.size();
    store::LogCopy copy;
    Copied c;
    if (size < 0 || !copy.begin(path, path.c_str()) || !copy_kept(log, size, keeps, copy, c, err) || !copy.sync()) {
        if (err == 0) err = size < 0 ? log.error() : copy.error();
        return false;
    }
    if (c.dropped == 0) return true;
    // Under the lock: the records appended since (after the last whole one copied: a write cut
    // short there has been finished or written over), then the copy in the log's place. Records
    // before that point are as they were copied: only whole records are ever added, after them.
    bool done = false;
    const bool locked = under_lock([&] {
        if (!log.is_at(path.c_str())) return true;  // rewritten by another meanwhile: left to it
        const long long now_size = log.size();
        long long end = 0;
        bool written = true;
        if (now_size < 0 || !walk_forward(log, c.end, now_size, [&](const Entry&, const unsigned char* bytes, std::size_t len, long long) {
                return written = copy.append(bytes, len);
            }, end) || !written) {
            err = written ? log.error() : copy.error();
            return false;
        }
        if (!copy.replace()) {
            err = copy.error();
            return false;
        }
        done = true;
        return true;
    });
    if (!locked && err == 0) err = EAGAIN;
    return locked && (done || err == 0);
}

}  // namespace history
