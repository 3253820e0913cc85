// The sysop's log: a start that ends before the caller's session, and a failure the sysop must
// hear of (a save that could not be written), kept in the file that LogFileName names, for the
// sysop of a BBS that reads nothing the door writes on its terminal.
#pragma once

namespace kit {

// Adds "date time node N: line" to od_logfile_name, unless it is empty or DisableLogging was
// given; a log that cannot be written is left alone, as the start is failing already.
void log_start_failure(const char* line);

// Whether standard error is the sysop's own stream (it is until a session says otherwise). Not
// in a session on standard I/O: a BBS that runs the door so may join that stream to the
// caller's line.
void set_stderr_is_sysops(bool yes);
// A failure for the sysop: on standard error where that is the sysop's, and in the log as
// log_start_failure keeps it; never where the caller may see it.
void tell_sysop(const char* line);

}  // namespace kit
