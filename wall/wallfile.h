// The wall file's rules, shared by the door's store and the sysop's tool: where the file is,
// how a record read from it is kept inside its fields, the start-up read, and a change made
// under the wall's lock and written in place through the journal.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "store/recordfile.h"
#include "history/record.h"
#include "wall/quipwall.h"

namespace wallfile {

constexpr const char* WALL_FILE = "QUIPWALL.DAT";

// How a user of the store waits between tries: the door lets its kernel run (so a hang-up or
// a signal ends the session at once), the sysop's tool just sleeps.
using pause_fn = void (*)(int ms);

// QUIPWALL.DAT in the current directory, its name matched as the door matches its files.
void wall_path(char* out, std::size_t cap);

// A record read from a file keeps to the record: its count within slots 0-11 and every text
// ended inside its field, whatever a damaged or foreign file held.
void keep_in_record(fileStruct& rec);

// Takes the lock, waiting up to ten seconds for another node to let go of it.
store::LockResult lock(store::RecordFile& wall, pause_fn pause);

// The wall read without the lock, unless a journal shows a save under way or cut short; then
// under the lock, after recovery. Nothing is made: false (err set) when it cannot be opened.
bool read(const char* path, fileStruct& rec, pause_fn pause, int& err);

enum class Loaded {
    read,     // the wall as the file holds it (a save cut short finished or undone first)
    created,  // there was none: an empty wall was made
    missing,  // none could be opened nor made within the wait: nothing was made
};
// The start-up read: the wall read as above, or made empty when there is none, waited for a
// little when it can be neither. rec's count is 0 unless the file gave it more.
Loaded load(const char* path, fileStruct& rec, pause_fn pause);

enum class Outcome { stored, not_writable, open_failed, lock_refused, write_failed };
struct Hooks {
    pause_fn pause;
    void (*no_locking)();  // the system has no region locks: told, and the change goes on
};
// Under the lock: re-reads the wall into rec, lets edit change it (false: nothing to write,
// and rec holds the wall as read), and writes it. On failure rec holds the wall as read and
// err the system's reason; the file is unchanged.
Outcome change(const char* path, fileStruct& rec, const Hooks& hooks,
               const std::function<bool(fileStruct&)>& edit, int& err);

// As change, and the posts edit puts in added (their ids left to the history) are appended to
// the wall's history in the same save: whatever is killed when, they are in the history and
// the change in the wall, or neither (the journal holds both; the next lock finishes both).
// With no history kept (HistoryKeep 0), or none that this user may make, the wall alone is
// changed. A history over what is kept is pruned after the save, still under the lock.
// A caller's post is never lost for the history's sake: when the history cannot take it, the
// wall alone is saved. An import's batch needs its records (the history is what tells a later
// import that the batch landed, and a post kept off a full wall is in the history alone): when
// the history is kept but cannot take them, nothing is saved and the batch is read again later.
enum class HistoryNeed { wall_alone_ok, required };
using history_edit = std::function<bool(fileStruct&, std::vector<history::Entry>& added)>;
Outcome change_with_history(const char* path, fileStruct& rec, const Hooks& hooks, const history_edit& edit,
                            int& err, HistoryNeed need = HistoryNeed::wall_alone_ok);

}  // namespace wallfile
