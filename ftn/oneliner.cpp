// The inter-BBS one-liner layout. The data echo that carries it carries other programs' traffic
// too, so a message is taken only when its To name, its subject and its lines all fit.
#include "ftn/oneliner.h"

#include <cstring>

#include "ftn/pipe_codes.h"
#include "kit/text_field.h"

namespace ftn {

namespace {

// Turns a stored wall post into the echomail body lines and back. format_oneliner writes the
// fields in order and carries the colour from the first line into the second; parse_oneliner takes
// the lines in whatever order they come and fills a local result, so out changes only when the
// whole message has been accepted. Both leave the colour codes to pipe_from_stored and
// stored_from_pipe.
constexpr char CR = '\r';
constexpr std::string_view AUTHOR = "Author:";
constexpr std::string_view SOURCE = "Source:";
constexpr std::string_view ONELINER = "Oneliner:";

bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

// The value of a "Name: value" line when it has that name.
bool field(std::string_view line, std::string_view name, std::string_view& value) {
    if (line.substr(0, name.size()) != name) return false;
    value = line.substr(name.size());
    return true;
}

}  // namespace

std::string format_oneliner(const WallPost& post, std::string_view source) {
    std::string out;
    out.append("Author: ").append(post.from, strnlen(post.from, POST_FROM)).push_back(CR);
    out.append("Source: ").append(source).push_back(CR);
    // A copy, because pipe_from_stored moves it to the last colour used: with colour 7, a line1 of
    // "Hi |12|all" becomes "|07Hi |12all", and the second line then opens with |12.
    int colour = post.colour;
    const std::string_view line1{post.line1, strnlen(post.line1, POST_LINE)};
    const std::string_view line2{post.line2, strnlen(post.line2, POST_LINE)};
    out.append("Oneliner: ").append(pipe_from_stored(line1, colour)).push_back(CR);
    if (!line2.empty()) out.append("Oneliner: ").append(pipe_from_stored(line2, colour)).push_back(CR);
    return out;
}

bool parse_oneliner(std::string_view to, std::string_view subject, std::string_view text,
                    Charset set, ParsedOneliner& out) {
    if (!same_nocase(to, ONELINER_TO) || subject != ONELINER_SUBJECT) return false;
    ParsedOneliner parsed;
    bool author = false;
    int lines = 0;
    while (!text.empty()) {
        const std::size_t end = text.find(CR);
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The LF of a CR LF pair ends up here, and would keep the names from matching.
        if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
        std::string_view value;
        if (field(line, AUTHOR, value)) {
            kit::copy_to_field(parsed.post.from, to_pc_text(value, set));
            author = parsed.post.from[0] != '\0';
        } else if (field(line, SOURCE, value)) {
            kit::copy_to_field(parsed.source, to_pc_text(value, set));
        } else if (field(line, ONELINER, value) && lines < 2) {
            const std::string pc = to_pc_text(value, set);
            char* into = lines == 0 ? parsed.post.line1 : parsed.post.line2;
            // Stays -1 when the line opens with no colour, which leaves the post's default.
            int lead = -1;
            stored_from_pipe(pc, into, POST_LINE, POST_CHARACTERS, lines == 0 ? &lead : nullptr);
            if (lines == 0 && lead > 0) parsed.post.colour = static_cast<std::int16_t>(lead);
            // An empty line before the first one with text takes no place: "", "Hi", "there" fill
            // line1 with "Hi" and line2 with "there".
            if (into[0] != '\0' || lines > 0) ++lines;
        }
    }
    if (!author || lines == 0) return false;
    out = parsed;
    return true;
}

}  // namespace ftn
