// The command line of quipwall-sysop: the wall found as the door finds it, each command run on
// it through the door's store (the same lock, journal and file), and a one-line message with
// its own exit status for every failure.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "door/config.h"
#include "store/outfile.h"
#include "kit/path.h"
#include "store/recordfile.h"
#include "kit/signals.h"
#include "sysop/cli.h"
#include "sysop/sysop.h"
#include "wall/wallfile.h"

namespace sysop {

// Splits argv from i on; takes_value says which options have a value.
std::optional<Failure> parse_args(int argc, char** argv, int i, const std::vector<std::string>& flags,
                                  const std::vector<std::string>& valued, Args& args) {
    // Words and options may come in any order, so "delete 3 --history 5" gives the words 3 and 5
    // and the option --history. Which words make sense is left to the caller.
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        // Only a leading "--" makes an option: "-3" is a word, while a bare "--" is looked up like
        // any option and refused as unknown when no list holds it.
        if (a.rfind("--", 0) != 0) {
            args.words.push_back(a);
            continue;
        }
        const bool is_flag = std::find(flags.begin(), flags.end(), a) != flags.end();
        const bool is_valued = std::find(valued.begin(), valued.end(), a) != valued.end();
        if (!is_flag && !is_valued) return Failure{USAGE, "unknown option " + a + " (see --help)"};
        // Checked before argv[++i] below reads the value. The next argument is taken whatever it
        // looks like: "--from --line1" gives --from the value "--line1".
        if (is_valued && i + 1 >= argc) return Failure{USAGE, a + " needs a value"};
        // A repeated option is stored again instead of refused, and Args::get returns the last:
        // "--from A --from B" means B.
        args.options.emplace_back(a, is_valued ? argv[++i] : "");
    }
    return std::nullopt;
}

// The text is copied into a string at once, because strerror may reuse its buffer on the next
// call.
std::string system_text(int err) { return std::strerror(err); }

namespace {

void pause(int ms) { store::pause_ms(ms); }
// A warning on stderr and not a Failure, so it neither mixes with output sent to stdout nor sets
// the exit status.
void no_locking() {
    std::fprintf(stderr, "quipwall-sysop: this system has no region locks; changing the wall without one\n");
}
constexpr wallfile::Hooks TOOL_WAITS{pause, no_locking};

}  // namespace

// Wraps edit for wallfile::change and turns the outcome into a Failure with its exit status. An
// edit must fill its string exactly when it returns false: any text found there afterwards is
// reported as a refusal with nothing changed.
std::optional<Failure> change_wall(const std::string& path,
                                   const std::function<bool(fileStruct&, std::string&)>& edit) {
    fileStruct rec{};
    // Lives outside the callback so that the reason edit gives is still there once
    // wallfile::change has returned.
    std::string refused;
    int err = 0;
    const wallfile::Outcome outcome = wallfile::change(
        path.c_str(), rec, TOOL_WAITS, [&](fileStruct& r) { return edit(r, refused); }, err);
    // Tested before the outcome, so a refusal by edit is reported as wrong use with its own
    // reason, whichever outcome came back with it.
    if (!refused.empty()) return Failure{USAGE, refused + "; nothing was changed"};
    switch (outcome) {
    case wallfile::Outcome::stored: return std::nullopt;
    case wallfile::Outcome::not_writable:
    case wallfile::Outcome::open_failed:
        // Only a missing file counts as no wall. Another error, such as EACCES on a read-only
        // wall, means the wall is there but could not be written.
        return Failure{err == ENOENT ? NO_WALL : NOT_WRITTEN,
                       "cannot open the wall " + path + " for writing: " + system_text(err)};
    case wallfile::Outcome::lock_refused:
        return Failure{LOCKED, "the wall " + path + " stayed locked by another node; nothing was changed"};
    case wallfile::Outcome::write_failed:
        return Failure{NOT_WRITTEN, "cannot write the wall " + path + ": " + system_text(err) +
                                        "; it holds what it held"};
    }
    // An outcome without a case of its own ends here as success, so one added to wallfile::Outcome
    // needs a case above.
    return std::nullopt;
}

std::optional<Failure> Output::begin(const std::optional<std::string>& file) {
    // Remembered because write and finish choose between the file and stdout by it; begin
    // therefore has to come first. Without a file, out_ is not used at all.
    file_ = file;
    int err = 0;
    if (file_ && !out_.begin(file_->c_str(), err)) return Failure{NOT_WRITTEN, "cannot write " + *file_ + ": " + system_text(err)};
    return std::nullopt;
}

