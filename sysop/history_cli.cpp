// The sysop tool's commands on the history: list and export its posts within days given, the
// web site's pages written into a directory, and posts taken out under the wall's lock.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "store/logfile.h"
#include "store/outfile.h"
#include "store/recordfile.h"
#include "sysop/cli.h"
#include "history/file.h"
#include "history/save.h"
#include "store/companion.h"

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

// Each post of the history in the range, oldest first or newest first, read a block at a time
// (any size of history takes the memory of one); a history not made yet holds none. each
// returns false to stop. upto, when given, keeps to the records that ended by that offset
// (what an earlier count saw) and is set to where the walk's records end.
std::optional<Failure> each_post(const std::string& wall, const Range& range, bool newest_first,
                                 const std::function<bool(const HistoryPost&)>& each, long long* upto = nullptr) {
    const std::string path = store::companion_path(wall.c_str(), store::Companion::history);
    store::LogFile log;
    if (!log.open_read(path.c_str())) {
        if (log.error() == ENOENT) return std::nullopt;
        return Failure{NO_WALL, "cannot read the history " + path + ": " + system_text(log.error())};
    }
    const auto one = [&](const history::Entry& e) { return !range.holds(e.time) || each(post_of(e)); };
    const long long size = log.size();
    const long long to = upto && *upto >= 0 ? std::min(*upto, size) : size;
    if (upto) *upto = to;
    long long end = 0;
    const bool read = size >= 0 && (newest_first ? history::walk_back(log, one, to)
                                                 : history::walk_forward(log, 0, to, [&](const history::Entry& e, const unsigned char*,
                                                                                         std::size_t, long long) { return one(e); }, end));
    if (!read) return Failure{NO_WALL, "cannot read the history " + path + ": " + system_text(log.error())};
    return std::nullopt;
}

