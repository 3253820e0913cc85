// EXITINFO.BBS: the binary caller record QuickBBS and RemoteAccess write beside DORINFOn.DEF
// and read back after the door; its size tells which layout it has.

#include <sys/stat.h>

#include <cstdio>

#include "kit/control.h"
#include "kit/dropfile_formats.h"
#include "kit/regular_file.h"

namespace kit::drop {

namespace {

// Offsets in each known layout; -1 where the layout has no such field.
constexpr ExitLayout LAYOUTS[] = {
    //  size  handle attr attr2 sec  len   time  avt   rip
    {644, -1, 360, -1, 373, 389, 435, -1, -1},         // QuickBBS 2.75
    {702, -1, 360, -1, 373, 389, 435, -1, -1},         // QuickBBS-style, through ANSI_Capable
    {903, -1, 360, -1, 373, 389, 435, -1, 703},        // QuickBBS 2.8x / 2.9x
    {1493, 929, 360, -1, 373, 389, 435, -1, -1},       // RemoteAccess 1.0x / 1.1x
    {2363, 507, 675, 676, 691, 723, 1293, 2275, 2276}, // RemoteAccess 2.x
};
// Any other size (Synchronet's, whose later fields move between versions): only what every
// QuickBBS-like record keeps in place, up to the security word.
constexpr ExitLayout SHARED_LAYOUT = {0, -1, 360, -1, 373, -1, -1, -1, -1};
constexpr long SHARED_END = 375;

constexpr unsigned USER_NAME_MAX = 35, LOCATION_MAX = 25;

unsigned word_at(const ExitInfo& info, int offset) {
    return info.bytes[offset] | (info.bytes[offset + 1] << 8);
}

std::string_view pascal_at(const ExitInfo& info, long offset, unsigned max) {
    unsigned len = info.bytes[offset];
    if (len > max) len = 0;
    return std::string_view(reinterpret_cast<const char*>(info.bytes.data()) + offset + 1, len);
}

}  // namespace

bool exitinfo_load(const char* path, ExitInfo& info) {
    std::FILE* f = kit::read_regular(path);
    if (!f) return false;
    struct stat st;
    bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= SHARED_END;
    if (ok) {
        info.size = st.st_size;
        info.layout = SHARED_LAYOUT;
        for (const ExitLayout& layout : LAYOUTS)
            if (layout.size == info.size) info.layout = layout;
        long want = info.size < static_cast<long>(info.bytes.size()) ? info.size : static_cast<long>(info.bytes.size());
        ok = static_cast<long>(std::fread(info.bytes.data(), 1, want, f)) == want;
    }
    std::fclose(f);
    // The name and the city are length-prefixed strings: a length beyond the field is not a record.
    return ok && info.bytes[ExitInfo::name_at] <= USER_NAME_MAX && info.bytes[ExitInfo::location_at] <= LOCATION_MAX;
}

void exitinfo_name(const ExitInfo& info, char* out, std::size_t cap) {
    set_text(out, cap, pascal_at(info, ExitInfo::name_at, USER_NAME_MAX));
}

void exitinfo_apply(const ExitInfo& info, bool keep_time) {
    const ExitLayout& l = info.layout;
    set_text(od_control.user_name, pascal_at(info, ExitInfo::name_at, USER_NAME_MAX));
    std::string_view handle = l.handle >= 0 ? trim(pascal_at(info, l.handle, USER_NAME_MAX)) : std::string_view();
    set_text(od_control.user_handle, handle.empty() ? std::string_view(od_control.user_name) : handle);
    set_text(od_control.user_location, pascal_at(info, ExitInfo::location_at, LOCATION_MAX));
    set_security(word_at(info, l.security));
    if (l.time_limit >= 0 && !keep_time) set_minutes(word_at(info, l.time_limit));
    if (l.screen_length >= 0) set_screen_length(word_at(info, l.screen_length));

    // The attribute byte: bit 1 the caller wants screen clearing, bit 3 ANSI.
    unsigned char attribute = info.bytes[l.attribute];
    od_control.user_attribute = static_cast<char>(attribute);
    od_control.od_extended_info = TRUE;
    od_control.user_ansi = attribute & 0x08 ? TRUE : FALSE;
    bool avatar = (l.attribute2 >= 0 && (info.bytes[l.attribute2] & 0x02)) || (l.does_avt >= 0 && info.bytes[l.does_avt]);
    od_control.user_avatar = avatar ? TRUE : FALSE;
    od_control.user_rip = l.rip >= 0 && info.bytes[l.rip] ? TRUE : FALSE;
    // A local session (DORINFO's COM0) stays local whatever rate the record holds, and a
    // rate of 0 (written for telnet callers) leaves a remote caller remote at DORINFO's rate.
    const unsigned rate = word_at(info, 0);
    if (od_control.baud != 0 && rate != 0) od_control.baud = rate;
    od_control.od_info_type = DROP_EXITINFO;
}

}  // namespace kit::drop