std::optional<Failure> Output::write(const std::string& text) {
    int err = 0;
    if (!file_) {
        // A short count is a failure. An empty text passes, since 0 bytes written equals its size
        // of 0.
        if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return std::nullopt;
        return Failure{NOT_WRITTEN, "cannot write the output"};
    }
    if (out_.write(text.data(), text.size(), err)) return std::nullopt;
    return Failure{NOT_WRITTEN, "cannot write " + *file_ + ": " + system_text(err)};
}

std::optional<Failure> Output::finish() {
    int err = 0;
    if (!file_) {
        // stdout is buffered, so a full disk or a closed pipe may show only when the buffer is
        // flushed. Without this check such a loss would still end with status 0.
        if (std::fflush(stdout) == 0) return std::nullopt;
        return Failure{NOT_WRITTEN, "cannot write the output"};
    }
    if (out_.finish(err)) return std::nullopt;
    return Failure{NOT_WRITTEN, "cannot write " + *file_ + ": " + system_text(err)};
}

// The three steps of Output for a text already complete. A failure in begin or write returns
// before finish, so the file named is not replaced by part of the text.
std::optional<Failure> write_output(const std::optional<std::string>& file, const std::string& text) {
    Output out;
    if (auto f = out.begin(file)) return f;
    if (auto f = out.write(text)) return f;
    return out.finish();
}

