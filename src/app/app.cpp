// Construction of DocumentProcessorApp, the page builder, the status pump and
// the activity log.
#include "app/app.hpp"

#include <cstdio>

#include "inputs/drop_parse.hpp"

namespace tavimo {

bool DND_AVAILABLE = false;
const char* const MAKER_WEB_ADDRESS = "https://tavimo.example.com";

namespace {

std::thread::id g_ui_thread;

// Fonts and fixed colours shared by both pages.
constexpr const char* kTitleFont = "Arial 18 bold";
constexpr const char* kBigButtonFont = "Arial 12 bold";
constexpr const char* kFont = "Arial 10";
constexpr const char* kMonoFont = "Consolas 10";

}  // namespace

DocumentProcessorApp::DocumentProcessorApp(tk::Interp& root_window, JobFactory jobs)
    : root(root_window),
      WORD_OUTPUT_PLACEHOLDER(WORD_TAB.placeholder),
      IMAGE_OUTPUT_PLACEHOLDER(IMAGE_TAB.placeholder),
      word(WORD_TAB),
      image(IMAGE_TAB),
      jobs_(std::move(jobs)) {
  g_ui_thread = std::this_thread::get_id();
  register_commands();
  // Tk's own dialogs (open file, choose folder, message box buttons) read
  // Chinese like the rest of the window, whatever the process locale. The
  // native dialogs on Windows follow the system's language instead.
  root.eval_script(
      "::msgcat::mclocale zh_cn\n"
      "namespace eval ::tk::msgcat {::msgcat::mcload [file join $::tk_library msgs]}");
  root.call({"wm", "title", ".", std::string("Tavimo ") + MAKER_WEB_ADDRESS});
  root.call({"wm", "geometry", ".", "800x600"});
  root.call({"wm", "minsize", ".", "600", "500"});
  root.call({".", "configure", "-background", bg_color});
  root.call({"ttk::notebook", ".nb"});
  for (Tab* t : {&word, &image}) {
    root.call({"ttk::frame", t->traits.page});
    root.call({".nb", "add", t->traits.page, "-text", t->traits.tab_text});
  }
  root.call({"pack", ".nb", "-fill", "both", "-expand", "1"});

  // Per-tab state in its order: lists and queue exist already (members), the
  // placeholders come before the output variables whose first text they are.
  for (Tab* t : {&word, &image}) {
    t->output_var = std::string(t->traits.key) + "_output_dir_var";
    root.set_var(t->output_var, std::string_view(t->traits.placeholder));
  }

  x11_ = root.call({"tk", "windowingsystem"}) == "x11";
  create_word_ui();
  create_image_ui();
  for (Tab* t : {&word, &image})
    for (const std::string* b : {&t->add_file_button, &t->add_folder_button, &t->clear_button,
                                 &t->browse_button, &t->default_button, &t->process_button, &t->stop_button})
      mute_when_disabled(*b);
  fit_minimum_size();
  if (DND_AVAILABLE) register_drop_router();
  _auto_update_word_output_dir(true);
  _auto_update_image_output_dir(true);
  root.call({"after", "100", "::tavimo::pump"});
}

DocumentProcessorApp::~DocumentProcessorApp() {
  for (Tab* t : {&word, &image})
    if (t->thread.joinable()) t->thread.join();
  root.eval_script("foreach id [after info] {after cancel $id}");
}

// The one builder for both pages; what differs comes from the tab's TabSpec.
void DocumentProcessorApp::build_page(Tab& t) {
  const std::string page = t.traits.page;
  const std::string key = t.traits.key;
  auto ui = [&](const char* action) { return "::tavimo::ui " + key + " " + action; };
  auto& r = root;

  r.call({"label", page + ".title", "-text", t.traits.title, "-font", kTitleFont, "-background", header_color,
          "-foreground", "white", "-pady", "10"});
  r.call({"pack", page + ".title", "-fill", "x"});
  const std::string main = page + ".main";
  r.call({"frame", main, "-background", bg_color});
  r.call({"pack", main, "-fill", "both", "-expand", "1"});

  const std::string group = main + ".group";
  r.call({"labelframe", group, "-text", t.traits.group_title, "-background", bg_color, "-foreground", text_color});
  r.call({"pack", group, "-fill", "both", "-expand", "1", "-padx", "10", "-pady", "10 5"});
  const std::string btn_frame = group + ".btns";
  r.call({"frame", btn_frame, "-background", bg_color});
  r.call({"pack", btn_frame, "-fill", "x", "-padx", "5", "-pady", "5 3"});
  t.add_file_button = btn_frame + ".add_file";
  t.add_folder_button = btn_frame + ".add_folder";
  t.clear_button = btn_frame + ".clear";
  r.call({"button", t.add_file_button, "-text", "添加文件...", "-background", button_color, "-foreground", "white",
          "-font", kFont, "-padx", "10", "-command", ui("add_files")});
  r.call({"button", t.add_folder_button, "-text", "添加文件夹...", "-background", button_color, "-foreground",
          "white", "-font", kFont, "-padx", "10", "-command", ui("add_folder")});
  r.call({"button", t.clear_button, "-text", "清空列表", "-background", "#bbbbbb", "-foreground", "black", "-font",
          kFont, "-padx", "10", "-command", ui("clear")});
  for (const auto& b : {t.add_file_button, t.add_folder_button, t.clear_button})
    r.call({"pack", b, "-side", "left", "-padx", "0 5"});

  const std::string list_frame = group + ".list";
  r.call({"frame", list_frame, "-background", bg_color});
  r.call({"pack", list_frame, "-fill", "both", "-expand", "1", "-padx", "5", "-pady", "0 5"});
  t.listbox = list_frame + ".listbox";
  const std::string scrollbar = list_frame + "." + t.traits.scrollbar_name;
  r.call({"listbox", t.listbox, "-selectmode", "extended", "-font", kMonoFont, "-background", "white",
          "-foreground", text_color, "-yscrollcommand", scrollbar + " set"});
  r.call({"pack", t.listbox, "-side", "left", "-fill", "both", "-expand", "1"});
  r.call({"scrollbar", scrollbar, "-orient", "vertical", "-command", t.listbox + " yview"});
  r.call({"pack", scrollbar, "-side", "right", "-fill", "y"});
  r.call({"bind", t.listbox, "<Delete>", ui("delete")});
  if (DND_AVAILABLE) register_drop_target(t, t.listbox, true, "DND bind failed on " + key + "_listbox:");

  const std::string options = main + ".options";
  if (t.traits.has_checkbox || t.traits.has_engine_choice) {
    r.call({"frame", options, "-background", bg_color});
    r.call({"pack", options, "-fill", "x", "-padx", "10", "-pady", "0 5"});
  }
  if (t.traits.has_checkbox) {
    root.set_var("extract_images_var", std::string_view("1"));
    r.call({"checkbutton", options + ".extract_images", "-text", "提取图片到单独文件夹（与WORD同级目录）", "-variable",
            "extract_images_var", "-font", kFont, "-background", bg_color});
    r.call({"pack", options + ".extract_images", "-side", "left", "-padx", "2"});
    r.call({"trace", "add", "variable", "extract_images_var", "write", ui("extract_changed")});
  }
  if (t.traits.has_engine_choice) {
    // A read-only choice: the run reads it once when it starts.
    r.call({"label", options + ".engine_caption", "-text", "识别引擎:", "-font", kFont, "-background", bg_color,
            "-foreground", text_color});
    r.call({"pack", options + ".engine_caption", "-side", "left", "-padx", "2"});
    root.set_var("ocr_engine_var", std::string_view(TESSERACT_CHOICE));
    t.engine_menu = options + ".engine";
    r.call({"tk_optionMenu", t.engine_menu, "ocr_engine_var", TESSERACT_CHOICE, PPOCR_CHOICE});
    r.call({t.engine_menu, "configure", "-font", kFont, "-background", bg_color, "-highlightthickness", "0"});
    r.call({t.engine_menu + ".menu", "configure", "-font", kFont});
    r.call({"pack", t.engine_menu, "-side", "left", "-padx", "2"});
  }

  const std::string out = main + ".out";
  r.call({"frame", out, "-background", bg_color});
  r.call({"pack", out, "-fill", "x", "-padx", "10", "-pady", "0 5"});
  r.call({"label", out + ".caption", "-text", "输出目录：", "-font", kFont, "-background", bg_color, "-foreground",
          text_color});
  r.call({"pack", out + ".caption", "-side", "left"});
  t.entry = out + ".entry";
  r.call({"entry", t.entry, "-textvariable", t.output_var, "-font", kMonoFont, "-width", "55"});
  r.call({"pack", t.entry, "-side", "left", "-fill", "x", "-expand", "1", "-padx", "5 5"});
  t.browse_button = out + ".browse";
  r.call({"button", t.browse_button, "-text", "选择...", "-background", button_color, "-foreground", "white",
          "-font", kFont, "-padx", "10", "-command", ui("browse")});
  r.call({"pack", t.browse_button, "-side", "left", "-padx", "0 5"});
  t.default_button = out + ".default";
  r.call({"button", t.default_button, "-text", "默认", "-background", "#bbbbbb", "-foreground", "black", "-font",
          kFont, "-padx", "10", "-command", ui("default")});
  r.call({"pack", t.default_button, "-side", "left"});
  r.call({"bind", t.entry, "<KeyPress>", ui("entry_key_press") + " %k"});
  r.call({"bind", t.entry, "<KeyRelease>", ui("entry_key") + " %k"});
  r.call({"bind", t.entry, "<FocusIn>", ui("entry_focus_in")});
  r.call({"bind", t.entry, "<FocusOut>", ui("entry_focus_out")});
  if (DND_AVAILABLE) register_drop_target(t, t.entry, false, "DND bind failed on " + key + "_output_entry:");

  const std::string btns = main + ".btns";
  r.call({"frame", btns, "-background", bg_color});
  r.call({"pack", btns, "-pady", "10"});
  t.process_button = btns + ".process";
  t.stop_button = btns + ".stop";
  r.call({"button", t.process_button, "-text", t.traits.process_text, "-background", "#28a745", "-foreground", "white",
          "-font", kBigButtonFont, "-padx", "20", "-pady", "5", "-command", ui("start")});
  r.call({"pack", t.process_button, "-side", "left", "-padx", "0 10"});
  r.call({"button", t.stop_button, "-text", "停止", "-background", "#dc3545", "-foreground", "white", "-font",
          kBigButtonFont, "-padx", "20", "-pady", "5", "-state", "disabled", "-command", ui("stop")});
  r.call({"pack", t.stop_button, "-side", "left"});

  const std::string status = main + ".status";
  r.call({"frame", status, "-background", bg_color});
  r.call({"pack", status, "-fill", "x", "-padx", "10", "-pady", "5"});
  t.status_label = status + ".label";
  r.call({"label", t.status_label, "-text", "准备就绪", "-font", kFont, "-background", bg_color, "-foreground",
          text_color});
  r.call({"pack", t.status_label, "-side", "left"});
  t.progress_var = key + "_progress_var";
  root.set_var(t.progress_var, 0.0);
  t.progress_bar = status + ".progress";
  r.call({"ttk::progressbar", t.progress_bar, "-orient", "horizontal", "-variable", t.progress_var, "-length", "100",
          "-mode", "determinate", "-maximum", "100"});
  r.call({"pack", t.progress_bar, "-side", "left", "-fill", "x", "-expand", "1", "-padx", "10"});

  t.result_text = main + ".result_text";
  r.call({"text", t.result_text, "-wrap", "word", "-font", kFont, "-background", "white", "-foreground", text_color});
  r.call({"pack", t.result_text, "-fill", "both", "-expand", "1", "-padx", "10", "-pady", "0 10"});
  r.call({t.result_text, "tag", "configure", "error", "-foreground", "red"});
  r.call({t.result_text, "configure", "-state", "disabled"});
}

// The page table's fonts are not on every system, and where the fallback
// fonts are wider or taller the rows no longer fit the minimum window: the
// output row pushes its buttons out and the log shrinks to nothing. So the
// output entry asks for fewer characters and the list box for fewer rows,
// just as many as needed for every control to be whole and the log to keep
// three lines at the minimum size. With the named fonts nothing changes.
void DocumentProcessorApp::fit_minimum_size() {
  constexpr int kMinWidth = 600, kMinHeight = 500, kLogLines = 3, kFewestRows = 3, kFewestChars = 10;
  root.call({"update", "idletasks"});
  auto number = [&](std::initializer_list<std::string_view> words) { return std::stoi(root.call(words)); };
  auto padding = [&](const std::string& w, const char* option) {  // both sides of a pack option
    auto info = root.split_list(root.call({"pack", "info", w})).value_or(std::vector<std::string>{});
    auto it = std::find(info.begin(), info.end(), option);
    auto pads = it == info.end() ? std::nullopt : root.split_list(*(it + 1));
    if (!pads || pads->empty()) return 0;
    return pads->size() == 1 ? 2 * std::stoi(pads->front()) : std::stoi((*pads)[0]) + std::stoi((*pads)[1]);
  };
  int widest = 0, tallest = 0;
  for (Tab* t : {&word, &image}) {
    widest = std::max(widest, number({"winfo", "reqwidth", t->traits.page}));
    tallest = std::max(tallest, number({"winfo", "reqheight", t->traits.page}));
  }
  // What the notebook adds around a page: its border and the row of tabs.
  const int frame_width = number({"winfo", "reqwidth", ".nb"}) - widest;
  const int frame_height = number({"winfo", "reqheight", ".nb"}) - tallest;
  for (Tab* t : {&word, &image}) {
    const std::string row = root.call({"winfo", "parent", t->entry});
    const int room = kMinWidth - frame_width - padding(row, "-padx");
    const int excess = number({"winfo", "reqwidth", row}) - room;
    if (excess > 0) {
      const int char_width =
          std::max(1, number({"font", "measure", root.call({t->entry, "cget", "-font"}), "0"}));
      const int chars = number({t->entry, "cget", "-width"}) - (excess + char_width - 1) / char_width;
      root.call({t->entry, "configure", "-width", std::to_string(std::max(chars, kFewestChars))});
    }
    // The log is packed last and gets what the rows above leave.
    const std::string& log = t->result_text;
    const int log_room = kMinHeight - frame_height - number({"winfo", "reqheight", t->traits.page}) +
                         number({"winfo", "reqheight", log});
    const int log_least =
        kLogLines * number({"font", "metrics", root.call({log, "cget", "-font"}), "-linespace"}) +
        2 * (number({log, "cget", "-borderwidth"}) + number({log, "cget", "-highlightthickness"}) +
             number({log, "cget", "-pady"}));
    if (log_room < log_least) {
      const int row_height =
          std::max(1, number({"font", "metrics", root.call({t->listbox, "cget", "-font"}), "-linespace"}));
      const int rows =
          number({t->listbox, "cget", "-height"}) - (log_least - log_room + row_height - 1) / row_height;
      root.call({t->listbox, "configure", "-height", std::to_string(std::max(rows, kFewestRows))});
    }
  }
}

// The Tcl commands that widgets call back into: ::tavimo::ui TAB ACTION ...,
// ::tavimo::drop TAB TARGET DATA and ::tavimo::pump. Arguments arrive as
// separate words; nothing from them is ever evaluated as script.
void DocumentProcessorApp::register_commands() {
  root.eval_script("namespace eval ::tavimo {}");
  root.register_command("::tavimo::ui", [this](const std::vector<std::string>& args) -> std::string {
    if (args.size() < 2) return {};
    Tab& t = tab(args[0]);
    const std::string& action = args[1];
    if (action == "add_files") add_files(t);
    else if (action == "add_folder") add_folder(t);
    else if (action == "clear") clear_list(t);
    else if (action == "delete") remove_selected_items(t);
    else if (action == "entry_key_press")
      on_output_entry_key_press(t, args.size() > 2 ? args[2] : "");
    else if (action == "entry_key")
      on_output_entry_key_release(t, args.size() > 2 ? args[2] : "");
    else if (action == "entry_focus_in")
      t.keys_pressed_in_entry.clear();
    else if (action == "entry_focus_out") on_output_entry_focus_out(t);
    else if (action == "browse") browse_output_dir(t);
    else if (action == "default") set_output_default(t);
    else if (action == "start") start_processing(t);
    else if (action == "stop") stop_processing(t);
    else if (action == "extract_changed") {
      const std::string value = root.get_var("extract_images_var");
      extract_images.store(!value.empty() && value != "0");
    }
    return {};
  });
  // ::tavimo::drop TAB list|entry DATA, bound to <<Drop>> of the four targets.
  root.register_command("::tavimo::drop", [this](const std::vector<std::string>& args) -> std::string {
    if (args.size() >= 3) deliver_drop(args[0], args[1], args[2]);
    return "copy";
  });
  // A real drag on X11 reaches only a direct child of the main window, so the
  // notebook takes drops too and hands each to the target under the pointer.
  root.register_command("::tavimo::drop_position", [this](const std::vector<std::string>& args) -> std::string {
    if (args.size() >= 2) {
      last_drop_x_ = args[0];
      last_drop_y_ = args[1];
    }
    return drop_target_at(last_drop_x_, last_drop_y_) ? "copy" : "refuse_drop";
  });
  root.register_command("::tavimo::drop_routed", [this](const std::vector<std::string>& args) -> std::string {
    if (args.empty()) return "refuse_drop";
    auto target = drop_target_at(last_drop_x_, last_drop_y_);
    if (!target) return "refuse_drop";
    deliver_drop(target->first, target->second, args[0]);
    return "copy";
  });
  root.register_command("::tavimo::pump", [this](const std::vector<std::string>&) -> std::string {
    process_messages();
    return {};
  });
}

void DocumentProcessorApp::deliver_drop(const std::string& tab_key, const std::string& target,
                                        const std::string& data) {
  Tab& t = tab(tab_key);
  if (target == "list")
    on_drop(t, dropped_paths(data));
  else
    on_output_drop(t, dropped_paths(data));
}

// Which of the four drop targets lies under the root coordinates (x, y)?
std::optional<std::pair<std::string, std::string>> DocumentProcessorApp::drop_target_at(const std::string& x,
                                                                                         const std::string& y) {
  std::string w;
  if (x.empty() || !root.try_call({"winfo", "containing", x, y}, &w)) return std::nullopt;
  for (Tab* t : {&word, &image}) {
    bool list = w == t->listbox;
    if (!list && w != t->entry) continue;
    // A target whose registration failed takes no drops, routed ones neither.
    if (root.call({"bind", w, "<<Drop>>"}).empty()) return std::nullopt;
    return std::make_pair(std::string(t->traits.key), std::string(list ? "list" : "entry"));
  }
  return std::nullopt;
}

void DocumentProcessorApp::register_drop_router() {
  std::string error;
  if (root.try_call({"tkdnd::drop_target", "register", ".nb", "DND_Files"}, nullptr, &error)) {
    root.call({"bind", ".nb", "<<DropPosition>>", "::tavimo::drop_position %X %Y"});
    root.call({"bind", ".nb", "<<Drop>>", "::tavimo::drop_routed %D"});
  }
}

void DocumentProcessorApp::update_status(const std::string& tab_key, const std::string& message,
                                         std::optional<double> progress) {
  message_queue.put(StatusMessage{tab_key, message, progress});
}

void DocumentProcessorApp::update_result(const std::string& tab_key, const std::string& text, bool is_error) {
  LogLine line{tab_key, format_log_line(text, is_error), is_error};
  if (std::this_thread::get_id() == g_ui_thread) {
    // Lines still waiting in the hand-over go first, then ours. Only lines:
    // a posted end-of-run step never runs from inside the handler that logs.
    append_waiting_lines();
    append_log_line(line.tab, line.text, line.is_error);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(log_mutex_);
    waiting_lines_.push_back(std::move(line));
  }
  // Whatever the worker posts after this line finds it appended.
  root.post([this] { append_waiting_lines(); });
}

void DocumentProcessorApp::append_waiting_lines() {
  for (;;) {
    LogLine line;
    {
      std::lock_guard<std::mutex> lock(log_mutex_);
      if (waiting_lines_.empty()) return;
      line = std::move(waiting_lines_.front());
      waiting_lines_.pop_front();
    }
    append_log_line(line.tab, line.text, line.is_error);
  }
}

// The log is read-only except while we append.
void DocumentProcessorApp::append_log_line(const std::string& tab_key, const std::string& line, bool is_error) {
  const std::string& w = tab(tab_key).result_text;
  root.call({w, "configure", "-state", "normal"});
  if (is_error)
    root.call({w, "insert", "end", line, "error"});
  else
    root.call({w, "insert", "end", line});
  root.call({w, "see", "end"});
  root.call({w, "configure", "-state", "disabled"});
}

// One pass of the status pump (timer, UI thread): apply every queued record,
// append waiting log lines, then arm the next pass 100 ms from now. Posted
// steps are left to the event loop: a restore step's box must not hold up
// the pump.
void DocumentProcessorApp::process_messages() {
  while (auto m = message_queue.get_nowait()) {
    Tab& t = tab(m->tab);
    root.call({t.status_label, "configure", "-text", m->message});
    if (m->progress) root.set_var(t.progress_var, *m->progress);
  }
  append_waiting_lines();
  root.call({"after", "100", "::tavimo::pump"});
}

}  // namespace tavimo