// The posts in the range, and where the history's records ended for the count: the walk that
// follows keeps to them, so that a post made meanwhile waits for the next export.
std::optional<Failure> count_posts(const std::string& wall, const Range& range, std::size_t& count, long long& upto) {
    count = 0;
    upto = -1;
    return each_post(wall, range, false, [&](const HistoryPost&) { return ++count, true; }, &upto);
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

// The number of a page's file name (page2.html: 2); 0 for any other name.
long page_number(const std::string& name) {
    const bool page = name.size() > 9 && name.rfind("page", 0) == 0 && name.substr(name.size() - 5) == ".html" &&
                      name.find_first_not_of("0123456789", 4) == name.size() - 5;
    return page ? std::strtol(name.c_str() + 4, nullptr, 10) : 0;
}

// The history's web pages, newest first, per_page posts a page, each written whole into the
// directory as soon as it is made; pages of an earlier, longer export taken away.
std::optional<Failure> write_pages(const std::string& wall, const Range& range, const std::string& directory,
                                   int per_page) {
    namespace fs = std::filesystem;
    std::size_t count = 0;
    long long upto = -1;
    if (auto f = count_posts(wall, range, count, upto)) return f;
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (!fs::is_directory(directory, ec))
        return Failure{NOT_WRITTEN, "cannot write the pages: " + directory + " is no directory"};
    const std::size_t size = static_cast<std::size_t>(per_page);
    HtmlPages pages;
    pages.count = count == 0 ? 1 : static_cast<int>((count + size - 1) / size);
    std::vector<Shown> page;
    std::optional<Failure> failed;
    const auto put_page = [&] {
        const std::string path = (fs::path(directory) / pages.name(pages.page)).string();
        const std::string html = export_messages(page, Format::html, true, &pages);
        int err = 0;
        if (!store::write_file_whole(path.c_str(), html.data(), html.size(), err))
            failed = Failure{NOT_WRITTEN, "cannot write " + path + ": " + system_text(err)};
        page.clear();
        ++pages.page;
        return !failed;
    };
    // A history rewritten meanwhile (a prune, a deletion) may hold fewer: pages as far as they go.
    if (auto f = each_post(wall, range, true, [&](const HistoryPost& p) {
            if (pages.page > pages.count) return false;
            page.push_back(shown_of(p));
            return page.size() < size || put_page();
        }, &upto))
        return f;
    while (!failed && pages.page <= pages.count) put_page();
    if (failed) return failed;
    for (const auto& e : fs::directory_iterator(directory, ec)) {
        const std::string name = e.path().filename().string();
        const long n = page_number(name);
        if (n != 0 && (n > pages.count || name != pages.name(static_cast<int>(n)))) fs::remove(e.path(), ec);
    }
    return std::nullopt;
}

// The posts in the range exported in one file (or on standard output), a post at a time.
std::optional<Failure> export_posts(const std::string& wall, const Range& range, Format format, bool newest_first,
                                    const std::optional<std::string>& file) {
    std::size_t count = 0;
    long long upto = -1;
    if (format == Format::json)
        if (auto f = count_posts(wall, range, count, upto)) return f;
    Exporter exporter(format, newest_first, count, nullptr);
    Output out;
    if (auto f = out.begin(file)) return f;
    if (auto f = out.write(exporter.head())) return f;
    std::optional<Failure> failed;
    std::size_t written = 0;
    if (auto f = each_post(wall, range, newest_first, [&](const HistoryPost& p) {
            if (format == Format::json && written == count) return false;  // never more than the count
            ++written;
            return !(failed = out.write(exporter.message(shown_of(p))));
        }, &upto))
        return f;
    if (failed) return failed;
    if (auto f = out.write(exporter.end())) return f;
    return out.finish();
}

std::optional<Failure> list_posts(const std::string& wall, const Range& range, bool plain) {
    Output out;
    if (auto f = out.begin(std::nullopt)) return f;
    std::optional<Failure> failed;
    bool any = false;
    if (auto f = each_post(wall, range, false, [&](const HistoryPost& p) {
            any = true;
            return !(failed = out.write(list_entry(p, plain)));
        }))
        return f;
    if (failed) return failed;
    if (!any)
        if (auto f = out.write(NO_POST_IN_TIME)) return f;
    return out.finish();
}

std::optional<Failure> delete_posts(const std::string& wall, const std::vector<std::string>& words) {
    if (words.empty()) return Failure{USAGE, "delete --history needs the numbers of the posts"};
    std::set<std::uint32_t> ids;
    for (const std::string& w : words) {
        if (w.empty() || w.size() > 9 || w.find_first_not_of("0123456789") != std::string::npos)
            return Failure{USAGE, "'" + w + "' is not a post's number"};
        ids.insert(static_cast<std::uint32_t>(std::strtoul(w.c_str(), nullptr, 10)));
    }
    const std::string path = store::companion_path(wall.c_str(), store::Companion::history);
    std::optional<Failure> failed;
    // Under the wall's lock, so that no save appends meanwhile; the wall itself is not written.
    auto f = change_wall(wall, [&](fileStruct&, std::string& refused) {
        std::set<std::uint32_t> missing = ids;
        if ((failed = each_post(wall, Range{}, false, [&](const HistoryPost& p) {
                 missing.erase(p.id);
                 return !missing.empty();
             })))
            return false;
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
    // No wall where the tool looks: said so, and nothing written or replaced (an export's
    // earlier pages stay as they were).
    store::RecordFile there;
    if (!there.open_read(wall.c_str()))
        return Failure{NO_WALL, "cannot read the wall " + wall + ": " + system_text(there.error())};
    there.close();
    if (command == "delete") return delete_posts(wall, args.words);
    if (!args.words.empty()) return Failure{USAGE, command + " takes no words"};
    Range range;
    if (auto f = range_of(args, range)) return f;
    if (command == "list") return list_posts(wall, range, args.get("--plain").has_value());
    const std::string format = *args.get("--format");
    if (format == "html") {
        const auto directory = args.get("--output");
        if (!directory) return Failure{USAGE, "the history's web pages need --output DIRECTORY"};
        int per_page = 0;
        if (auto f = per_page_of(args, per_page)) return f;
        return write_pages(wall, range, *directory, per_page);
    }
    if (args.get("--per-page")) return Failure{USAGE, "--per-page applies to --format html only"};
    const Format f = format == "text" ? Format::text : format == "ansi" ? Format::ansi : Format::json;
    return export_posts(wall, range, f, args.get("--newest-first").has_value(), args.get("--output"));
}

}  // namespace sysop
