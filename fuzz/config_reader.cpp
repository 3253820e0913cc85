// The configuration reader on any QUIPWALL.CFG: every keyword line, the wall's handler and
// the value readers, after which the control record must still be whole.
#include <cstdint>
#include <string_view>

#include "door/config.h"
#include "door/doorkit.h"
#include "fuzz/fuzz_door.h"
#include "wall/quipwall.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_scratch_dir();
    fuzz::write_file("QUIPWALL.CFG", {reinterpret_cast<const char*>(data), size});
    fuzz::Session session(fuzz::Session::Terminal::ansi);
    config_set_weekday(size % 7);
    od_control.od_config_filename = "QUIPWALL.CFG";
    od_control.od_config_function = progReg;
    option_config();
    custom_file_close();
    fuzz::check_control_fields();
    fuzz::require(maxMsgNum >= 0 && maxMsgNum <= MAX_SLOTS, "the wall's limit fits the record");
    return 0;
}
