// The drop files of a test caller, line by line as the BBS packages write them.
#include "tests/harness/dropfile_writers.h"

#include <vector>

namespace harness {

namespace {

// Ends every line, the last one too, with CR LF; an empty string still yields a blank line, so the
// fields after it keep their positions.
std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace

// The time left goes in twice, first as seconds and then as minutes: 45 gives 2700 and 45.
std::string door_sys(const Caller& c) {
    const std::string n = std::to_string(c.node);
    return crlf_lines({
        "COM1:", "38400", "8", n, "38400", "Y", "N", "Y", "Y",
        c.name, c.location, "802-555-0142", "802-555-0199", "XXXXXX",
        std::to_string(c.security), "214", "03/14/24", std::to_string(c.minutes * 60),
        std::to_string(c.minutes), c.ansi ? "GR" : "NG", "24", "N", "1,2,3", "1", "12/31/25",
        "57", "Z", "12", "48", "0", "2048", "07/21/71", "C:\\BBS\\MAIN", "C:\\BBS\\GEN",
        "Arlo Pennick", c.handle, "04:00", "Y", "N", "Y", "7", "0", "03/10/24", "19:42",
        "21:05", "9999", "0", "310", "1544", "Likes word games", "31", "89",
    });
}

// "Harriet Vole" splits into Harriet and Vole; further blanks stay in the last name. Without a
// blank, substr(0, npos) takes the whole name and the last name becomes an empty line, which keeps
// the count at 13.
std::string dorinfo_def(const Caller& c) {
    const std::size_t blank = c.name.find(' ');
    const std::string first = c.name.substr(0, blank);
    const std::string last = blank == std::string::npos ? "" : c.name.substr(blank + 1);
    return crlf_lines({
        "HARBOR BBS", "ARLO", "PENNICK", "COM1", "38400 BAUD,N,8,1", "0", first, last, c.location,
        c.ansi ? "1" : "0", std::to_string(c.security), std::to_string(c.minutes), "-1",
    });
}

// avatar is tested before ansi, so it wins although ansi is true by default. Only the number of fd
// is written; the descriptor must be open under that same number in the door.
std::string door32_sys(const Caller& c, int fd) {
    return crlf_lines({
        "2", std::to_string(fd), std::to_string(c.bps), "HarborBBS 2.1", "57", c.name, c.handle,
        std::to_string(c.security), std::to_string(c.minutes), c.avatar ? "2" : c.ansi ? "1" : "0",
        std::to_string(c.node),
    });
}

}  // namespace harness
