// The sysop tool's commands on the history: list and export its posts within days given, the
// web site's pages written into a directory, and posts taken out under the wall's lock.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "kit/logfile.h"
#include "kit/outfile.h"
#include "sysop/cli.h"
#include "wall/history_file.h"
#include "wall/history_save.h"

namespace sysop {
namespace {

// Runs the sysop's commands on the history file, all entered through history_command. Delete
// checks the numbers given and rewrites the file under the wall's lock. The other commands turn
// --since and --until into a Range, read the matching posts without that lock and hand them to a
// formatter. The helpers return an empty optional on success, and a Failure goes straight up
// before later steps run.
constexpr int PER_PAGE = 50;
constexpr int PER_PAGE_MAX = 1000;

// Both days named are included. --until asks day_start for the next day's start, because
// Range::holds leaves until itself out: --until 2024-03-05 keeps posts made before 2024-03-06
// begins. An option not given leaves its bound at the Range default, open on that side.
std::optional<Failure> range_of(const Args& args, Range& range) {
    for (const auto& [option, next] : {std::pair{"--since", false}, std::pair{"--until", true}}) {
        const auto day = args.get(option);
        if (!day) continue;
        if (!day_start(*day, next, next ? range.until : range.since))
            return Failure{USAGE, std::string(option) + " takes a day as YYYY-MM-DD, not '" + *day + "'"};
    }
    return std::nullopt;
}

// The history's posts in the range; a history not made yet holds none.
std::optional<Failure> read_posts(const std::string& wall, const Range& range, std::vector<HistoryPost>& posts) {
    const std::string path = history::path_for(wall.c_str());
    kit::LogFile log;
    std::vector<unsigned char> bytes;
    if (!log.open_read(path.c_str())) {
        // Only ENOENT counts as an empty history, and bytes then stays empty. Other errors, such
        // as denied permission, are reported so that they do not pass for a history without posts.
        if (log.error() != ENOENT) return Failure{NO_WALL, "cannot read the history " + path + ": " + system_text(log.error())};
    } else if (!history::read_all(log, bytes)) {
        return Failure{NO_WALL, "cannot read the history " + path + ": " + system_text(log.error())};
    }
    posts = history_posts(bytes, range);
    return std::nullopt;
}

std::optional<Failure> per_page_of(const Args& args, int& per_page) {
    per_page = PER_PAGE;
    const auto given = args.get("--per-page");
    if (!given) return std::nullopt;
    char* end = nullptr;
    const long n = std::strtol(given->c_str(), &end, 10);
    // *end rejects trailing characters, as in 50x, and a number too large for long comes back as
    // LONG_MAX, over the limit.
    if (given->empty() || *end != '\0' || n < 1 || n > PER_PAGE_MAX)
        return Failure{USAGE, "--per-page takes a number from 1 to " + std::to_string(PER_PAGE_MAX)};
    per_page = static_cast<int>(n);
    return std::nullopt;
}

// The pages written whole into the directory; pages of an earlier, longer export taken away.
std::optional<Failure> write_pages(const std::string& directory, const std::vector<std::pair<std::string, std::string>>& pages) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (!fs::is_directory(directory, ec))
        return Failure{NOT_WRITTEN, "cannot write the pages: " + directory + " is no directory"};
    std::set<std::string> written;
    for (const auto& [name, html] : pages) {
        const std::string path = (fs::path(directory) / name).string();
        int err = 0;
        if (!kit::write_file_whole(path.c_str(), html.data(), html.size(), err))
            return Failure{NOT_WRITTEN, "cannot write " + path + ": " + system_text(err)};
        written.insert(name);
    }
    for (const auto& e : fs::directory_iterator(directory, ec)) {
        const std::string name = e.path().filename().string();
        // Matches page, one or more digits, then .html: in page12.html (11 characters) the first
        // non-digit from position 4 is at 6, which is 11 - 5. Other names, such as page2-old.html,
        // are left alone. This runs after the new pages are written, so a failed write removes
        // nothing.
        const bool page = name.size() > 9 && name.rfind("page", 0) == 0 && name.substr(name.size() - 5) == ".html" &&
                          name.find_first_not_of("0123456789", 4) == name.size() - 5;
        if (page && !written.count(name)) fs::remove(e.path(), ec);
    }
    return std::nullopt;
}

std::optional<Failure> delete_posts(const std::string& wall, const std::vector<std::string>& words) {
    if (words.empty()) return Failure{USAGE, "delete --history needs the numbers of the posts"};
    std::set<std::uint32_t> ids;
    for (const std::string& w : words) {
        // Nine digits at most keep the number within 32 bits, 999999999 being below 4294967295.
        // The digits-only test also refuses a sign or blank that strtoul would accept.
        if (w.empty() || w.size() > 9 || w.find_first_not_of("0123456789") != std::string::npos)
            return Failure{USAGE, "'" + w + "' is not a post's number"};
        ids.insert(static_cast<std::uint32_t>(std::strtoul(w.c_str(), nullptr, 10)));
    }
    const std::string path = history::path_for(wall.c_str());
    // Carries a Failure with its own status out of the callback, whose refused holds only a text;
    // it is preferred over change_wall's result at the end.
    std::optional<Failure> failed;
    // Under the wall's lock, so that no save appends meanwhile; the wall itself is not written.
    auto f = change_wall(wall, [&](fileStruct&, std::string& refused) {
        std::vector<HistoryPost> posts;
        if ((failed = read_posts(wall, Range{}, posts))) return false;
        // All or nothing: with 4 and 9 asked for and only 4 held, 9 remains in missing and the
        // file is not rewritten. The set's order makes the message name the lowest number.
        std::set<std::uint32_t> missing = ids;
        for (const HistoryPost& p : posts) missing.erase(p.id);
        if (!missing.empty()) {
            refused = "the history holds no post " + std::to_string(*missing.begin());
            return false;
        }
        std::size_t dropped = 0;
        int err = 0;
        if (!history::rewrite(path, [&](const history::Entry& e) { return !ids.count(e.id); }, dropped, err))
            failed = Failure{NOT_WRITTEN, "cannot write the history " + path + ": " + system_text(err) +
                                              "; it holds what it held"};
        return false;
    });
    return failed ? failed : f;
}

}  // namespace

std::optional<Failure> history_command(const std::string& wall, const std::string& command, const Args& args) {
    if (command == "delete") return delete_posts(wall, args.words);
    if (!args.words.empty()) return Failure{USAGE, command + " takes no words"};
    Range range;
    if (auto f = range_of(args, range)) return f;
    std::vector<HistoryPost> posts;
    if (auto f = read_posts(wall, range, posts)) return f;
    if (command == "list") return write_output(std::nullopt, list_history(posts, args.get("--plain").has_value()));
    // Commands other than delete and list are handled as exports from here and must carry
    // --format, since its value is used without a test.
    const std::string format = *args.get("--format");
    if (format == "html") {
        const auto directory = args.get("--output");
        if (!directory) return Failure{USAGE, "the history's web pages need --output DIRECTORY"};
        int per_page = 0;
        if (auto f = per_page_of(args, per_page)) return f;
        return write_pages(*directory, history_pages(posts, per_page));
    }
    if (args.get("--per-page")) return Failure{USAGE, "--per-page applies to --format html only"};
    const bool newest_first = args.get("--newest-first").has_value();
    // html has returned above, so a name other than text and ansi means json.
    const Format f = format == "text" ? Format::text : format == "ansi" ? Format::ansi : Format::json;
    return write_output(args.get("--output"), export_messages(shown_of(posts, newest_first), f, newest_first, nullptr));
}

}  // namespace sysop
