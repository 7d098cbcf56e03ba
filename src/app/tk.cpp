#include "app/tk.hpp"

#include <tcl.h>
#include <tk.h>

#include <map>

namespace tavimo::tk {

namespace {

// Owns a reference to a Tcl object.
struct ObjRef {
  Tcl_Obj* obj;
  explicit ObjRef(Tcl_Obj* o) : obj(o) { Tcl_IncrRefCount(obj); }
  ~ObjRef() { Tcl_DecrRefCount(obj); }
  ObjRef(const ObjRef&) = delete;
  ObjRef(ObjRef&& other) noexcept : obj(other.obj) { Tcl_IncrRefCount(obj); }
};

Tcl_Obj* new_string(std::string_view s) {
  return Tcl_NewStringObj(s.data(), static_cast<int>(s.size()));
}

std::string to_string(Tcl_Obj* obj) {
  int len = 0;
  const char* s = Tcl_GetStringFromObj(obj, &len);
  return std::string(s, static_cast<std::size_t>(len));
}

// The event that wakes the UI thread; carries a pointer back to the Interp.
struct WakeEvent {
  Tcl_Event header;
  Interp* owner;
};

// Interps by raw pointer, so the wake event can find its owner even if the
// Interp went away (then the event is dropped). Touched on the UI thread only.
std::map<Interp*, bool>& live_interps() {
  static auto* m = new std::map<Interp*, bool>();
  return *m;
}

}  // namespace

Interp::Interp(Tcl_Interp* interp) : interp_(interp), ui_thread_(Tcl_GetCurrentThread()) {
  live_interps()[this] = true;
}

std::unique_ptr<Interp> Interp::create() {
  static bool initialised = false;
  if (!initialised) {
    Tcl_FindExecutable(nullptr);
    initialised = true;
  }
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
    std::string msg = Tcl_GetStringResult(interp);
    Tcl_DeleteInterp(interp);
    throw TclError(msg);
  }
  return std::unique_ptr<Interp>(new Interp(interp));
}

Interp::~Interp() {
  live_interps().erase(this);
  if (!Tcl_InterpDeleted(interp_)) {
    // Destroying "." first lets Tk close its window cleanly.
    Tcl_Eval(interp_, "catch {destroy .}");
    Tcl_DeleteInterp(interp_);
  }
}

std::string Interp::call(std::initializer_list<std::string_view> words) {
  std::vector<std::string> v(words.begin(), words.end());
  return call(v);
}

std::string Interp::call(const std::vector<std::string>& words) {
  std::string result, error;
  if (!try_call(words, &result, &error)) throw TclError(error);
  return result;
}

bool Interp::try_call(const std::vector<std::string>& words, std::string* result, std::string* error) {
  std::vector<Tcl_Obj*> objv;
  objv.reserve(words.size());
  for (const auto& w : words) {
    Tcl_Obj* o = new_string(w);
    Tcl_IncrRefCount(o);
    objv.push_back(o);
  }
  int rc = Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* o : objv) Tcl_DecrRefCount(o);
  std::string out = Tcl_GetStringResult(interp_);
  Tcl_ResetResult(interp_);
  if (rc != TCL_OK) {
    if (error) *error = out;
    return false;
  }
  if (result) *result = std::move(out);
  return true;
}

std::string Interp::eval_script(const char* script) {
  int rc = Tcl_EvalEx(interp_, script, -1, TCL_EVAL_GLOBAL);
  std::string out = Tcl_GetStringResult(interp_);
  Tcl_ResetResult(interp_);
  if (rc != TCL_OK) throw TclError(out);
  return out;
}

int Interp::dispatch_command(void* data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* fn = static_cast<Command*>(data);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(objc > 0 ? objc - 1 : 0));
  for (int i = 1; i < objc; ++i) args.push_back(to_string(objv[i]));
  try {
    std::string r = (*fn)(args);
    Tcl_SetObjResult(interp, new_string(r));
    return TCL_OK;
  } catch (const std::exception& e) {
    Tcl_SetObjResult(interp, new_string(e.what()));
    return TCL_ERROR;
  }
}

void Interp::register_command(const std::string& name, Command fn) {
  commands_.push_back(std::make_unique<Command>(std::move(fn)));
  Tcl_CreateObjCommand(interp_, name.c_str(), &Interp::dispatch_command,
                       commands_.back().get(), nullptr);
}

std::optional<std::vector<std::string>> Interp::split_list(std::string_view list) {
  ObjRef obj(new_string(list));
  int objc = 0;
  Tcl_Obj** objv = nullptr;
  // A null interp keeps the parse error out of the interpreter's result.
  if (Tcl_ListObjGetElements(nullptr, obj.obj, &objc, &objv) != TCL_OK) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(objc));
  for (int i = 0; i < objc; ++i) out.push_back(to_string(objv[i]));
  return out;
}

std::string Interp::get_var(const std::string& name) {
  Tcl_Obj* v = Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
  return v ? to_string(v) : std::string();
}

void Interp::set_var(const std::string& name, std::string_view value) {
  Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, new_string(value), TCL_GLOBAL_ONLY);
}

void Interp::set_var(const std::string& name, double value) {
  Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, Tcl_NewDoubleObj(value), TCL_GLOBAL_ONLY);
}

// Runs on the UI thread when a wake event reaches the front of Tcl's queue.
int Interp::wake_event_proc(Tcl_Event* event, int /*flags*/) {
  Interp* owner = reinterpret_cast<WakeEvent*>(event)->owner;
  if (live_interps().count(owner)) owner->run_posted();
  return 1;  // handled: Tcl frees the event
}

void Interp::post(std::function<void()> fn) {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(door_mutex_);
    door_.push_back(std::move(fn));
    wake = !wake_pending_;
    wake_pending_ = true;
  }
  if (!wake) return;
  // ckalloc is safe on any thread of a threaded Tcl; Tcl frees the event.
  auto* ev = reinterpret_cast<WakeEvent*>(ckalloc(sizeof(WakeEvent)));
  ev->header.proc = &Interp::wake_event_proc;
  ev->header.nextPtr = nullptr;
  ev->owner = this;
  auto thread = static_cast<Tcl_ThreadId>(ui_thread_);
  Tcl_ThreadQueueEvent(thread, &ev->header, TCL_QUEUE_TAIL);
  Tcl_ThreadAlert(thread);
}

void Interp::run_posted() {
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard<std::mutex> lock(door_mutex_);
      if (door_.empty()) {
        wake_pending_ = false;
        return;
      }
      fn = std::move(door_.front());
      door_.pop_front();
    }
    // Outside the lock: fn may post, or open a modal box that re-enters here.
    // Nothing may unwind through Tcl's C frames: a step that fails (for
    // instance because the window was closed under a message box) is dropped.
    try {
      fn();
    } catch (const std::exception&) {
    }
  }
}

bool Interp::do_one_event_nowait() { return Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS) != 0; }

}  // namespace tavimo::tk
