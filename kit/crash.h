// A crash must not leave the sysop's terminal raw or the caller's descriptors non-blocking:
// on SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT the terminals and descriptors the kit holds
// are put back, and the signal then takes the course it had before (the default action, or
// the handler that was there, such as a sanitizer's report).
#pragma once

namespace kit {

// Installs the handler where it is not installed yet, keeping what it replaces.
void crash_handlers_install();

}  // namespace kit
