// Drop files: finding the caller's drop file, reading every format into od_control, and
// writing back what changed (security after a lock-out, time left) at the end.
#pragma once

namespace kit {

// How the BBS says the caller is connected (from DOOR32.SYS; other formats leave none).
enum class CommType { none, local, serial, socket };
struct DropComm {
    CommType type = CommType::none;
    int handle = -1;  // DOOR32.SYS line 2: socket descriptor, serial handle or port
};

// Looks for and reads the drop file as od_init needs it: info_path as a file or a directory,
// then the current directory, then RA, QUICK, PCB and BBS; the newest file of the first
// directory that holds one (in info_path's directory any DORINFOn.DEF when the node's is not
// there). Fills od_control (user_*, system_name, sysop_name, baud, port,
// od_info_type, od_extended_info, od_node when the file names it). False when none was read.
bool dropfile_read(DropComm* comm);

// Where the drop file was looked for, for the sysop's log: the path the BBS gave (a file, or
// the directory searched), else the current directory, which is searched then. Bounded to cap.
void dropfile_tried(char* out, unsigned long cap);

// At od_exit: writes the changed security level and time left back into the file that was
// read, where its format carries them, without damaging it when the write fails.
void dropfile_write_back();

// Finds a file of the given name where drop files are looked for (info_path when it is a
// directory, the current directory, then RA, QUICK, PCB and BBS), without regard to case.
// Writes the path found into out; false when there is none.
bool search_for_infofile(const char* name, char* out, unsigned long cap);

// Why the drop file read names no line a remote caller can be on: empty when its line can be
// used, and when it says the session is local. The readers set it (the door's custom drop-file
// reader too); the start-up refuses such a file at once, where taking it as local would leave
// the caller of a BBS that has no terminal waiting for a door that sends nothing.
const char* dropfile_line_problem();
// Notes the problem (a bounded copy); nullptr or "" says the line can be used.
void dropfile_line_refuse(const char* why);

}  // namespace kit
