// The journal of a record file changed in place: a file beside it holding the record as it was
// and as it is to be, checksummed, written and synced before the record file is touched. A
// save cut short leaves it behind; whoever takes the file's lock next finishes that save. A save
// that also appends to a log beside the record (its companion) journals that append too: the
// log's length before it and the bytes, so that the save is finished in both files or in none.
// The journal names the file it belongs to, so that one copied or left beside another file is
// never applied to it.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace store::journal {

// The journal's name is the file's companion (store/companion.h, Companion::journal).

// An append to the companion log made in the same save: the bytes go at offset at (the log's
// end of whole records before the save), and the log ends after them.
struct Append {
    long long at = 0;
    const void* data = nullptr;
    std::size_t n = 0;
};
constexpr std::size_t APPEND_MAX = 1 << 20;  // the most one save appends

// Writes the journal whole and syncs it and its directory. The journal gets the file's mode
// and group (where the user may give it), so that another node of that group can read it, and
// names the file by its inode (file.st_ino) and its real path (path less ".journal").
// False with errno set; nothing is left behind then.
bool write(const std::string& path, const struct stat& file, const void* before,
           std::size_t before_len, const void* after, std::size_t n, const Append* append = nullptr);

struct Contents {
    std::vector<unsigned char> before;  // the record as it was (before.size() bytes of it)
    std::vector<unsigned char> after;   // the record as the save wrote it, n bytes
    long long append_at = -1;           // the companion's append, when the save made one
    std::vector<unsigned char> append;
    // Written by a version that did not name the file yet: only the name beside the file says
    // whose it is (see may_finish).
    bool unnamed = false;
};
enum class ReadResult {
    none,        // no journal
    whole,       // a journal with its checksum right
    cut,         // a journal cut short or damaged: the save never touched the file
    foreign,     // a whole journal that names another file (or another file since made here)
    unreadable,  // one that could not be read (errno in error)
};
// file: the record file's fstat, checked against the file the journal names.
ReadResult read(const std::string& path, const struct stat& file, std::size_t n,
                Contents& contents, int& error);

// Whether the file's bytes can be what a save of this journal left: every byte either as it
// was or as it is to be. A file changed since by another save is not.
bool explains(const Contents& contents, const unsigned char* file, std::size_t file_len);

// Whether the save of a journal that explains the file is to be finished. A journal that names
// the file: always. An unnamed one (left by an older version): only when the save had begun
// writing the file, which no journal of another file can explain; a file still exactly as the
// journal's "before" was not touched and stays as it is (its append to the log with it).
bool may_finish(const Contents& contents, const unsigned char* file, std::size_t file_len);

}  // namespace store::journal
