// The kit's control record od_control, its constants and the session's entry points (od_init,
// od_exit, od_kernel). Shared by kit/, door/ and wall/; nothing here knows about the operating
// system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/cfg_words.h"

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Text attribute: bits 0-2 foreground, bit 3 bright, bits 4-6 background, bit 7 flashing.
// -1 means "no attribute" (no change as an argument, unknown as the remembered attribute).
using od_attrib = int;

// od_error values.
enum : int {
    ERR_NONE = 0,
    ERR_MEMORY = 1,
    ERR_NOGRAPHICS = 2,
    ERR_PARAMETER = 3,
    ERR_FILEOPEN = 4,
};

// od_info_type values: which drop file the caller's data came from.
enum : char {
    DROP_NONE = 0,
    DROP_DORINFO = 1,
    DROP_EXITINFO = 2,  // DORINFO with EXITINFO.BBS beside it
    DROP_CHAINTXT = 3,
    DROP_SFDOORS = 4,
    DROP_DOORSYS = 5,
    DROP_CALLINFO = 6,
    DROP_DOOR32 = 7,
    DROP_CUSTOM = 9,
};

// od_last_input values, and each waiting key's source: where a key came from.
enum : char {
    INPUT_REMOTE = 0,  // the caller's line
    INPUT_LOCAL = 1,   // the sysop's local keyboard
};

// od_caller_charset values: the character set of the caller's terminal.
enum : char {
    CHARSET_CP437 = 0,  // the PC character set: every byte goes out as the door sends it
    CHARSET_UTF8 = 1,   // UTF-8: characters translated at the line, keys translated back
};

constexpr int OD_COLOUR_COUNT = 12;
constexpr int OD_CFG_WORD = 33;

struct od_control_t {
    // --- the caller, from the drop file ---
    char user_name[36];
    char user_handle[36];
    char user_location[26];
    char user_password[16];
    char user_firstcall[11];   // date of first call, as the drop file wrote it
    char user_lastdate[11];    // date of the last call
    char user_birthday[11];
    char user_homephone[16];
    char user_dataphone[16];
    std::uint16_t user_security;
    int user_timelimit;        // minutes left in this call
    std::uint16_t user_num;    // the caller's record number on the BBS
    std::uint16_t user_numcalls;
    char user_ansi;
    char user_avatar;
    char user_rip;
    char user_attribute;       // bit 1 (value 2): the caller wants screen clearing
    char user_screen_length;
    char user_screenwidth;

    // --- the system ---
    char system_name[40];
    char sysop_name[40];
    char info_path[60];        // drop file, or the directory that holds it
    std::uint32_t baud;        // 0: local session
    std::uint8_t port;         // COM1 is 0
    int od_node;               // node number in force after start-up

    // --- hooks and program settings ---
    char od_prog_name[40];
    void (*od_config_file)();
    const char* od_config_filename;
    void (*od_config_function)(char* keyword, char* options);
    unsigned char od_box_chars[8];
    char od_page_pausing;
    int od_cur_attrib;
    int od_error;
    char od_full_colour;
    char od_full_put;          // od_puttext sends every cell, not only the changed ones
    char od_always_clear;
    char od_extended_info;     // the drop file carried the screen-clearing flag
    char od_info_type;         // DROP_* above
    char od_default_rip_win;
    char od_no_ra_codes;
    char od_colour_delimiter;
    char od_colour_char;
    char od_colour_names[OD_COLOUR_COUNT][OD_CFG_WORD];
    char od_cfg_text[OD_CFG_TEXT_COUNT][OD_CFG_WORD];
    char od_cfg_lines[OD_CFG_LINES_COUNT][OD_CFG_WORD];
    unsigned od_in_buf_size;
    char od_last_input;        // INPUT_REMOTE or INPUT_LOCAL
    char od_list_pause;
    char od_list_stop;
    char od_sending_rip[40];
    unsigned od_inactivity;    // seconds
    unsigned od_maxtime;
    unsigned od_maxtime_deduction;
    unsigned od_pagestartmin;
    unsigned od_pageendmin;
    unsigned char od_page_len;
    char od_logfile_name[80];
    char od_logfile_disable;
    char od_swapping_disable;
    char od_swapping_path[80];
    char od_swapping_noems;
    char od_force_local;
    unsigned char od_chat_colour1;
    unsigned char od_chat_colour2;
    unsigned char od_list_title_col;
    unsigned char od_list_name_col;
    unsigned char od_list_size_col;
    unsigned char od_list_comment_col;
    unsigned char od_list_offline_col;
    unsigned char od_continue_col;
    unsigned char od_menu_title_col;
    unsigned char od_menu_border_col;
    unsigned char od_menu_text_col;
    unsigned char od_menu_key_col;
    unsigned char od_menu_highlight_col;
    unsigned char od_menu_highkey_col;

    // --- the serial line (DOS port options are kept and have no effect on Linux) ---
    char od_no_fossil;
    std::uint16_t od_com_address;
    std::uint8_t od_com_irq;
    unsigned od_com_rx_buf;
    unsigned od_com_tx_buf;    // transmit buffer size, 0: 1024
    char od_com_no_fifo;
    std::uint8_t od_com_fifo_trigger;
    char od_serial_device[80]; // Linux device of the caller's serial line, if any
    char od_caller_charset;    // CHARSET_* above: the command line's UTF8 or CallerCharset,
                               // or what an ANSI caller's terminal answered in the detection
    char od_no_charset_probe;  // CallerCharset CP437: an ANSI caller's terminal is not asked
    char od_connect[64];       // CONNECT= on the command line: the BBS's listener, ADDRESS:PORT
    char od_connect_word;      // TRUE when the command line has CONNECT=, even with nothing after it
    char od_connect_allow[4][48];  // addresses besides loopback the sysop allows (ConnectAddress)
    char od_lean_output;       // LeanOutput, on unless turned off: no cursor move is sent to
                               // where the caller's cursor already is
    char od_sysop_console[80]; // SysopConsole: the terminal of a remote session's console
                               // ("/dev/tty", the controlling one), empty for none
};

extern od_control_t od_control;

// --- session ---
void od_init();
[[noreturn]] void od_exit(int errorlevel, char hangup);
void od_kernel();
