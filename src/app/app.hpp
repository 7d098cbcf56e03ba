// DocumentProcessorApp: owns the main window, both tab pages and all per-tab
// state. Everything here runs on the UI thread except update_status and
// update_result, which any thread may call.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tk.hpp"
#include "core/job.hpp"
#include "inputs/input_list.hpp"
#include "runs/jobs.hpp"
#include "runs/run_loop.hpp"
#include "runs/status.hpp"

namespace tavimo {

// True when the drop extension was loaded at start-up; fixed afterwards.
extern bool DND_AVAILABLE;

// The maker's web address shown after "Tavimo" in the window title.
extern const char* const MAKER_WEB_ADDRESS;

// Everything in which the two tabs differ.
struct TabSpec {
  const char* key;             // tab key and member prefix: "word" / "image"
  const char* page;            // Tk path of the notebook page
  const char* tab_text;        // notebook tab text
  const char* title;           // title band
  const char* group_title;     // labelled frame
  const char* scrollbar_name;  // "scrollbar" / "img_scroll" (inside the builder only)
  bool has_checkbox;           // the "extract pictures" option row
  const char* process_text;    // start button
  const char* placeholder;     // automatic mode with nothing to show
  const char* filter_label;    // open-file dialog: first filter
  const char* filter_patterns;
  bool (*kind)(std::string_view name);
  const char* empty_list_error;
  bool output_is_subfolder;    // image: the automatic value is common folder + "提取的文本"
  const RunKind* run;
  bool has_engine_choice;  // the recognition engine option row
};

// The engine choice's entries; the first is the default.
extern const char* const TESSERACT_CHOICE;
extern const char* const PPOCR_CHOICE;

extern const TabSpec WORD_TAB;
extern const TabSpec IMAGE_TAB;


class DocumentProcessorApp {
 public:
  // Per-tab state, created in the constructor in the order listed.
  struct Tab {
    explicit Tab(const TabSpec& s) : traits(s) {}
    const TabSpec& traits;
    InputList paths;                // current_word_paths / current_image_paths
    bool user_set_output = false;   // word_user_set_output / image_user_set_output
    bool updating_output_var = false;
    StopEvent stop_event;
    std::thread thread;
    bool run_active = false;
    std::vector<std::string> keys_pressed_in_entry;  // key codes down since the field got the focus
    // Widget paths and Tcl variable names.
    std::string listbox, entry, add_file_button, add_folder_button, clear_button, browse_button,
        default_button, process_button, stop_button, status_label, progress_bar, result_text;
    std::string engine_menu;  // the engine choice, on pages that have one
    std::string output_var, progress_var;
  };

  DocumentProcessorApp(tk::Interp& root, JobFactory jobs = real_jobs());
  ~DocumentProcessorApp();  // joins finished workers (tests); the program exits without it
  DocumentProcessorApp(const DocumentProcessorApp&) = delete;
  DocumentProcessorApp& operator=(const DocumentProcessorApp&) = delete;

  tk::Interp& root;
  // Theme colours.
  const std::string bg_color = "#f0f0f0";
  const std::string header_color = "#4a7abc";
  const std::string button_color = "#4a7abc";
  const std::string text_color = "#333333";

  MessageQueue message_queue;
  const std::string WORD_OUTPUT_PLACEHOLDER;
  const std::string IMAGE_OUTPUT_PLACEHOLDER;
  Tab word;
  Tab image;
  std::atomic<bool> extract_images{true};  // mirror of extract_images_var

  const InputList& current_word_paths() const { return word.paths; }
  const InputList& current_image_paths() const { return image.paths; }
  Tab& tab(const std::string& key) { return key == "word" ? word : image; }

  // Status channel and log (any thread).
  void update_status(const std::string& tab, const std::string& message,
                     std::optional<double> progress = std::nullopt);
  void update_result(const std::string& tab, const std::string& text, bool is_error = false);
  void process_messages();  // the pump, UI thread

  // Input lists.
  void append_paths(Tab& t, const std::vector<std::string>& paths);
  void append_paths(Tab& t, const FoundFiles& found);
  void refresh_listbox(Tab& t);
  void add_files(Tab& t);
  void add_folder(Tab& t);
  void on_drop(Tab& t, const std::vector<std::string>& paths);
  void remove_selected_items(Tab& t);
  void clear_list(Tab& t);

