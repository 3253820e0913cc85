// What the sysop's commands do to a wall record, and what list and check say of a wall.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "kit/text_field.h"
#include "sysop/sysop.h"
#include "wall/stored_line.h"
#include "wall/wallfile.h"

namespace sysop {
namespace {

// Slots count from 1, so index 0 of the record's arrays is no message. The upper bound is the
// record's own count: with three messages, slot 4 is refused.
bool slot_in_wall(const fileStruct& rec, int slot) { return slot >= 1 && slot <= rec.numOfRecs; }

std::string no_such_slot(const fileStruct& rec, int slot) {
    return "there is no message " + std::to_string(slot) + " (the wall holds " +
           std::to_string(rec.numOfRecs) + ")";
}

// Copies whole fields rather than strings, so the bytes behind a text's end move too. The slots
// must differ, because memcpy does not allow overlap; delete_slots calls it only when they do.
void copy_slot(fileStruct& rec, int to, int from) {
    rec.mesgColor[to] = rec.mesgColor[from];
    std::memcpy(rec.from[to], rec.from[from], FROM_SIZE);
    std::memcpy(rec.line1[to], rec.line1[from], LINE_SIZE);
    std::memcpy(rec.line2[to], rec.line2[from], LINE_SIZE);
}

// Zeroing the full width leaves nothing of the deleted text in the record and makes each field an
// empty, terminated string.
void empty_slot(fileStruct& rec, int slot) {
    rec.mesgColor[slot] = 0;
    std::memset(rec.from[slot], 0, FROM_SIZE);
    std::memset(rec.line1[slot], 0, LINE_SIZE);
    std::memset(rec.line2[slot], 0, LINE_SIZE);
}

// The terminating NUL takes one byte of the field, so a text must be strictly shorter than it: a
// field of 10 holds 9. The length is counted in bytes, and error is written only on refusal.
bool fits(const std::string& text, std::size_t field, const char* what, std::string& error) {
    if (text.size() < field) return true;
    error = std::string("the ") + what + " is " + std::to_string(text.size()) +
            " characters long; at most " + std::to_string(field - 1) + " fit";
    return false;
}

// Looks for the NUL inside the field alone, so a field without one is found without reading into
// its neighbour.
bool terminated(const char* field, std::size_t size) { return std::memchr(field, '\0', size) != nullptr; }

}  // namespace

// Every slot is checked before anything moves, so one bad number refuses the whole request and
// leaves the record as it was. The list is taken by value because it is sorted here.
bool delete_slots(fileStruct& rec, std::vector<int> slots, std::string& error) {
    for (int slot : slots)
        if (!slot_in_wall(rec, slot)) {
            error = no_such_slot(rec, slot);
            return false;
        }
    // The binary search below needs sorted slots; a slot named twice is deleted once.
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    // The rest move down in their order, as if the deleted had never been posted.
    int kept = 0;
    // Deleting 2 and 4 of five messages keeps 1 in place, moves 3 to 2 and 5 to 3; slots 4 and 5
    // are then emptied and the count becomes 3. Since kept never passes k, no message is
    // overwritten before it has been read.
    for (int k = 1; k <= rec.numOfRecs; ++k) {
        if (std::binary_search(slots.begin(), slots.end(), k)) continue;
        if (++kept != k) copy_slot(rec, kept, k);
    }
    // Has to run before the count is lowered, since the old count marks where the leftover copies
    // end.
    for (int k = kept + 1; k <= rec.numOfRecs; ++k) empty_slot(rec, k);
    rec.numOfRecs = static_cast<std::int16_t>(kept);
    return true;
}

void clear_wall(fileStruct& rec) {
    for (int k = 1; k <= rec.numOfRecs; ++k) empty_slot(rec, k);
    rec.numOfRecs = 0;
}

// Changes only the fields whose flag is set, so a set flag with an empty text blanks that field.
// The colour stays as it was.
bool edit_slot(fileStruct& rec, int slot, const Edit& edit, std::string& error) {
    if (!slot_in_wall(rec, slot)) {
        error = no_such_slot(rec, slot);
        return false;
    }
    // All lengths are tested before the first write: a second line that is too long leaves the
    // sender unchanged as well. The first text that fails supplies the error.
    if ((edit.from && !fits(edit.from_text, FROM_SIZE, "sender", error)) ||
        (edit.line1 && !fits(edit.line1_text, LINE_SIZE, "first line", error)) ||
        (edit.line2 && !fits(edit.line2_text, LINE_SIZE, "second line", error)))
        return false;
    // The whole field is written: nothing of the old text stays behind the new one's end.
    const auto put = [](char* field, std::size_t size, const std::string& text) {
        std::memset(field, 0, size);
        kit::copy_to_field(field, size, text);
    };
    if (edit.from) put(rec.from[slot], FROM_SIZE, edit.from_text);
    if (edit.line1) put(rec.line1[slot], LINE_SIZE, edit.line1_text);
    if (edit.line2) put(rec.line2[slot], LINE_SIZE, edit.line2_text);
    return true;
}

// With plain set, the codes are taken out of the two lines only; the sender is shown as stored.
std::string list_wall(const fileStruct& rec, bool plain) {
    std::string out;
    if (rec.numOfRecs == 0) return "The wall is empty.\n";
    for (int k = 1; k <= rec.numOfRecs; ++k) {
        const auto text = [&](const char* line) {
            return utf8_of(plain ? without_codes(line) : std::string(field_text(line, LINE_SIZE)));
        };
        out += std::to_string(k) + "  from " + utf8_of(field_text(rec.from[k], FROM_SIZE)) +
               "  colour " + std::to_string(rec.mesgColor[k]) + "\n";
        out += "    " + text(rec.line1[k]) + "\n    " + text(rec.line2[k]) + "\n";
    }
    return out;
}

// Gathers every finding instead of stopping at the first. Only damaged() marks the wall as not
// whole, so a file that is too long is reported but still passes.
CheckReport check_wall(std::string_view bytes, bool journal_left, bool under_lock) {
    CheckReport report;
    const auto damaged = [&](const std::string& line) {
        report.whole = false;
        report.lines.push_back(line);
    };
    const std::size_t size = sizeof(fileStruct);
    if (bytes.size() < size)
        damaged("size: " + std::to_string(bytes.size()) + " bytes, short of the " + std::to_string(size) +
                " of a whole wall");
    else if (bytes.size() > size)
        report.lines.push_back("size: " + std::to_string(bytes.size()) + " bytes; the door reads the first " +
                               std::to_string(size) + " and leaves the rest");
    else
        report.lines.push_back("size: " + std::to_string(size) + " bytes");
    // The record starts zeroed, so whatever a short file lacks reads as zeros and the later checks
    // can still run.
    fileStruct rec{};
    std::memcpy(&rec, bytes.data(), std::min(bytes.size(), size));
    const int count = rec.numOfRecs;
    if (count < 0 || count > LAST_SLOT)
        damaged("count: " + std::to_string(count) + ", outside 0 to " + std::to_string(LAST_SLOT));
    else
        report.lines.push_back("count: " + std::to_string(count) + " messages");
    // A damaged count must not lead the loop outside the slots: -3 checks no message, and one
    // above LAST_SLOT checks up to LAST_SLOT.
    const int last = std::clamp(count, 0, LAST_SLOT);
    for (int k = 1; k <= last; ++k) {
        if (!terminated(rec.from[k], FROM_SIZE)) damaged("message " + std::to_string(k) + ": the sender has no end");
        if (!terminated(rec.line1[k], LINE_SIZE)) damaged("message " + std::to_string(k) + ": the first line has no end");
        if (!terminated(rec.line2[k], LINE_SIZE)) damaged("message " + std::to_string(k) + ": the second line has no end");
    }
    if (journal_left)
        damaged(std::string("journal: a save ") + (under_lock ? "was cut short" : "is under way or was cut short") +
                "; the next save of any node, or check --repair, finishes it");
    else
        report.lines.push_back("journal: none");
    report.lines.push_back(report.whole ? "The wall is whole." : "The wall needs repair.");
    return report;
}

}  // namespace sysop
