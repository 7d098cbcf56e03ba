#include <cstdio>
#include <cstdlib>

#include "app/startup.hpp"
#include "core/program_end.hpp"
#include "core/termination.hpp"

int main() {
  // Ended from outside (Ctrl-C in its terminal, a hang-up, a kill): end a
  // running converter and remove scratch files on the way out.
  tavimo::end_cleanly_on_signals(nullptr);
  int status = tavimo::run_program();
  std::fflush(stdout);
  std::fflush(stderr);
  // Workers are abandoned, not joined: end at once without static destructors
  // racing a worker that is still converting a file. The clean-up registered
  // with on_program_end (ending a running converter, removing scratch folders
  // and temporary files) still runs.
  tavimo::end_program_now(status);
}
