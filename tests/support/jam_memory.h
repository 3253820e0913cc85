// A JAM base held in memory for the reader's tests and its fuzz target: the four files as
// byte strings, and a writer that lays messages out as a tosser does (header, subfields,
// index entry, text), which a test then damages where it wants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ftn/jam.h"

namespace jam_test {

class MemoryJam final : public ftn::jam::JamFiles {
public:
    std::string header, text, index, lastread;

    bool read_at(ftn::jam::File f, std::uint64_t offset, void* buf, std::size_t n) override;
    std::uint64_t size(ftn::jam::File f) override { return file(f).size(); }
    std::string& file(ftn::jam::File f);
};

struct NewMessage {
    std::string from = "Joe";
    std::string to = "IBBS1LINE";
    std::string subject = "InterBBS Oneliner";
    std::string msgid = "99:1/200 00000001";
    std::vector<std::string> kludges;  // FTSKLUDGE subfields: "CHRS: UTF-8 4"
    std::string tzutc;                 // a TZUTCINFO subfield when not empty
    std::string text = "Author: Joe\rSource: Board B\rOneliner: hello\r";
    std::uint32_t attribute = ftn::jam::MSG_TYPE_ECHO;
    std::uint32_t date_written = 1800000000;
};

// An empty base (header only) numbered from base_number.
MemoryJam empty_base(std::uint32_t base_number = 1);
// Appends a message numbered next in the index; returns where its header went in .JHR.
std::uint32_t add_message(MemoryJam& base, const NewMessage& m);

void put32(std::string& s, std::size_t at, std::uint32_t v);

}  // namespace jam_test
