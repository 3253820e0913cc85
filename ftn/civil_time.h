// Calendar times as FTN messages carry them: a packet's "DD Mon YY  HH:MM:SS", seconds since
// 1970 by a board's own clock, and the zone a TZUTC kludge gives; converted without the C
// library's time zone, so that the codecs depend on nothing but their input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ftn {

struct CivilTime {
    int year = 1970;  // full year
    int month = 1;    // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Seconds since 1970-01-01 00:00 of the calendar time read as UTC.
std::int64_t to_seconds(const CivilTime& t);

// "25 Dec 26  09:13:01" (FTS-0001) or the older "Fri 25 Dec 26 09:13" form; two-digit years
// from 80 are 19xx, below 80 20xx. False for anything else or a date that does not exist.
bool parse_packet_date(std::string_view text, CivilTime& out);
// "DD Mon YY  HH:MM:SS" into out (20 bytes with the NUL).
void format_packet_date(const CivilTime& t, char (&out)[20]);

// A TZUTC value: "+0100", "-0500", "0000", "0100": minutes east of UTC. False otherwise.
bool parse_tzutc(std::string_view text, int& minutes);
// The value for a kludge: "0100", "-0500" (no plus sign); out needs 6 bytes.
void format_tzutc(int minutes, char (&out)[6]);

}  // namespace ftn
