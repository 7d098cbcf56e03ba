// Clean-up that must happen however the program ends: a normal exit, the
// window closing with workers still busy, or a signal (termination.hpp).
//
// The program ends at once through end_program_now, without static
// destructors that a busy worker might still be using; only the clean-up
// registered here runs. std::quick_exit does that where the C library has it;
// MinGW's runtime does not, and there the list below is run by hand.
#pragma once

namespace tavimo {

// Runs `fn` at exit() and at end_program_now(), once, in the reverse order of
// registration. `fn` must not throw and must cope with other threads still
// running.
void on_program_end(void (*fn)());

// Ends the process with `status` after the handlers of on_program_end (and
// those of std::at_quick_exit where it exists) ran.
[[noreturn]] void end_program_now(int status);

}  // namespace tavimo
