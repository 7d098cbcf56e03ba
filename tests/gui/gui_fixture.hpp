// A real Tk window with a DocumentProcessorApp for each test. Message boxes
// and dialogs are replaced by Tcl procedures that record their arguments and
// return the answers a test queued.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/tk.hpp"

namespace tavimo::testing {

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override { make_app(real_jobs(), false); }
  void TearDown() override { destroy_app(); }

  void make_app(JobFactory jobs, bool dnd) {
    destroy_app();
    interp_ = tk::Interp::create();
    DND_AVAILABLE = dnd && interp_->try_call({"package", "require", "tkdnd"});
    interp_->eval_script(R"tcl(
      set ::boxes {}
      proc tk_messageBox {args} { lappend ::boxes $args; return ok }
      set ::dialog_answers {}
      set ::dialog_calls {}
      proc ::next_answer {name args} {
        lappend ::dialog_calls [list $name {*}$args]
        set a [lindex $::dialog_answers 0]
        set ::dialog_answers [lrange $::dialog_answers 1 end]
        return $a
      }
      proc tk_getOpenFile {args} { ::next_answer tk_getOpenFile {*}$args }
      proc tk_chooseDirectory {args} { ::next_answer tk_chooseDirectory {*}$args }
    )tcl");
    app_ = std::make_unique<DocumentProcessorApp>(*interp_, std::move(jobs));
  }

  void destroy_app() {
    if (app_) {
      // Let running workers finish and their restore steps run first.
      wait_until([&] { return !app_->word.run_active && !app_->image.run_active; }, 30);
      app_.reset();
    }
    interp_.reset();
  }

  // Runs the event loop until pred() holds or the timeout passes.
  bool wait_until(const std::function<bool()>& pred, double seconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      if (!interp_->do_one_event_nowait()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // Runs the event loop for a while.
  void pump_for(double seconds) {
    wait_until([] { return false; }, seconds);
  }
  // Flushes geometry and idle work.
  void update() { interp_->eval_script("update"); }

  std::string tcl(std::initializer_list<std::string_view> words) { return interp_->call(words); }
  std::string script(const char* s) { return interp_->eval_script(s); }
  std::vector<std::string> list(const std::string& l) { return interp_->split_list(l).value_or(std::vector<std::string>{}); }
  std::vector<std::string> boxes() { return list(interp_->get_var("boxes")); }
  void queue_dialog_answer(const std::string& answer) { interp_->call({"lappend", "::dialog_answers", answer}); }
  std::string cget(const std::string& w, const std::string& opt) { return tcl({w, "cget", opt}); }
  std::string log_text(DocumentProcessorApp::Tab& t) { return tcl({t.result_text, "get", "1.0", "end-1c"}); }
  std::vector<std::string> listbox_rows(DocumentProcessorApp::Tab& t) { return list(tcl({t.listbox, "get", "0", "end"})); }

  std::unique_ptr<tk::Interp> interp_;
  std::unique_ptr<DocumentProcessorApp> app_;
};

}  // namespace tavimo::testing
