// The custom drop-file reader: a BBS's own file read line by line as CustomFileLine words
// describe it. The input's first byte is the number of words, the next bytes pick each word
// from the reader's table, the rest is the file.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "door/config.h"
#include "door/doorkit.h"
#include "fuzz/fuzz_door.h"
#include "kit/session.h"
#include "kit/text_field.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_scratch_dir();
    if (size < 1) return 0;
    const std::size_t words = data[0] % 32;
    if (size < 1 + words) return 0;
    fuzz::write_file("CALLER.TXT",
                     {reinterpret_cast<const char*>(data) + 1 + words, size - 1 - words});
    fuzz::Session session(fuzz::Session::Terminal::ascii);
    for (int i = 0; i < OD_CFG_LINES_COUNT; ++i)
        kit::copy_to_field(od_control.od_cfg_lines[i], _config_lines[i]);
    custom_file_name("CALLER.TXT");
    for (std::size_t w = 0; w < words; ++w) {
        const unsigned pick = data[1 + w];
        // A word outside the table stands for a line the reader must skip.
        custom_file_line(pick < OD_CFG_LINES_COUNT ? _config_lines[pick] : "IGNORE");
    }
    custom_file_close();
    fuzz::check_control_fields();
    return 0;
}
