// The start-up log: a start that ends before the caller's session, kept in the file that
// LogFileName names, for the sysop of a BBS that reads nothing the door writes on its terminal.
#pragma once

namespace kit {

// Adds "date time node N: line" to od_logfile_name, unless it is empty or DisableLogging was
// given; a log that cannot be written is left alone, as the start is failing already.
void log_start_failure(const char* line);

}  // namespace kit
