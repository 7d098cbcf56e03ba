// The thin Tk layer: the only code besides DocumentProcessorApp that includes
// tcl.h/tk.h. Every call passes its words as separate Tcl objects, so no data
// ever becomes script text.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_Event;

namespace tavimo::tk {

class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Interp {
 public:
  // A new interpreter with Tcl and Tk initialised and the main window "."
  // created. Throws TclError with Tk's own message (for instance when there
  // is no display). UI thread: the calling thread becomes the UI thread.
  static std::unique_ptr<Interp> create();
  ~Interp();
  Interp(const Interp&) = delete;
  Interp& operator=(const Interp&) = delete;

  Tcl_Interp* raw() const { return interp_; }

  // Runs one command made of the given words; returns its result. Throws
  // TclError with the interpreter's message. UI thread only.
  std::string call(std::initializer_list<std::string_view> words);
  std::string call(const std::vector<std::string>& words);
  // Same, but reports failure through the return value and *error.
  bool try_call(const std::vector<std::string>& words, std::string* result = nullptr,
                std::string* error = nullptr);
  // Runs a fixed script of the program's own (never built from data).
  std::string eval_script(const char* script);

  // Registers a C++ callable as the Tcl command `name`. It receives the words
  // after the command name; its return value becomes the command's result,
  // and a thrown exception becomes a Tcl error. UI thread only.
  using Command = std::function<std::string(const std::vector<std::string>& args)>;
  void register_command(const std::string& name, Command fn);

  // Tcl's own list parser; nullopt when `list` is not a well-formed list.
  std::optional<std::vector<std::string>> split_list(std::string_view list);

  // Global variables.
  std::string get_var(const std::string& name);
  void set_var(const std::string& name, std::string_view value);
  void set_var(const std::string& name, double value);

  // The one door into the UI thread: queues fn and wakes the UI thread's
  // event loop, which runs queued functions in the order they were posted.
  // Any thread; never waits for the UI thread.
  void post(std::function<void()> fn);
  // Runs every posted function, including those posted meanwhile. UI thread.
  void run_posted();

  // Runs pending events without blocking; returns whether any ran (tests).
  bool do_one_event_nowait();

 private:
  explicit Interp(Tcl_Interp* interp);
  static int dispatch_command(void* data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
  static int wake_event_proc(Tcl_Event* event, int flags);

  Tcl_Interp* interp_;
  void* ui_thread_;  // Tcl_ThreadId of the UI thread
  std::vector<std::unique_ptr<Command>> commands_;
  std::mutex door_mutex_;
  std::deque<std::function<void()>> door_;
  bool wake_pending_ = false;  // guarded by door_mutex_
};

}  // namespace tavimo::tk
