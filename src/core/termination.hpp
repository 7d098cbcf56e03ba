// Ending the program tidily when it is told to from outside: Ctrl-C, a
// terminal that hangs up, a kill (SIGINT, SIGHUP, SIGTERM), and on Windows
// Ctrl-C, Ctrl-Break, the console window closing, log-off and shut-down.
//
// The program then ends through std::quick_exit, whose handlers end a running
// converter's whole process group and remove scratch folders and
// half-written temporary files, rather than dying with them left behind.
#pragma once

#include "core/job.hpp"

namespace tavimo {

// Installs the handlers; call once, early in main. When `first_interrupt` is
// not null the first Ctrl-C only sets it (the run stops after the file in
// hand); a second Ctrl-C, and every other of the signals above, ends the
// program at once. With null, every one of them ends the program at once.
//
// Exit status when ended this way: 128 + the signal's number on POSIX systems
// (130 for SIGINT, 129 SIGHUP, 143 SIGTERM); 130 on Windows.
void end_cleanly_on_signals(StopEvent* first_interrupt);

}  // namespace tavimo
