// The sysop's log: each critical error of a start, and each failure told to the sysop, appended
// with its time and node to the file LogFileName names in the configuration.
#include "kit/startlog.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "kit/control.h"
#include "kit/path.h"
#include "kit/stdio_file.h"

namespace kit {
namespace {
bool stderr_is_sysops = true;
}  // namespace

void set_stderr_is_sysops(bool yes) { stderr_is_sysops = yes; }

void tell_sysop(const char* line) {
    if (stderr_is_sysops) std::fprintf(stderr, "%s\n", line);
    log_start_failure(line);
}

void log_start_failure(const char* line) {
    if (od_control.od_logfile_name[0] == '\0' || od_control.od_logfile_disable) return;
    const File log(fopen_dos(od_control.od_logfile_name, "a"));
    if (!log) return;
    std::array<char, 32> stamp{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(log.get(), "%s node %d: %s\n", stamp.data(), od_control.od_node, line);
}

}  // namespace kit
