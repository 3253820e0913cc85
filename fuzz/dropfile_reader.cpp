// One drop-file reader on any file of its name (the name is chosen when the target is built:
// DROP_FILE_NAME), found and read as od_init finds and reads it. EXITINFO.BBS is fuzzed beside
// a fixed DORINFO1.DEF, which is what makes the door read it. Then the same bytes are taken as a
// caller's values, written in the format by the model's own writer: the reader must give back
// every field the format carries.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "door/doorkit.h"
#include "fuzz/dropfile_model.h"
#include "fuzz/fuzz_door.h"
#include "kit/dropfile.h"

namespace {
constexpr std::string_view DORINFO =
    "Fuzz BBS\r\nSYSOP\r\nONE\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nCALLER\r\n"
    "Town\r\n1\r\n100\r\n60\r\n-1\r\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::enter_scratch_dir();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool exitinfo = std::strcmp(DROP_FILE_NAME, "EXITINFO.BBS") == 0;
    if (exitinfo) fuzz::write_file("DORINFO1.DEF", DORINFO);
    fuzz::write_file(DROP_FILE_NAME, input);
    {
        fuzz::Session session(fuzz::Session::Terminal::ascii);
        od_control.info_path[0] = '\0';
        kit::DropComm comm;
        if (kit::dropfile_read(&comm)) {
            fuzz::check_control_fields();
            fuzz::require(od_control.user_timelimit >= 0, "the caller's minutes are not negative");
        }
    }
    fuzz::remove_file(DROP_FILE_NAME);
    if (exitinfo) fuzz::remove_file("DORINFO1.DEF");

    fuzz::Draw draw(data, size);
    const fuzz::Caller caller = fuzz::draw_caller(draw);
    const std::string modelled = fuzz::write_drop_file(DROP_FILE_NAME, caller, draw);
    if (modelled.empty()) return 0;
    fuzz::write_file(DROP_FILE_NAME, modelled);
    {
        fuzz::Session session(fuzz::Session::Terminal::ascii);
        od_control.info_path[0] = '\0';
        kit::DropComm comm;
        fuzz::require(kit::dropfile_read(&comm), "a drop file as BBS software writes it is read");
        fuzz::check_read_back(DROP_FILE_NAME, caller, comm);
    }
    fuzz::remove_file(DROP_FILE_NAME);
    return 0;
}
