// Program start-up, shared by main() and the tests.
#pragma once

#include "app/tk.hpp"

namespace tavimo {

// Tries "package require tkdnd" in the interpreter; true when it loaded.
// Says nothing either way.
bool try_load_tkdnd(tk::Interp& interp);

// Runs the Tk event loop until the main window is destroyed.
void run_event_loop();

// The whole program: window, drop extension, application, event loop.
// Returns the exit status (0 once the window closed; 1 when Tk cannot start).
int run_program();

}  // namespace tavimo
