// The kit's start-up state shared between od_init, the configuration reader and the custom
// drop-file reader: values the configuration gives for the rest of start-up.
#pragma once

#include <cstdint>
#include <memory>

#include "kit/control.h"
#include "kit/line.h"

extern int _node_number;              // -1 until given
extern std::uint32_t _forced_bps;     // 1 until given
extern std::uint8_t _forced_port;     // 255 until given
extern char* _final_dir;              // directory to return to at od_exit, or null
extern char _desired_personality[33];
extern char _is_callback;             // while set, od_init returns at once
extern char _called_from_config;      // od_init is being called back by the reader

// The kit's default keyword, custom-line and colour-word tables.
extern const char* const _config_text[OD_CFG_TEXT_COUNT];
extern const char* const _config_lines[OD_CFG_LINES_COUNT];
extern const char* const _config_colours[OD_COLOUR_COUNT];

namespace kit {

// Runs od_init unless it has begun: every od_ operation may be the door's first.
void start_kit();

// For unit tests: a session on the given line with no configuration and no drop file;
// od_control holds its start-up defaults, the caller is remote (baud 38400), and the
// terminal kind is left for the test to set. A null line makes a local session.
void test_session_begin(std::unique_ptr<Line> line);
void test_session_end();

}  // namespace kit
