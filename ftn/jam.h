// A JAM message base read as tossers leave it: the base header, and the messages of the area
// numbered after a given one, each from its index entry, its header and subfields in .JHR and
// its text in .JDT. Every length is bounded by the file it points into and by limits of its
// own, and no CRC field is relied on: tossers in the field write some of them wrongly. The
// files are reached through JamFiles, so that this reader stays with bytes and numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ftn/echomail.h"

namespace ftn::jam {

enum class File { header, text, index, lastread };

// The four files of a base, however they are opened.
class JamFiles {
public:
    virtual ~JamFiles() = default;
    // Exactly n bytes at offset into buf, or false (short file, error).
    virtual bool read_at(File f, std::uint64_t offset, void* buf, std::size_t n) = 0;
    // The file's size in bytes; 0 when it is missing.
    virtual std::uint64_t size(File f) = 0;
};

constexpr std::size_t BASE_HEADER_SIZE = 1024;
constexpr std::size_t MESSAGE_HEADER_SIZE = 76;
constexpr std::size_t INDEX_ENTRY_SIZE = 8;
constexpr std::size_t LASTREAD_SIZE = 16;
// Limits of one message past which it is taken for damage and passed over.
constexpr std::uint32_t MAX_SUBFIELDS = 64 * 1024;  // bytes of subfields
constexpr std::uint32_t MAX_TEXT_BYTES = 64 * 1024;
// Index entries one call looks at, at most: a base of deleted messages is read on by the
// next call from where this one stopped.
constexpr std::size_t MAX_LOOKED = 64 * 1024;

constexpr std::uint32_t MSG_LOCAL = 0x00000001;
constexpr std::uint32_t MSG_TYPE_ECHO = 0x01000000;
constexpr std::uint32_t MSG_DELETED = 0x80000000;

struct BaseHeader {
    std::uint32_t created = 0;
    std::uint32_t mod_counter = 0;
    std::uint32_t active = 0;
    std::uint32_t base_number = 1;  // the number of the index's first entry
};

// False when .JHR is shorter than its header or does not begin with "JAM\0".
bool read_base_header(JamFiles& files, BaseHeader& out);

// The highest message number the index has room for (base_number - 1 when it is empty).
std::uint32_t highest_number(JamFiles& files, const BaseHeader& base);

struct Message {
    std::uint32_t number = 0;
    std::uint32_t attribute = 0;
    std::uint32_t date_written = 0;  // seconds since 1970 by the writer's clock
    std::uint32_t date_processed = 0;
    ArrivedMessage text;  // names, subject, kludges and text, as carried
};

struct ReadResult {
    std::uint32_t last = 0;     // the number of the last message looked at (after, if none)
    std::size_t delivered = 0;  // handed to each
    std::size_t deleted = 0;    // passed over: deleted, or an index entry for none
    std::size_t damaged = 0;    // passed over: a header or text the files cannot hold
    bool base_ok = false;       // the base header was read
    bool renumbered = false;    // after lay past the base's last message: read from its first
};

// Hands each message numbered after `after` to each, in number order, at most `most` of
// them and looking at no more than MAX_LOOKED entries (deleted ones and damaged ones are
// passed over, and count toward the position but not toward most). each returns false to
// stop (that message still counts as looked at). Numbers begin at the base's BaseMsgNum. A
// position past the base's last message means the base was packed, renumbered or made anew
// since: it is read from its first message again (renumbered), and the seen set absorbs what
// was read before.
ReadResult read_after(JamFiles& files, std::uint32_t after, std::size_t most,
                      const std::function<bool(const Message&)>& each);

// The CRC-32 of the lowercased text without the final inversion, as JAM keys its index and
// its lastread records.
std::uint32_t crc32_lower(std::string_view text);

struct LastRead {
    std::uint32_t user_crc = 0;
    std::uint32_t user_id = 0;
    std::uint32_t last_read = 0;
    std::uint32_t high_read = 0;
};
// The lastread record of the user whose CRC is user_crc, and its index among the records;
// false when there is none.
bool find_lastread(JamFiles& files, std::uint32_t user_crc, LastRead& out, std::size_t& index);
// A lastread record's 16 bytes.
void encode_lastread(const LastRead& r, unsigned char (&out)[LASTREAD_SIZE]);

}  // namespace ftn::jam