  // Output fields.
  std::string _compute_common_dir(const std::vector<std::string>& paths) const;
  void auto_update_output_dir(Tab& t, bool force = false);
  void on_output_entry_key(Tab& t);  // a key released in the field counts: the mode follows its text
  // <KeyPress> / <KeyRelease> of the field, with the event's key code: a
  // release counts only when the same key went down while the field had the
  // focus (the release of the Enter that closed a message box does not).
  void on_output_entry_key_press(Tab& t, const std::string& key);
  void on_output_entry_key_release(Tab& t, const std::string& key);
  void on_output_entry_focus_out(Tab& t);
  void set_output_default(Tab& t);
  void browse_output_dir(Tab& t);
  void on_output_drop(Tab& t, const std::vector<std::string>& paths);
  std::string _get_word_output_dir();
  std::string _get_image_output_dir();

  // Drops.
  std::vector<std::string> _get_dnd_paths(const std::string& data);

  // Runs.
  void start_processing(Tab& t);
  void stop_processing(Tab& t);
  void _restore(Tab& t, const RunResult& result);

  // The twin names that the buttons, keys and tests use.
  void create_word_ui() { build_page(word); }
  void create_image_ui() { build_page(image); }
  void add_word_files() { add_files(word); }
  void add_image_files() { add_files(image); }
  void add_word_folder() { add_folder(word); }
  void add_image_folder() { add_folder(image); }
  void clear_word_list() { clear_list(word); }
  void clear_image_list() { clear_list(image); }
  void remove_selected_word_items() { remove_selected_items(word); }
  void remove_selected_image_items() { remove_selected_items(image); }
  void on_word_drop(const std::vector<std::string>& p) { on_drop(word, p); }
  void on_image_drop(const std::vector<std::string>& p) { on_drop(image, p); }
  void _append_word_paths(const std::vector<std::string>& p) { append_paths(word, p); }
  void _append_image_paths(const std::vector<std::string>& p) { append_paths(image, p); }
  void _auto_update_word_output_dir(bool force = false) { auto_update_output_dir(word, force); }
  void _auto_update_image_output_dir(bool force = false) { auto_update_output_dir(image, force); }
  void set_word_output_default() { set_output_default(word); }
  void set_image_output_default() { set_output_default(image); }
  void browse_word_output_dir() { browse_output_dir(word); }
  void browse_image_output_dir() { browse_output_dir(image); }
  void on_word_output_drop(const std::vector<std::string>& p) { on_output_drop(word, p); }
  void on_image_output_drop(const std::vector<std::string>& p) { on_output_drop(image, p); }
  void start_word_processing() { start_processing(word); }
  void start_image_processing() { start_processing(image); }
  void stop_word_processing() { stop_processing(word); }
  void stop_image_processing() { stop_processing(image); }

 private:
  void build_page(Tab& t);
  void fit_minimum_size();
  void register_drop_target(Tab& t, const std::string& widget, bool is_list, const std::string& error_text);
  void register_commands();
  void append_log_line(const std::string& tab, const std::string& line, bool is_error);
  void append_waiting_lines();
  void set_controls_enabled(Tab& t, bool enabled);
  // Disabled buttons fade: their colours are blended toward the page's
  // background, so a start button during a run, or a stop button with nothing
  // to stop, does not look pressable. The enabled look stays the page's own.
  void mute_when_disabled(const std::string& button);
  void set_enabled(const std::string& widget, bool enabled);
  std::string blend(const std::string& colour, const std::string& toward, double share);
  std::map<std::string, std::pair<std::string, std::string>> button_backgrounds_;  // enabled, disabled
  std::string automatic_value(const Tab& t) const;

  void after_list_change(Tab& t);
  std::vector<std::string> dropped_paths(const std::string& data);
  void deliver_drop(const std::string& tab_key, const std::string& target, const std::string& data);
  std::optional<std::pair<std::string, std::string>> drop_target_at(const std::string& x, const std::string& y);
  void register_drop_router();

  // The log hand-over: lines from workers wait here, in the order issued,
  // until the UI thread appends them.
  struct LogLine {
    std::string tab, text;
    bool is_error = false;
  };
  std::mutex log_mutex_;
  std::deque<LogLine> waiting_lines_;

  JobFactory jobs_;
  bool x11_ = false;
  std::string last_drop_x_, last_drop_y_;
};

}  // namespace tavimo
