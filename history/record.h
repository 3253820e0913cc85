// The wall's history: every post the wall took, kept in a log beside the wall with what the
// wall file cannot hold (when, on which node, by which caller, how it was signed, where from).
// This header is the record and its bytes; file.h reads and writes the log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "kit/text_field.h"
#include "ftn/post.h"

namespace history {

constexpr int NAME_SIZE = 36;    // the caller's name as the drop file gave it
constexpr int ORIGIN_SIZE = 80;  // the board a post taken from another board came from

// One post. Texts are the PC character set, ended inside their fields; caller is empty when
// the sysop keeps no names (its key stays, so posting limits still know the caller).
struct Entry {
    std::uint32_t id = 0;         // the history's serial number, from 1, never given twice
    std::int64_t time = 0;        // seconds since 1970 (UTC)
    std::uint16_t node = 0;
    std::uint16_t user_num = 0;   // the caller's record number on the BBS, from the drop file
    std::uint32_t caller_key = 0; // name_key of the caller's name
    ftn::Signed how = ftn::Signed::unknown;  // for a post from another board, the origin names it
    std::int16_t colour = 0;      // the message's colour as the wall stores it
    std::array<char, NAME_SIZE> caller{};
    std::array<char, ftn::POST_FROM> from{};
    std::array<char, ftn::POST_LINE> line1{};
    std::array<char, ftn::POST_LINE> line2{};
    std::array<char, ORIGIN_SIZE> origin{};  // empty for a post made on this board
};

// A caller's name reduced to a number that tells callers apart without keeping the name: the
// CRC-32 of the name with ASCII letters in upper case (drop files differ in case).
std::uint32_t name_key(const char* name, std::size_t size);

// Copies a text of at most size bytes (it may end sooner) into a record's field, bounded and
// ended inside it.
template <std::size_t N>
void put_text(std::array<char, N>& field, const char* text, std::size_t size = N) {
    kit::copy_to_field(field.data(), N, text ? std::string_view(text, strnlen(text, size)) : std::string_view());
}

// The bytes of one record: a mark, the length, the fields, a CRC-32 over all of it and the
// length once more at the end, so that the log can be walked from either end and a record cut
// short or damaged is seen as such. No stored text holds a NUL and every record does, so no
// caller's text can pass for a record.
constexpr std::size_t HEAD_SIZE = 37;
constexpr std::size_t TAIL_SIZE = 6;
constexpr std::size_t MAX_RECORD =
    HEAD_SIZE + (NAME_SIZE - 1) + (ftn::POST_FROM - 1) + 2 * (ftn::POST_LINE - 1) + (ORIGIN_SIZE - 1) + TAIL_SIZE;
constexpr std::size_t MIN_RECORD = HEAD_SIZE + TAIL_SIZE;
using Bytes = std::array<unsigned char, MAX_RECORD>;

// The record of e in out; its length.
std::size_t encode(const Entry& e, Bytes& out);
// A whole record starting at at, of at most avail bytes: true with e and its length.
bool decode(const unsigned char* at, std::size_t avail, Entry& e, std::size_t& len);

// Every whole record in bytes[0, n), in order, each with its offset and length. A stretch that
// is no record (damage, a write cut short) is skipped to the next whole record. Returns where
// the last whole record ends: bytes after it are a cut write, and the next append goes there.
using EachRecord = std::function<void(const Entry&, std::size_t offset, std::size_t len)>;
std::size_t scan(const unsigned char* bytes, std::size_t n, const EachRecord& each);

}  // namespace history
