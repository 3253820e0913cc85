// The sysop tool's command line shared by its parts: a failure with its exit status, the words
// and options after a command, and the output and the change of the wall every command uses.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/outfile.h"
#include "sysop/sysop.h"

namespace sysop {

struct Failure {
    Status status;
    std::string message;
};

// The arguments after the command, with the options each command takes.
struct Args {
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> options;  // --name, value ("" for flags)
    std::optional<std::string> get(const std::string& name) const {
        std::optional<std::string> v;
        for (const auto& [n, value] : options)
            if (n == name) v = value;
        return v;
    }
};

// Splits argv from i on into words and the options: flags alone, valued with the next word.
std::optional<Failure> parse_args(int argc, char** argv, int i, const std::vector<std::string>& flags,
                                  const std::vector<std::string>& valued, Args& args);
std::string system_text(int err);
// Standard output, or a file replaced whole.
std::optional<Failure> write_output(const std::optional<std::string>& file, const std::string& text);
// The same written piece by piece: a file is replaced only by finish, whole.
class Output {
public:
    std::optional<Failure> begin(const std::optional<std::string>& file);
    std::optional<Failure> write(const std::string& text);
    std::optional<Failure> finish();

private:
    std::optional<std::string> file_;
    store::OutFile out_;
};
// A change under the wall's lock; edit says why it refused (and then nothing is written).
std::optional<Failure> change_wall(const std::string& path, const std::function<bool(fileStruct&, std::string&)>& edit);

// The commands on the history (list, export, delete with --history) on the wall at path.
std::optional<Failure> history_command(const std::string& path, const std::string& command, const Args& args);

// network: the echo's state; network send, network import. config is --config when given.
std::optional<Failure> network_command(const std::string& wall, const std::optional<std::string>& config,
                                       const Args& args);

}  // namespace sysop