namespace {

// The options listed here are accepted elsewhere: --wall, --config and --help in the loop of run,
// the others by the lists given to parse_args. A change in one place needs the same change in the
// other.
const char* const USAGE_TEXT =
    "Usage: quipwall-sysop [--wall PATH | --config FILE] COMMAND [ARGUMENTS]\n"
    "Looks after the QuipWall message wall, safely while callers post on every node.\n"
    "\n"
    "Commands:\n"
    "  list [--plain]                  every message with its number, sender, colour and lines\n"
    "                                  (--plain: colour codes taken out)\n"
    "  delete N...                     take out messages N..., the rest closing up in order\n"
    "  clear                           take out every message\n"
    "  edit N [--from TEXT] [--line1 TEXT] [--line2 TEXT]\n"
    "                                  correct message N\n"
    "  export --format text|ansi|html|json [--output FILE] [--newest-first]\n"
    "                                  the wall as a bulletin or for a web page\n"
    "  check [--repair]                whether the wall is whole; --repair mends it\n"
    "\n"
    "  list --history [--plain] [--since DAY] [--until DAY]\n"
    "                                  every post the history keeps (DAY: YYYY-MM-DD), with\n"
    "                                  its number, time, node and the caller's name\n"
    "  export --history --format text|ansi|json [--output FILE] [--newest-first] [--since DAY]\n"
    "         [--until DAY]            the history's posts, never the callers' names\n"
    "  export --history --format html --output DIRECTORY [--per-page N] [--since DAY] [--until DAY]\n"
    "                                  web pages, newest first, N posts a page (50), linked\n"
    "  delete --history N...           take posts N... out of the history\n"
    "\n"
    "  network                         the wall's echo: address, area, pending exports, last\n"
    "                                  import, refused boards and authors\n"
    "  network send                    put the pending posts' packets where the tosser takes them\n"
    "  network import                  take the area's new posts onto the wall (after a toss)\n"
    "\n"
    "Options:\n"
    "  --wall PATH     the wall file (default: QUIPWALL.DAT in the current directory)\n"
    "  --config FILE   QUIPWALL.CFG: the wall is in its DoorDir, or beside it\n"
    "  --help          this text\n"
    "\n"
    "Exit status: 0 done, 1 wrong use, 2 no wall, 3 wall damaged, 4 wall locked by another\n"
    "node, 5 not written. See quipwall-sysop(1).\n";

// Prints the message and hands back the status for run to return. The message goes through "%s"
// because it can hold a path or word as typed, with percent signs in it.
int fail(const Failure& f) {
    std::fprintf(stderr, "quipwall-sysop: %s\n", f.message.c_str());
    return f.status;
}

using kit::path_buf;

std::optional<int> slot_number(const std::string& word) {
    // At most four digits and nothing else, so atoi cannot overflow and the result lies in 0 to
    // 9999: "007" gives 7, while "12345" and "-1" give nothing. Whether a message has that number
    // is not asked here.
    if (word.empty() || word.size() > 4 || word.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::atoi(word.c_str());
}

// Reads the wall as the door does, never making one.
std::optional<Failure> read_wall(const std::string& path, fileStruct& rec) {
    int err = 0;
    // Every failure to read counts as no wall, a refused permission too; the system's text in the
    // message tells them apart.
    if (!wallfile::read(path.c_str(), rec, pause, err))
        return Failure{NO_WALL, "cannot read the wall " + path + ": " + system_text(err)};
    return std::nullopt;
}

std::optional<Failure> converted(const std::optional<std::string>& utf8, const char* what, std::string& out) {
    // An option that was not given passes and leaves out as it was.
    if (utf8 && !cp437_of(*utf8, out))
        return Failure{USAGE, std::string("the ") + what +
                                  " holds a character that the PC character set lacks, a control character, or "
                                  "bytes that are not UTF-8"};
    return std::nullopt;
}

// The options that choose posts by their time or make pages are the history's alone.
std::optional<Failure> history_only(const Args& args) {
    // With --history all three options pass on. Without it, list can fail here only on --since or
    // --until, since its parse_args call has already refused --per-page as unknown; export can
    // fail on any of the three.
    if (args.get("--history")) return std::nullopt;
    for (const char* option : {"--since", "--until", "--per-page"})
        if (args.get(option)) return Failure{USAGE, std::string(option) + " applies to --history only"};
    return std::nullopt;
}

std::optional<Failure> run_command(const std::string& path, const std::string& command, int argc,
                                   char** argv, int at) {
    // Filled by the parse_args call of the branch taken, each with the options that command
    // allows. at is the index of the first argument after the command. Options and words are
    // checked before the wall is opened, so a mistyped command does not wait for a lock.
    Args args;
    if (command == "list") {
        if (auto f = parse_args(argc, argv, at, {"--plain", "--history"}, {"--since", "--until"}, args)) return f;
        if (auto f = history_only(args)) return f;
        // Handed over before the check on words below, which holds for the wall's list only;
        // history_command gets the words as typed.
        if (args.get("--history")) return history_command(path, command, args);
        if (!args.words.empty()) return Failure{USAGE, "list takes no words"};
        fileStruct rec{};
        if (auto f = read_wall(path, rec)) return f;
        return write_output(std::nullopt, list_wall(rec, args.get("--plain").has_value()));
    }
    if (command == "delete") {
        if (auto f = parse_args(argc, argv, at, {"--history"}, {}, args)) return f;
        // Must come before the numbers are parsed: slot_number refuses more than four digits, and
        // a post's number in the history may be longer. "delete --history 123456" passes its word
        // on untouched.
        if (args.get("--history")) return history_command(path, command, args);
        if (args.words.empty()) return Failure{USAGE, "delete needs the numbers of the messages"};
        // All numbers are gathered first, so one bad word stops the command before the wall is
        // opened: "delete 3 x" takes out nothing. Duplicates are kept as typed.
        std::vector<int> slots;
        for (const std::string& w : args.words) {
            const auto n = slot_number(w);
            if (!n) return Failure{USAGE, "'" + w + "' is not a message number"};
            slots.push_back(*n);
        }
        // One change for all the numbers, so they are handled under one lock and in one save
        // instead of each shifting the wall for the next.
        return change_wall(path, [&](fileStruct& r, std::string& e) { return delete_slots(r, slots, e); });
    }
    if (command == "clear") {
        if (auto f = parse_args(argc, argv, at, {}, {}, args)) return f;
        if (!args.words.empty()) return Failure{USAGE, "clear takes no words"};
        return change_wall(path, [](fileStruct& r, std::string&) {
            clear_wall(r);
            return true;
        });
    }
    if (command == "edit") {
        if (auto f = parse_args(argc, argv, at, {}, {"--from", "--line1", "--line2"}, args)) return f;
        if (args.words.size() != 1) return Failure{USAGE, "edit needs one message number"};
        const auto n = slot_number(args.words[0]);
        if (!n) return Failure{USAGE, "'" + args.words[0] + "' is not a message number"};
        Edit edit;
        // Whether an option was given is kept apart from its text: --line2 "" sets line2 to true
        // with an empty text, while leaving the option out keeps line2 false.
        edit.from = args.get("--from").has_value();
        edit.line1 = args.get("--line1").has_value();
        edit.line2 = args.get("--line2").has_value();
        if (!edit.from && !edit.line1 && !edit.line2)
            return Failure{USAGE, "edit needs --from, --line1 or --line2"};
        // The texts are converted before change_wall, so a character the wall cannot hold is
        // refused without taking the lock.
        if (auto f = converted(args.get("--from"), "sender", edit.from_text)) return f;
        if (auto f = converted(args.get("--line1"), "first line", edit.line1_text)) return f;
        if (auto f = converted(args.get("--line2"), "second line", edit.line2_text)) return f;
        return change_wall(path, [&](fileStruct& r, std::string& e) { return edit_slot(r, *n, edit, e); });
    }
    if (command == "export") {
        if (auto f = parse_args(argc, argv, at, {"--newest-first", "--history"},
                                {"--format", "--output", "--since", "--until", "--per-page"}, args))
            return f;
        if (auto f = history_only(args)) return f;
        if (!args.words.empty()) return Failure{USAGE, "export takes no words"};
        // The format is checked ahead of the --history branch, so a missing or unknown one gets
        // the same message for the wall and the history. The parsed value is used for the wall
        // only; history_command receives the options themselves.
        const auto name = args.get("--format");
        Format format = Format::text;
        if (!name) return Failure{USAGE, "export needs --format text, ansi, html or json"};
        if (*name == "text") format = Format::text;
        else if (*name == "ansi") format = Format::ansi;
        else if (*name == "html") format = Format::html;
        else if (*name == "json") format = Format::json;
        else return Failure{USAGE, "unknown format '" + *name + "': text, ansi, html or json"};
        if (args.get("--history")) return history_command(path, command, args);
        fileStruct rec{};
        if (auto f = read_wall(path, rec)) return f;
        // Without --output, get returns nothing and write_output sends the export to stdout.
        return write_output(args.get("--output"),
                            export_wall(rec, format, args.get("--newest-first").has_value()));
    }
    if (command == "check") {
        if (auto f = parse_args(argc, argv, at, {"--repair"}, {}, args)) return f;
        if (!args.words.empty()) return Failure{USAGE, "check takes no words"};
        // Read under the wall's lock, as a save reads it: no save is under way then, so the wall
        // is seen whole between two saves and a journal beside it is one cut short. A wall this
        // user may only read is read as it stands.
        store::RecordFile wall;
        // Stays false for a wall opened for reading only and where the system offers no locks; the
        // check then goes on without a lock, and check_wall is told so.
        bool under_lock = false;
        if (wall.open_update(path.c_str())) {
            // Only a refused lock ends the check. An unavailable one lets it continue, since
            // reading changes nothing.
            const store::LockResult locked = wallfile::lock(wall, pause);
            if (locked == store::LockResult::refused)
                return Failure{LOCKED, "the wall " + path + " stayed locked by another node; nothing was changed"};
            under_lock = locked == store::LockResult::locked;
        } else if (!wall.open_read(path.c_str())) {
            return Failure{NO_WALL, "cannot read the wall " + path + ": " + system_text(wall.error())};
        }
        // The size is asked by path and the bytes are read through wall itself. With POSIX's
        // per-process record locks, opening the file a second time here and closing it would drop
        // the lock.
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        std::string bytes(sizeof(fileStruct), '\0');
        const long got = wall.read_start(bytes.data(), bytes.size());
        if (got < 0 || ec)
            return Failure{NO_WALL, "cannot read the wall " + path + ": " + system_text(got < 0 ? wall.error() : ec.value())};
        // Cut to the count read, so a file that is too short reaches check_wall short instead of
        // padded with zeros.
        bytes.resize(static_cast<std::size_t>(got));
        // One extra byte is enough to show the excess: a file 10 bytes longer than fileStruct
        // gives sizeof(fileStruct) + 1 bytes, and one 10 bytes shorter stays as read, its size
        // being equal to the count.
        if (size > bytes.size()) bytes.append(static_cast<std::size_t>(1), '\0');  // longer than a wall
        const CheckReport report = check_wall(bytes, store::journal_exists(path.c_str()), under_lock);
        wall.close();  // the lock goes before anything is written or repaired
        std::string text;
        for (const std::string& line : report.lines) text += line + "\n";
        // The report is printed before the verdict, so its lines appear for a damaged wall too. If
        // it cannot be written, no repair is started.
        if (auto f = write_output(std::nullopt, text)) return f;
        // A whole wall ends here even with --repair, and is not rewritten.
        if (report.whole) return std::nullopt;
        // The repair does not use the bytes read above: the lock has been let go, and another node
        // may have saved since. change_wall takes the lock again for its own work.
        if (!args.get("--repair")) return Failure{DAMAGED, "the wall is damaged; check --repair mends it"};
        // Under the lock: a cut save finished or undone, the record kept to its fields, written whole.
        if (auto f = change_wall(path, [](fileStruct&, std::string&) { return true; })) return f;
        return write_output(std::nullopt, "Repaired.\n");
    }
    // Each branch above returns, so only an unknown name gets here. "network" does not arrive,
    // because run handles it first.
    return Failure{USAGE, "unknown command '" + command + "' (see --help)"};
}

// A path from the current directory on, as far as the current directory can be known.
std::filesystem::path absolute_path(const std::filesystem::path& p) {
    std::error_code ec;
    // An empty path stands for the current directory; it comes from parent_path of a configuration
    // given by its bare name, such as "QUIPWALL.CFG".
    std::filesystem::path full = p.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(p, ec);
    // If the current directory cannot be found, the path is returned as given, which still works
    // for opening files relative to it.
    return ec ? p : full;
}

// The wall's path: --wall as given; with --config, QUIPWALL.DAT in its DoorDir or, without
// one, beside it, since the door reads QUIPWALL.CFG in the directory it starts in and takes a
// relative DoorDir from there; else QUIPWALL.DAT here. Nothing changes directory, so --output
// stays relative to where the sysop is. The path is made absolute: every message names it.
std::optional<Failure> find_wall(const std::optional<std::string>& wall, const std::optional<std::string>& config,
                                 std::string& path) {
    // Replaced below when there is a configuration; run has already refused --wall together with
    // --config.
    std::string wanted = wall ? *wall : wallfile::WALL_FILE;
    if (config) {
        path_buf dir{};
        // A negative result means the file could not be read, 0 that it names no DoorDir, and a
        // positive one that dir holds it.
        const int found = config_door_dir(config->c_str(), dir.data(), dir.size());
        if (found < 0) return Failure{NO_WALL, "cannot read the configuration " + *config + ": " + system_text(errno)};
        std::filesystem::path base = std::filesystem::path(*config).parent_path();
        if (found > 0) {
            path_buf native{};
            kit::dos_to_native(dir.data(), native.data(), native.size());
            // With /bbs/QUIPWALL.CFG, a DoorDir of "data" gives /bbs/data.
            base /= native.data();  // an absolute DoorDir replaces the configuration's directory
        }
        base = absolute_path(base);
        // Checked only when a DoorDir was named. The message shows it both as written and as
        // resolved, so a wrong entry is not mistaken for a missing wall.
        if (found > 0 && !kit::is_directory(base.c_str()))
            return Failure{NO_WALL, "cannot read the wall: DoorDir " + std::string(dir.data()) + " of " + *config +
                                        " is no directory (" + base.string() + ")"};
        wanted = (base / wallfile::WALL_FILE).string();
    }
    path_buf buf{};
    kit::resolve_path(wanted.c_str(), buf.data(), buf.size());
    // An empty buffer is taken to mean that the path did not fit into it.
    if (buf[0] == '\0') return Failure{USAGE, "the path " + wanted + " is too long"};
    path = absolute_path(buf.data()).string();
    return std::nullopt;
}

}  // namespace

int run(int argc, char** argv) {
    // A write past a file-size limit fails as a write (NOT_WRITTEN), instead of killing the tool.
    kit::ignore_write_signals();
    std::optional<std::string> wall, config;
    int i = 1;
    // Only options ahead of the command are read here; a repeated one replaces the earlier value.
    // --help ends the run at once, before any wall is looked for.
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE_TEXT, stdout);
            return OK;
        }
        // The first other argument is taken as the command, even one starting with "--". A --wall
        // after the command is left to parse_args, which refuses it as unknown.
        if (a != "--wall" && a != "--config") break;
        if (i + 1 >= argc) return fail({USAGE, a + " needs a value"});
        (a == "--wall" ? wall : config) = argv[++i];
    }
    if (i >= argc) return fail({USAGE, "no command given (see --help)"});
    if (wall && config) return fail({USAGE, "give --wall or --config, not both"});
    std::string path;
    // The path is settled before the command's name is looked at, so a bad configuration is
    // reported ahead of an unknown command.
    if (auto f = find_wall(wall, config, path)) return fail(*f);
    const std::string command = argv[i];
    if (command == "network") {
        Args args;
        // Both lists are empty, so any option after network is refused and only words such as send
        // or import go on. network_command also gets config, beside the wall's path.
        if (auto f = parse_args(argc, argv, i + 1, {}, {}, args)) return fail(*f);
        if (auto f = network_command(path, config, args)) return fail(*f);
        return OK;
    }
    if (auto f = run_command(path, command, argc, argv, i + 1)) return fail(*f);
    return OK;
}

}  // namespace sysop
