// The history's log file: where it lies, and its records read from either end. Appends and
// pruning are done by the wall's save, under the wall's lock (wall/wallfile.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/logfile.h"
#include "wall/history.h"

namespace history {

// The history's name: the wall's real path (symbolic links followed) with ".history" added,
// beside the wall's journal, so that every node reaching the wall reaches the same history.
std::string path_for(const char* wall_path);

// A stretch at the log's end, read as far back as needed.
struct Window {
    long long start = 0;               // where bytes begin in the file
    std::vector<unsigned char> bytes;  // the file from start to its end
    long long end = 0;                 // where its last whole record ends (the next append's place)
};
// Reads the log's end back until the stretch holds a whole record older than since (or the
// whole file): every record from since on is then in w. since = INT64_MAX reads back to the
// last whole record only.
bool read_back(kit::LogFile& log, std::int64_t since, Window& w);

// The last whole record and the end the next append goes to; false only on a read error.
struct Tail {
    long long end = 0;      // where the whole records end; beyond it a write was cut short
    bool any = false;       // whether the log holds any whole record
    Entry last;             // the newest one, when any
};
bool read_tail(kit::LogFile& log, Tail& tail);

// The first whole record; false when there is none or on a read error.
bool read_first(kit::LogFile& log, Entry& first);

// The whole log.
bool read_all(kit::LogFile& log, std::vector<unsigned char>& bytes);

}  // namespace history
