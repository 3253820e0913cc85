// The inter-BBS one-liner layout. The data echo that carries it carries other programs' traffic
// too, so a message is taken only when its To name, its subject and its lines all fit.
#include "ftn/oneliner.h"

#include <array>
#include <cstring>
#include <vector>

#include "ftn/pipe_codes.h"
#include "kit/ascii_case.h"
#include "kit/text_field.h"

namespace ftn {

namespace {

constexpr char CR = '\r';
constexpr std::string_view AUTHOR = "Author:";
constexpr std::string_view SOURCE = "Source:";
constexpr std::string_view ONELINER = "Oneliner:";
// The joined lines in stored codes: two lines of characters and their codes fit it.
constexpr std::size_t JOINED_MOST = 2 * POST_LINE;

// The value of a "Name: value" line when it has that name.
bool field(std::string_view line, std::string_view name, std::string_view& value) {
    if (line.substr(0, name.size()) != name) return false;
    value = line.substr(name.size());
    return true;
}

// Whether a line in pipe codes shows any character.
bool shows_text(std::string_view pipe) {
    char stored[POST_LINE];
    int lead = -1;
    stored_from_pipe(pipe, stored, sizeof stored, 1, &lead);
    return stored[0] != '\0';
}

void append_mark(char* line) {
    const std::size_t n = strnlen(line, POST_LINE);
    if (n + 1 < POST_LINE) {
        line[n] = CUT_MARK;
        line[n + 1] = '\0';
    }
}

// An Oneliner line as a line of the wall, of at most characters characters: when it holds
// more, one fewer and the mark.
void line_of(std::string_view pipe, char* out, std::size_t characters, int* lead) {
    if (stored_from_pipe(pipe, out, POST_LINE, characters, lead)) return;
    stored_from_pipe(pipe, out, POST_LINE - 1, characters - 1, lead);
    append_mark(out);
}

// The colour in force at the end of a stored line that begins in colour.
int colour_after(std::string_view stored, int colour) {
    for (std::size_t i = 0; i < stored.size(); ++i) {
        int v = 0;
        if (const std::size_t length = stored_code_at(stored, i, v)) {
            if (v >= 1 && v <= 15) colour = v;
            i += length - 1;
        }
    }
    return colour;
}

// The head of stored text that a line of characters characters holds, ended at a blank where
// one lies within (the blank is left out), and rest moved past it.
std::string_view wrap(std::string_view& rest, std::size_t characters) {
    std::size_t shown = 0;
    std::size_t blank = std::string_view::npos;
    std::size_t i = 0;
    for (; i < rest.size(); ++i) {
        int v = 0;
        if (const std::size_t length = stored_code_at(rest, i, v)) {
            i += length - 1;
            continue;
        }
        if (rest[i] == ' ') blank = i;
        if (shown == characters) break;
        ++shown;
    }
    std::string_view head = rest;
    if (i >= rest.size()) {
        rest = {};
        return head;
    }
    if (blank != std::string_view::npos && blank > 0) {
        head = rest.substr(0, blank);
        rest.remove_prefix(blank + 1);
    } else {
        head = rest.substr(0, i);
        rest.remove_prefix(i);
    }
    return head;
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
    if (!kit::ascii_iequal(to, ONELINER_TO) || subject != ONELINER_SUBJECT) return false;
    ParsedOneliner parsed;
    bool author = false;
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find(CR);
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
        std::string_view value;
        if (field(line, AUTHOR, value)) {
            kit::copy_to_field(parsed.post.from, to_pc_text(value, set));
            author = parsed.post.from[0] != '\0';
        } else if (field(line, SOURCE, value)) {
            kit::copy_to_field(parsed.source, to_pc_text(value, set));
        } else if (field(line, ONELINER, value) && lines.size() < ONELINER_LINES) {
            std::string pc = to_pc_text(value, set);
            if (shows_text(pc)) lines.push_back(std::move(pc));
        }
    }
    if (!author || lines.empty()) return false;
    WallPost& post = parsed.post;
    int lead = -1;
    if (lines.size() <= 2) {
        line_of(lines[0], post.line1, POST_CHARACTERS, &lead);
        if (lead > 0) post.colour = static_cast<std::int16_t>(lead);
        if (lines.size() == 2) {
            // The layout says the colour each line begins in; the wall's second line goes on
            // in the first's, so a code saying that colour again is no code of the post.
            int second = -1;
            line_of(lines[1], post.line2, POST_CHARACTERS, &second);
            if (second > 0 && second != colour_after(post.line1, post.colour))
                line_of(lines[1], post.line2, POST_CHARACTERS, nullptr);
        }
    } else {
        std::string joined;
        for (const std::string& l : lines) joined.append(joined.empty() ? "" : " ").append(l);
        std::array<char, JOINED_MOST> all{};
        const bool whole = stored_from_pipe(joined, all.data(), all.size(), 2 * JOINED_CHARACTERS + 1, &lead);
        if (lead > 0) post.colour = static_cast<std::int16_t>(lead);
        std::string_view rest = all.data();
        const std::string_view first = wrap(rest, JOINED_CHARACTERS);
        keep_stored(first, post.line1, POST_LINE, JOINED_CHARACTERS);
        const std::string_view after_first = rest;
        const std::string_view second = wrap(rest, JOINED_CHARACTERS);
        if (whole && rest.empty()) {
            keep_stored(second, post.line2, POST_LINE, JOINED_CHARACTERS);
        } else {
            // More than the two lines hold: the second filled up to the mark.
            keep_stored(after_first, post.line2, POST_LINE - 1, JOINED_CHARACTERS - 1);
            append_mark(post.line2);
        }
    }
    out = parsed;
    return true;
}

}  // namespace ftn
