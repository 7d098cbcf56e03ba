// Starting, stopping and finishing runs of DocumentProcessorApp.
#include <array>
#include <cstdio>

#include "app/app.hpp"
#include "core/paths.hpp"

namespace tavimo {

// The stop button is left out because it is always set opposite to these; engine_menu is empty on
// pages without an engine choice and is skipped.
void DocumentProcessorApp::set_controls_enabled(Tab& t, bool enabled) {
  for (const std::string* w : {&t.add_file_button, &t.add_folder_button, &t.clear_button, &t.process_button,
                               &t.browse_button, &t.default_button, &t.entry, &t.engine_menu})
    if (!w->empty()) set_enabled(*w, enabled);
}

void DocumentProcessorApp::set_enabled(const std::string& widget, bool enabled) {
  // Widgets registered by mute_when_disabled also swap their background between the stored enabled
  // and faded colours; the rest only change state.
  auto look = button_backgrounds_.find(widget);
  if (look == button_backgrounds_.end()) {
    root.call({widget, "configure", "-state", enabled ? "normal" : "disabled"});
    return;
  }
  root.call({widget, "configure", "-state", enabled ? "normal" : "disabled", "-background",
             enabled ? look->second.first : look->second.second});
}

// share 0 gives colour, 1 gives toward.
std::string DocumentProcessorApp::blend(const std::string& colour, const std::string& toward, double share) {
  auto rgb = [&](const std::string& c) {
    auto parts = root.split_list(root.call({"winfo", "rgb", ".", c})).value_or(std::vector<std::string>{});
    std::array<double, 3> v{0, 0, 0};
    // winfo rgb gives 16-bit components, so dividing by 257 maps 65535 to 255; components missing
    // from the reply stay 0.
    for (std::size_t i = 0; i < 3 && i < parts.size(); ++i) v[i] = std::stod(parts[i]) / 257.0;
    return v;
  };
  auto a = rgb(colour), b = rgb(toward);
  char out[8];
  int c[3];
  // Adding 0.5 rounds to nearest. For example a red of 74 blended toward 240 with share 0.6 gives
  // 74 + 166 × 0.6 = 173.6, written as "ae".
  for (int i = 0; i < 3; ++i) c[i] = static_cast<int>(a[i] + (b[i] - a[i]) * share + 0.5);
  std::snprintf(out, sizeof out, "#%02x%02x%02x", c[0], c[1], c[2]);
  return out;
}

void DocumentProcessorApp::mute_when_disabled(const std::string& button) {
  const std::string background = root.call({button, "cget", "-background"});
  // The faded background lies 60% of the way toward the page colour, and the disabled text lies
  // halfway between the normal text and that background; a button already disabled takes the faded
  // look at once.
  const std::string muted = blend(background, bg_color, 0.6);
  button_backgrounds_[button] = {background, muted};
  root.call({button, "configure", "-disabledforeground",
             blend(root.call({button, "cget", "-foreground"}), muted, 0.5)});
  if (root.call({button, "cget", "-state"}) == "disabled")
    root.call({button, "configure", "-background", muted});
}

void DocumentProcessorApp::start_processing(Tab& t) {
  // With an empty list only the error box appears; no state changes.
  if (t.paths.empty()) {
    root.call({"tk_messageBox", "-title", "错误", "-message", t.traits.empty_list_error, "-icon", "error", "-type",
               "ok", "-parent", "."});
    return;
  }
  // The event is cleared before the worker starts, so a stop requested for the previous run cannot
  // end this one at once.
  t.stop_event.clear();
  t.run_active = true;
  set_enabled(t.stop_button, true);
  set_controls_enabled(t, false);
  // The result box is normally read-only; it has to be made writable to clear it and then locked
  // again.
  root.call({t.result_text, "configure", "-state", "normal"});
  root.call({t.result_text, "delete", "1.0", "end"});
  root.call({t.result_text, "configure", "-state", "disabled"});
  // The output choice is read on the UI thread before the worker starts; on the image page this
  // may reset a manual choice that came back empty.
  const std::string choice = t.traits.output_is_subfolder ? _get_image_output_dir() : _get_word_output_dir();
  const OcrEngineKind engine = t.traits.has_engine_choice && root.get_var("ocr_engine_var") == PPOCR_CHOICE
                                   ? OcrEngineKind::kPpocr
                                   : OcrEngineKind::kTesseract;

  // The previous worker of this tab has posted its restore step already, so
  // it is at its very end; joining it only reclaims the handle.
  if (t.thread.joinable()) t.thread.join();
  std::vector<std::string> paths = t.paths.paths();  // frozen while the run is active
  JobFactory::Maker make_job = jobs_.for_run(*t.traits.run);
  // The lambda captures t by reference; paths, choice, engine and make_job are captured by value,
  // so later changes on the UI thread do not reach the worker.
  t.thread = std::thread([this, &t, paths = std::move(paths), choice, engine, make_job] {
    const std::string key = t.traits.key;
    JobContext ctx;
    ctx.log = [this, key](const std::string& line) { update_result(key, line); };
    ctx.stop = &t.stop_event;  // the picture job never reads it
    ctx.extract_images = &extract_images;
    RunOutputs outputs;  // no file of this run replaces another's output
    ctx.outputs = &outputs;
    ctx.ocr_engine = engine;
    RunReporter report;
    report.status = [this, key](const std::string& m, std::optional<double> p) { update_status(key, m, p); };
    report.log = [this, key](const std::string& text, bool is_error) { update_result(key, text, is_error); };
    RunResult result;
    // Any exception becomes a run_broken_off result, so the restore step below is posted on every
    // path and the controls are always re-enabled.
    try {
      FileJob job = make_job(ctx, choice, paths);
      result = run_batch(*t.traits.run, paths, choice, t.stop_event, job, report);
    } catch (const std::exception& e) {
      result = run_broken_off(choice, e.what(), report);
    } catch (...) {
      result = run_broken_off(choice, "未知错误", report);
    }
    // Every line above is already in the door ahead of this step.
    root.post([this, &t, result] { _restore(t, result); });
  });
}

void DocumentProcessorApp::stop_processing(Tab& t) {
  // The event is set first; a failure to disable the stop button is ignored so that the status and
  // log lines still go out.
  t.stop_event.set();
  try {
    set_enabled(t.stop_button, false);
  } catch (const std::exception&) {
  }
  const std::string text = "已请求停止：将于当前文件处理完成后停止...";
  update_status(t.traits.key, text);
  update_result(t.traits.key, text);
}

void DocumentProcessorApp::_restore(Tab& t, const RunResult& result) {
  // run_active is cleared first so the list and field handlers respond again, and the controls are
  // restored before the modal closing box blocks the UI thread.
  t.run_active = false;
  set_controls_enabled(t, true);
  set_enabled(t.stop_button, false);
  ClosingBox box = closing_box(*t.traits.run, result);
  root.call({"tk_messageBox", "-title", box.title, "-message", box.text, "-icon", box.icon, "-type", "ok",
             "-parent", "."});
}

}  // namespace tavimo
