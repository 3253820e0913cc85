// The wall's history as the door and the sysop's tool read it: any file gives records whose
// texts end within their fields and whose bytes are exactly what writing them back gives, in
// order and apart from each other; the place a save appends to lies within the file, right
// after a whole record; and the posting limits read its last records back without harm.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "fuzz/fuzz_door.h"
#include "store/logfile.h"
#include "history/record.h"
#include "history/file.h"
#include "wall/history_settings.h"
#include "wall/post_check.h"

namespace {

template <std::size_t N>
bool ends_inside(const std::array<char, N>& field) {
    return std::memchr(field.data(), '\0', N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t last_end = 0;
    const std::size_t end = history::scan(data, size, [&](const history::Entry& e, std::size_t at, std::size_t len) {
        fuzz::require(at >= last_end && at + len <= size, "records in order, apart, inside the input");
        last_end = at + len;
        fuzz::require(ends_inside(e.caller) && ends_inside(e.from) && ends_inside(e.line1) && ends_inside(e.line2) &&
                          ends_inside(e.origin),
                      "every text of a record ends within its field");
        history::Bytes again{};
        const std::size_t n = history::encode(e, again);
        fuzz::require(n == len && std::memcmp(again.data(), data + at, n) == 0,
                      "a record read is exactly what writing it gives");
    });
    fuzz::require(end == last_end, "the whole records end after the last one");

    fuzz::enter_scratch_dir();
    fuzz::write_file("QUIPWALL.DAT.history", {reinterpret_cast<const char*>(data), size});
    store::LogFile log;
    fuzz::require(log.open_read("QUIPWALL.DAT.history"), "the history opens");
    history::Tail tail;
    fuzz::require(history::read_tail(log, tail), "the history's end is read");
    fuzz::require(tail.end >= 0 && static_cast<std::size_t>(tail.end) <= size, "the append's place is in the file");
    if (tail.any) {
        // The last whole record lies right before the place.
        history::Bytes last{};
        const std::size_t n = history::encode(tail.last, last);
        fuzz::require(n <= static_cast<std::size_t>(tail.end) &&
                          std::memcmp(data + tail.end - static_cast<long>(n), last.data(), n) == 0,
                      "the append goes right after the last whole record");
    }
    history_settings.limits = {10, 3, 255};
    const postlimit::Verdict v = check_posting(log, postlimit::Caller{1, 2, 3}, 1800000000);
    fuzz::require(v.reason == postlimit::Reason::none || v.next >= 1800000000, "a refusal's time is not past");
    fuzz::remove_file("QUIPWALL.DAT.history");
    return 0;
}
