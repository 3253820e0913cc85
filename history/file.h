// The history's log file: where it lies, and its records read from either end. Appends and
// pruning are done by the wall's save, under the wall's lock (wall/wallfile.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/logfile.h"
#include "history/record.h"

namespace history {


// A stretch at the log's end, read as far back as needed.
struct Window {
    long long start = 0;               // where bytes begin in the file
    std::vector<unsigned char> bytes;  // the file from start to its end
    long long end = 0;                 // where its last whole record ends (the next append's place)
};
// Reads the log's end back until the stretch holds a whole record older than since (or the
// whole file): every record from since on is then in w. since = INT64_MAX reads back to the
// last whole record only.
bool read_back(store::LogFile& log, std::int64_t since, Window& w);

// The last whole record and the end the next append goes to; false only on a read error.
struct Tail {
    long long end = 0;      // where the whole records end; beyond it a write was cut short
    bool any = false;       // whether the log holds any whole record
    Entry last;             // the newest one, when any
};
bool read_tail(store::LogFile& log, Tail& tail);

// The first whole record; false when there is none or on a read error.
bool read_first(store::LogFile& log, Entry& first);

// The whole log (memory as large as the log: the walks below read a block at a time).
bool read_all(store::LogFile& log, std::vector<unsigned char>& bytes);

// Every whole record from offset from up to to, oldest first, read a block at a time; at is its
// offset and bytes/len its bytes. each returns false to stop. end is set after the last whole
// record visited (from when none). False only on a read error.
using Visit = std::function<bool(const Entry&, const unsigned char* bytes, std::size_t len, long long at)>;
bool walk_forward(store::LogFile& log, long long from, long long to, const Visit& each, long long& end);
// Every whole record ending by to (the file's end when to < 0), newest first, read from there
// back a block at a time; each returns false to stop. False only on a read error.
bool walk_back(store::LogFile& log, const std::function<bool(const Entry&)>& each, long long to = -1);

}  // namespace history
