// The history's part in a save, under the wall's lock: the records a save adds, placed right
// after the log's last whole record and numbered on from it; and the rewrites, a prune once
// the log is over what is kept and the sysop's deletions, each replacing the log whole with a
// private copy. A prune copies the log outside the wall's lock and holds the lock only to add
// what was appended meanwhile and to put the copy in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "history/record.h"
#include "history/keep.h"

namespace history {

// The post of this session's caller as the history keeps it: the drop file's node, user
// number and name (the name left out when names is false, its key kept), and the post as the
// wall stores it.
Entry session_post(const ftn::WallPost& post, std::int64_t now, bool names);

// Records a save appends: where they go and their bytes, each numbered.
struct Append {
    std::string path;   // the history's path
    long long at = 0;   // right after the last whole record: a cut write there is written over
    std::vector<unsigned char> bytes;
    std::uint32_t next_id = 1;
    Entry first, last;  // the log's first and last whole records before the append, when any
    bool any = false;
};
// Reads where the log's whole records end; a log not there yet has none. False with err set
// when it is there but cannot be read.
bool start_append(const char* wall_path, Append& a, int& err);
// Adds e to the append with the next number; its id is set.
void add(Append& a, Entry& e);

// Replaces the log whole with the records kept says (in order), a write cut short anywhere
// leaving it as it was; the caller holds the wall's lock. False with err set; the count of
// records taken out in dropped.
bool rewrite(const std::string& path, const std::function<bool(const Entry&)>& kept, std::size_t& dropped,
             int& err);

// Whether the log, after an append of a through newest, is over what keep keeps by the margin.
bool prune_due(const Append& a, const Entry& newest, const Keep& keep, std::int64_t now);

// Runs fn holding the wall's lock, a save cut short finished first; false when the lock could
// not be had (fn not run) or fn's answer.
using UnderLock = std::function<bool(const std::function<bool()>& fn)>;

// Prunes the log at path to the records keep keeps, and every record made from needed_since
// on (what the posting limits still look at), without the wall's lock while the log is copied;
// under_lock takes it to add the records appended meanwhile and to put the copy in place. A
// log rewritten meanwhile by another is left to it. True when done.
bool prune(const std::string& path, const Keep& keep, std::int64_t needed_since, std::int64_t now,
           const UnderLock& under_lock, int& err);

}  // namespace history
