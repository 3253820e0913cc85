// Session start and end: od_init (configuration hook, node number, drop file, the caller's
// line, the sysop's console, the session defaults) and od_exit, and the test sessions.
#include "kit/session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/console.h"
#include "kit/crash.h"
#include "kit/dropfile.h"
#include "kit/kernel.h"
#include "kit/kernel_inner.h"
#include "kit/keybuf.h"
#include "kit/line_kinds.h"
#include "kit/path.h"
#include "kit/screen.h"
#include "kit/signals.h"
#include "kit/startlog.h"
#include "kit/text_field.h"
#include "kit/tty.h"

namespace {

// The control record before a program or the configuration changes it: all zero but the
// settings that are on unless turned off.
od_control_t fresh_control() {
    od_control_t c{};
    c.od_lean_output = TRUE;
    return c;
}

}  // namespace

od_control_t od_control = fresh_control();

int _node_number = -1;
std::uint32_t _forced_bps = 1;
std::uint8_t _forced_port = 255;
char* _final_dir = nullptr;
char _desired_personality[33] = {};
char _is_callback = FALSE;
char _called_from_config = FALSE;

namespace {

bool initialized_ = false;   // od_init has begun
bool session_open = false;   // the rest of start-up is done
bool exiting = false;
kit::RawMode stdin_raw;      // fd 0, when it is a terminal
kit::RawMode console_raw;    // the console of a remote session, where the sysop asked for one
int console_fd = -1;         // the terminal opened for that console

constexpr const char* rip_notice = "\xB4 Sending RIP File \xC3";

void fill_tables() {
    for (int i = 0; i < OD_COLOUR_COUNT; ++i)
        if (!od_control.od_colour_names[i][0]) kit::copy_to_field(od_control.od_colour_names[i], _config_colours[i]);
    for (int i = 0; i < OD_CFG_LINES_COUNT; ++i)
        if (!od_control.od_cfg_lines[i][0]) kit::copy_to_field(od_control.od_cfg_lines[i], _config_lines[i]);
    for (int i = 0; i < OD_CFG_TEXT_COUNT; ++i)
        if (!od_control.od_cfg_text[i][0]) kit::copy_to_field(od_control.od_cfg_text[i], _config_text[i]);
}

void colour_default(unsigned char& field, unsigned char value) {
    if (field == 0) field = value;
}

void session_defaults() {
    od_control_t& c = od_control;
    c.od_cur_attrib = -1;
    c.od_colour_delimiter = '`';
    c.od_colour_char = '@';
    c.od_list_pause = TRUE;
    c.od_list_stop = TRUE;
    c.od_inactivity = 200;
    c.od_pagestartmin = 1440;
    c.od_pageendmin = 1440;
    c.od_page_len = 15;
    colour_default(c.od_chat_colour2, 0x0F);
    colour_default(c.od_chat_colour1, 0x0C);
    colour_default(c.od_list_title_col, 0x0F);
    colour_default(c.od_list_name_col, 0x0E);
    colour_default(c.od_list_size_col, 0x0D);
    colour_default(c.od_list_comment_col, 0x03);
    colour_default(c.od_list_offline_col, 0x0C);
    colour_default(c.od_continue_col, 0x0F);
    colour_default(c.od_menu_title_col, 0x74);
    colour_default(c.od_menu_border_col, 0x70);
    colour_default(c.od_menu_text_col, 0x70);
    colour_default(c.od_menu_key_col, 0x7F);
    colour_default(c.od_menu_highlight_col, 0x07);
    colour_default(c.od_menu_highkey_col, 0x0F);
    if (!c.od_sending_rip[0]) kit::copy_to_field(c.od_sending_rip, rip_notice);
    if (c.od_com_tx_buf == 0) c.od_com_tx_buf = 1024;
    if (c.od_com_rx_buf == 0) c.od_com_rx_buf = 256;
    if (!c.od_config_filename) c.od_config_filename = "door.cfg";
}

// On the door's standard output, and in the start-up log for a BBS that reads nothing there.
// A detail for the sysop (a path) follows in the log only: the output may be the caller's.
[[noreturn]] void critical(const char* what, const char* detail = nullptr) {
    std::array<char, 512> line{};
    const int length = std::snprintf(line.data(), line.size(), "Critical Error [Door Kit]: %s", what);
    std::printf("%s\n", line.data());
    if (detail && length > 0 && static_cast<std::size_t>(length) < line.size())
        std::snprintf(line.data() + length, line.size() - static_cast<std::size_t>(length), " %s", detail);
    kit::log_start_failure(line.data());
    kit::end_process(0);
}

// No drop file read: the log names where the door looked, so that the sysop sees a wrong path.
[[noreturn]] void no_drop_file() {
    std::array<char, 320> tried{};
    std::memcpy(tried.data(), "Tried: ", 7);
    kit::dropfile_tried(tried.data() + 7, tried.size() - 7);
    critical("Unable to read door information (drop) file.", tried.data());
}

// A drop file that names no line a remote caller can be on, and why.
[[noreturn]] void critical_line(const char* why) {
    std::array<char, 200> what{};
    std::snprintf(what.data(), what.size(), "%s.", why);
    critical(what.data());
}

int node_from_environment() {
    const char* task = std::getenv("TASK");
    // Read by std::atoi, not kit::read_decimal: the two agree on every number a node can be,
    // but past LONG_MAX atoi holds at its limit where read_decimal wraps, and TASK has always
    // been read as atoi reads it.
    if (task && *task >= '0' && *task <= '9') return std::atoi(task);
    if (_node_number != -1) return _node_number;
    return 1;
}

// LocalMode: the sysop tries the door at the console, no drop file read.
void local_caller() {
    od_control.baud = 0;
    if (od_control.od_info_type == DROP_CUSTOM) return;  // the custom file's caller stays
    kit::copy_to_field(od_control.user_name, od_control.sysop_name[0] ? od_control.sysop_name : "Sysop");
    kit::copy_to_field(od_control.user_handle, od_control.user_name);  // a post signed by handle has a name
    od_control.user_security = 255;
    od_control.user_timelimit = 60;
    od_control.user_ansi = TRUE;
    od_control.user_screen_length = 23;
}

// A custom drop file starts the caller with no time and adds what its lines say; one that says
// nothing about time would end every session at once. Its caller gets the day instead, which
// MaximumDoorTime can still cut.
constexpr int day_minutes = 1440;

void apply_maximum_time() {
    if (od_control.od_info_type == DROP_CUSTOM && od_control.user_timelimit <= 0)
        od_control.user_timelimit = day_minutes;
    unsigned max = od_control.od_maxtime;
    if (max >= 1 && max <= 1440 && od_control.user_timelimit > static_cast<int>(max)) {
        od_control.od_maxtime_deduction = static_cast<unsigned>(od_control.user_timelimit) - max;
        od_control.user_timelimit = static_cast<int>(max);
    }
}

// The DOS port options have no effect on Linux; they are kept with their usual defaults.
void serial_defaults() {
    od_control_t& c = od_control;
    if (c.od_com_irq == 0 || c.od_com_irq > 15) c.od_com_irq = (c.port == 0 || c.port == 2) ? 4 : 3;
    std::uint8_t t = c.od_com_fifo_trigger;
    if (t != 1 && t != 4 && t != 8 && t != 14) c.od_com_fifo_trigger = 4;
}

// The serial device of the drop file's port comes from the environment: COM1=/dev/ttyS0 names
// the device of port 0 (COM1), COM2 that of port 1, and so on. A drop file's COM port alone
// never opens a device.
void serial_device_from_environment() {
    if (od_control.od_serial_device[0]) return;
    std::array<char, 8> name{};
    std::snprintf(name.data(), name.size(), "COM%u", od_control.port + 1u);
    if (const char* dev = std::getenv(name.data())) {
        // A device name cut to fit would name another device (or another caller's line).
        if (std::strlen(dev) >= sizeof od_control.od_serial_device)
            critical("No UART at specified port address.");
        kit::copy_to_field(od_control.od_serial_device, dev);
    }
}

enum class LineKind { local, stdio, socket, serial };

// The connect-back start: whatever the drop file says about the line, the caller is on the
// connection to the BBS's listener. A start that cannot make it ends here, before a session.
bool connect_back_line() {
    if (!od_control.od_connect_word) return false;
    std::array<char, 200> why{};
    int fd = kit::connect_back(od_control.od_connect, why.data(), why.size());
    if (fd < 0) critical(why.data());
    kit::line_install(std::make_unique<kit::RawSocketLine>(fd));
    return true;
}

bool same_file(int a, int b) {
    struct stat sa {}, sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A BBS that runs the door over standard I/O often hands it the caller's line as the standard
// error stream too. The local console's error messages (a wall file that cannot be written)
// are for the sysop, never for the caller, so they are dropped rather than sent down the line.
void keep_stderr_off_the_line() {
    if (!same_file(2, 0) && !same_file(2, 1)) return;
    int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0) return;
    ::dup2(null_fd, 2);
    ::close(null_fd);
}

LineKind open_line(const kit::DropComm& comm) {
    if (od_control.baud == 0) {
        kit::line_install(kit::make_local_line());
        return LineKind::local;
    }
    if (connect_back_line()) return LineKind::socket;
    if (comm.type == kit::CommType::socket && kit::is_socket(comm.handle)) {
        kit::line_install(std::make_unique<kit::SocketLine>(comm.handle));
        return LineKind::socket;
    }
    if (comm.type == kit::CommType::serial && kit::is_tty(comm.handle)) {
        serial_defaults();
        kit::line_install(std::make_unique<kit::SerialLine>(comm.handle, false, od_control.baud));
        return LineKind::serial;
    }
    serial_device_from_environment();
    if (od_control.od_serial_device[0]) {
        int fd = kit::open_serial_device(od_control.od_serial_device);
        if (fd < 0) critical("No UART at specified port address.");
        serial_defaults();
        kit::line_install(std::make_unique<kit::SerialLine>(fd, true, od_control.baud));
        return LineKind::serial;
    }
    if (_forced_port != 255) critical("Serial port address unknown.");
    keep_stderr_off_the_line();
    kit::line_install(kit::make_stdio_line());
    return LineKind::stdio;
}

// The terminal a remote session's sysop asked for as the console (SysopConsole), opened;
// -1 for none. Never one that is or may be the caller's: the line's own terminal (a serial
// line, or standard I/O on a terminal), nor the controlling terminal of a caller on standard
// I/O, which a BBS on a modem line or on a pseudo-terminal of its own passes to the caller.
int open_remote_console(LineKind kind) {
    if (!od_control.od_sysop_console[0]) return -1;
    const int fd = kit::open_serial_device(od_control.od_sysop_console);
    if (fd < 0) return -1;
    const kit::Line* line = kit::line_current();
    if ((line && (kit::same_terminal(fd, line->input_fd()) ||
                  kit::same_terminal(fd, line->output_fd()))) ||
        (kind == LineKind::stdio && kit::is_controlling_terminal(fd))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The sysop's console: the terminal of a local session; in a remote one only where the sysop
// asked for one. A BBS may run the door on a terminal that it copies to the caller, and the
// sysop's screen and keys are the sysop's alone.
void attach_console(LineKind kind) {
    if (kit::is_tty(0)) stdin_raw.enter(0);
    if (kind == LineKind::local) {
        if (kit::is_tty(0) && kit::is_tty(1)) kit::console_attach(0, 1);
        return;
    }
    console_fd = open_remote_console(kind);
    if (console_fd < 0) return;
    console_raw.enter(console_fd);
    kit::console_attach(console_fd, console_fd);
}

void start_session() {
    od_control.od_node = node_from_environment();
    kit::DropComm comm;
    if (od_control.od_force_local) local_caller();
    else if (od_control.od_info_type != DROP_CUSTOM && !kit::dropfile_read(&comm))
        no_drop_file();
    // Some BBS software writes a rate of 0 for a telnet caller; an open socket handed over, or a
    // connect-back start, says the caller is remote all the same, and a rate of 0 would make the
    // session local. LocalMode stays local: the sysop is trying the door without a caller.
    const bool handed_socket = comm.type == kit::CommType::socket && kit::is_socket(comm.handle);
    const bool connect_back = od_control.od_connect_word && !od_control.od_force_local;
    if (od_control.baud == 0 && (handed_socket || connect_back)) od_control.baud = 38400;
    // A configured rate of 0 is taken as none given: it would turn the caller's session into
    // a local one that sends nothing.
    const bool rate_given = _forced_bps != 1 && _forced_bps != 0;
    // A drop file whose line details cannot be used is no local session: the caller's BBS
    // would wait on a door that sends nothing. The socket or connection the caller is on, or
    // a rate from the command line (or LockedBPS), still make a line; else it is refused at once.
    if (!od_control.od_force_local && kit::dropfile_line_problem()[0] && !handed_socket && !connect_back) {
        if (!rate_given) critical_line(kit::dropfile_line_problem());
        od_control.baud = _forced_bps;
    }
    if (od_control.baud != 0 && rate_given) od_control.baud = _forced_bps;
    if (_forced_port != 255) od_control.port = _forced_port;
    apply_maximum_time();
    session_defaults();

    // Before any terminal is made raw or descriptor non-blocking.
    kit::crash_handlers_install();
    LineKind kind = open_line(comm);
    kit::set_stderr_is_sysops(kind != LineKind::stdio);
    attach_console(kind);
    kit::signals_install();
    screen_reset();
    kit::key_buffer_clear();
    od_control.od_no_ra_codes = TRUE;
    initialized_ = true;
    session_open = true;
    kit::kernel_start();
}

// Everything but the process exit: the line hung up when asked, the screen cleared, the
// console and the terminals put back.
void close_session(bool hangup) {
    kit::Line* line = kit::line_current();
    if (hangup && od_control.baud != 0 && line) line->hangup();
    phys_clrscr();
    if (kit::console_attached()) {
        kit::console_refresh();
        kit::console_detach();
    }
    console_raw.restore();
    if (console_fd >= 0) ::close(console_fd);
    console_fd = -1;
    stdin_raw.restore();
}

}  // namespace

void od_init() {
    if (_is_callback) return;
    if (session_open) return;
    if (!_called_from_config) {
        if (initialized_) return;
        initialized_ = true;
        fill_tables();
        if (od_control.baud != 0) _forced_bps = od_control.baud;
        if (od_control.port != 0) _forced_port = od_control.port;
        if (!od_control.od_config_filename) od_control.od_config_filename = "door.cfg";
        if (od_control.od_config_file) {
            // The reader calls od_init back (with _called_from_config set) for the rest.
            od_control.od_config_file();
            if (session_open) return;
        }
    }
    start_session();
}

void od_exit(int errorlevel, char hangup) {
    if (exiting) kit::end_process(errorlevel);  // from inside the end itself
    exiting = true;
    kit::kernel_stop();
    kit::dropfile_write_back();
    kit::tx_drain();
    close_session(hangup != FALSE);
    if (_final_dir) kit::change_dir(_final_dir);
    kit::end_process(errorlevel);
}

namespace kit {

void start_kit() {
    if (!initialized_) od_init();
}

void test_session_begin(std::unique_ptr<Line> line) {
    test_session_end();
    fill_tables();
    session_defaults();
    od_control.od_no_ra_codes = TRUE;
    od_control.od_node = 1;
    od_control.user_timelimit = 60;
    od_control.baud = line ? 38400 : 0;
    line_install(line ? std::move(line) : make_local_line());
    screen_reset();
    kit::key_buffer_clear();
    initialized_ = true;
    session_open = true;
    kernel_start();
}

void test_session_end() {
    kernel_close();
    dropfile_line_refuse(nullptr);
    close_session(false);
    line_install(nullptr);
    screen_reset();
    kit::key_buffer_clear();
    od_control = fresh_control();
    _node_number = -1;
    _forced_bps = 1;
    _forced_port = 255;
    _final_dir = nullptr;
    _desired_personality[0] = 0;
    _is_callback = FALSE;
    _called_from_config = FALSE;
    initialized_ = false;
    session_open = false;
    exiting = false;
}

}  // namespace kit
