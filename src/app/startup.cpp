#include "app/startup.hpp"

#include <tcl.h>
#include <tk.h>

#include <cstdio>

#include "app/app.hpp"

namespace tavimo {

bool try_load_tkdnd(tk::Interp& interp) {
  return interp.try_call({"package", "require", "tkdnd"});
}

void run_event_loop() { Tk_MainLoop(); }

int run_program() {
  std::unique_ptr<tk::Interp> interp;
  try {
    interp = tk::Interp::create();
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "tavimo: 无法启动图形界面 (cannot start the window): %s\n", e.what());
    return 1;
  }
  DND_AVAILABLE = try_load_tkdnd(*interp);
  // The application and the interpreter live until the process ends: a
  // worker still running when the window closes may post to them, and the
  // process ends without running their destructors.
  new DocumentProcessorApp(*interp);
  run_event_loop();
  interp.release();
  return 0;
}

}  // namespace tavimo
