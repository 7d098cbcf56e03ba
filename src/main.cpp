#include <cstdio>
#include <cstdlib>

#include "app/startup.hpp"

int main() {
  int status = tavimo::run_program();
  std::fflush(stdout);
  std::fflush(stderr);
  // Workers are abandoned, not joined: end at once without static destructors
  // racing a worker that is still converting a file. Handlers registered with
  // at_quick_exit (ending a running converter, removing its scratch profile)
  // still run.
  std::quick_exit(status);
}
