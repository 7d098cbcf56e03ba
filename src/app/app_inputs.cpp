// Input lists, output folder fields and drops of DocumentProcessorApp.
#include <algorithm>
#include <cstdio>

#include "app/app.hpp"
#include "core/paths.hpp"
#include "inputs/common_dir.hpp"
#include "inputs/drop_parse.hpp"
#include "inputs/output_choice.hpp"

namespace tavimo {

// Fields follow TabSpec's order: the word page shows the picture option row, its automatic output
// is the common folder itself, and it offers no engine choice.
const TabSpec WORD_TAB{"word",
                       ".nb.word",
                       "WORD转TXT",
                       "WORD转TXT工具",
                       "输入文件（下方列表区支持拖入文件或文件夹）",
                       "scrollbar",
                       true,
                       "开始转换",
                       "（自动：将随输入文件目录变化）",
                       "WORD文件",
                       ".docx .doc",
                       &is_word_kind,
                       "请先在列表中添加要转换的WORD文件",
                       false,
                       &kWordRun,
                       false};
// Unlike the word page, this page has no picture option row, its automatic output is a subfolder
// of the common folder, and it has the engine choice row.
const TabSpec IMAGE_TAB{"image",
                        ".nb.image",
                        "图片文字提取",
                        "图片文字提取工具",
                        "输入图片（下方列表区支持拖入文件或文件夹）",
                        "img_scroll",
                        false,
                        "开始提取",
                        "（自动：将随输入图片目录变化）",
                        "图片文件",
                        ".jpg .jpeg .png .bmp .tiff .tif",
                        &is_image_kind,
                        "请选择图片文件（可在列表区拖入或通过按钮添加）",
                        true,
                        &kImageRun,
                        true};
// start_processing compares the menu's text only with PPOCR_CHOICE, so this entry, like any other
// text, selects OcrEngineKind::kTesseract.
const char* const TESSERACT_CHOICE = "Tesseract（默认）";
const char* const PPOCR_CHOICE = "PP-OCR（中文照片、截图更准）";

// ---- Input lists ----

void DocumentProcessorApp::append_paths(Tab& t, const std::vector<std::string>& paths) {
  // The listbox and output field are refreshed only when append reports a change, so a batch that
  // adds nothing redraws nothing.
  if (t.paths.append(paths, t.traits.kind)) after_list_change(t);
}

// Files found by a walk or a drop were checked as they were found.
void DocumentProcessorApp::append_paths(Tab& t, const FoundFiles& found) {
  if (t.paths.append(found, t.traits.kind)) after_list_change(t);
}

// The listbox is redrawn first, then the output field follows the new list unless the user chose a
// folder by hand.
void DocumentProcessorApp::after_list_change(Tab& t) {
  refresh_listbox(t);
  auto_update_output_dir(t);
}

// Rebuilds all rows in two calls, however long the list.
void DocumentProcessorApp::refresh_listbox(Tab& t) {
  // Each path goes in as its own Tcl word, not as parsed script text, so a path with spaces or
  // braces stays one row.
  root.call({t.listbox, "delete", "0", "end"});
  // An empty list needs only the delete.
  if (t.paths.empty()) return;
  std::vector<std::string> words{t.listbox, "insert", "end"};
  words.insert(words.end(), t.paths.paths().begin(), t.paths.paths().end());
  root.call(words);
}

void DocumentProcessorApp::add_files(Tab& t) {
  std::string patterns = t.traits.filter_patterns;
  if (x11_) {
    // Tk's own dialog on X11 matches patterns case-sensitively, while the
    // list takes "PHOTO.JPG" as well: offer the upper-case spellings too.
    std::string upper = patterns;
    // For example ".docx .doc" becomes ".docx .doc .DOCX .DOC".
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    patterns += " " + upper;
  }
  // The result has the form "{label {patterns}} {label *}": the page's own filter first, then one
  // that matches every file.
  const std::string filetypes =
      std::string("{") + t.traits.filter_label + " {" + patterns + "}} {所有文件 *}";
  std::string result = root.call({"tk_getOpenFile", "-multiple", "1", "-filetypes", filetypes, "-parent", "."});
  auto chosen = root.split_list(result);
  // A cancelled dialog returns an empty list, and text that does not parse as a Tcl list gives
  // nullopt; both leave the list untouched.
  if (!chosen || chosen->empty()) return;
  append_paths(t, *chosen);
}

void DocumentProcessorApp::add_folder(Tab& t) {
  std::string folder = root.call({"tk_chooseDirectory", "-parent", "."});
  // An empty result means the dialog was cancelled.
  if (folder.empty()) return;
  auto found = walk_folder(folder, t.traits.kind);
  if (!found.empty()) append_paths(t, found);
}

void DocumentProcessorApp::on_drop(Tab& t, const std::vector<std::string>& paths) {
  // Drops are ignored while a run is active, so the list keeps the entries the run started with.
  if (t.run_active) return;
  auto collected = collect_dropped(paths, t.traits.kind);
  if (!collected.empty()) append_paths(t, collected);
}

void DocumentProcessorApp::remove_selected_items(Tab& t) {
  if (t.run_active) return;
  // curselection yields row indices, which match positions in t.paths because refresh_listbox
  // always writes the rows in list order.
  auto selection = root.split_list(root.call({t.listbox, "curselection"}));
  if (!selection || selection->empty()) return;
  std::vector<int> indices;
  for (const auto& s : *selection) indices.push_back(std::stoi(s));
  t.paths.remove_indices(indices);
  after_list_change(t);
}

void DocumentProcessorApp::clear_list(Tab& t) {
  // This path has no run_active guard; the clear button is disabled during a run by
  // set_controls_enabled.
  t.paths.clear();
  after_list_change(t);
}

// ---- Output folder fields ----

std::string DocumentProcessorApp::_compute_common_dir(const std::vector<std::string>& paths) const {
  return compute_common_dir(paths);
}

std::string DocumentProcessorApp::automatic_value(const Tab& t) const {
  // An empty list shows the page's placeholder; otherwise the value is the entries' common folder,
  // and on the image page that folder joined with IMAGE_OUTPUT_SUBFOLDER.
  if (t.paths.empty()) return t.traits.placeholder;
  std::string common = _compute_common_dir(t.paths.paths());
  return t.traits.output_is_subfolder ? join(common, IMAGE_OUTPUT_SUBFOLDER) : common;
}

void DocumentProcessorApp::auto_update_output_dir(Tab& t, bool force) {
  // A hand-chosen folder stays unless force is set, as in focus-out on an emptied field,
  // set_output_default and _get_image_output_dir.
  if (t.user_set_output && !force) return;
  // The flag makes on_output_entry_key and on_output_entry_focus_out ignore this write, so a value
  // set by the code is never taken for a user edit; the catch clears it before rethrowing so the
  // field does not stay deaf to keys.
  t.updating_output_var = true;
  try {
    root.set_var(t.output_var, automatic_value(t));
  } catch (...) {
    t.updating_output_var = false;
    throw;
  }
  t.updating_output_var = false;
}

void DocumentProcessorApp::on_output_entry_key(Tab& t) {
  if (t.updating_output_var || t.run_active) return;
  std::string text = trim(root.get_var(t.output_var));
  // Empty text or the placeholder means automatic mode; anything else is a manual choice. Clearing
  // the field therefore switches to automatic, though the field stays empty until focus-out
  // refills it.
  t.user_set_output = !text.empty() && text != t.traits.placeholder;
}

// Auto-repeat sends many presses of one key; it is recorded once.
void DocumentProcessorApp::on_output_entry_key_press(Tab& t, const std::string& key) {
  if (std::find(t.keys_pressed_in_entry.begin(), t.keys_pressed_in_entry.end(), key) ==
      t.keys_pressed_in_entry.end())
    t.keys_pressed_in_entry.push_back(key);
}

void DocumentProcessorApp::on_output_entry_key_release(Tab& t, const std::string& key) {
  auto it = std::find(t.keys_pressed_in_entry.begin(), t.keys_pressed_in_entry.end(), key);
  if (it == t.keys_pressed_in_entry.end()) return;  // pressed elsewhere: a dialog, another window
  // Each recorded press is consumed, so a second release of the same key without a new press does
  // not count.
  t.keys_pressed_in_entry.erase(it);
  on_output_entry_key(t);
}

void DocumentProcessorApp::on_output_entry_focus_out(Tab& t) {
  // A key still held when the focus leaves must not count when it is released elsewhere.
  t.keys_pressed_in_entry.clear();
  if (t.updating_output_var || t.run_active) return;
  // Only an emptied field reverts to automatic on focus-out; other text stays as typed.
  if (!trim(root.get_var(t.output_var)).empty()) return;
  t.user_set_output = false;
  auto_update_output_dir(t, true);
}

void DocumentProcessorApp::set_output_default(Tab& t) {
  t.user_set_output = false;
  auto_update_output_dir(t, true);
}

void DocumentProcessorApp::browse_output_dir(Tab& t) {
  // The dialog starts in the field's folder if it exists, else in a folder taken from the list,
  // else in the working directory.
  std::string text = trim(root.get_var(t.output_var));
  std::string initial;
  if (!text.empty() && is_dir(text)) {
    initial = text;
  } else if (!t.paths.empty()) {
    // Word: the first entry's folder; image: the common folder (the
    // "提取的文本" subfolder it shows may not exist yet).
    initial = t.traits.output_is_subfolder ? _compute_common_dir(t.paths.paths())
                                         : folder_part(absolute_form(t.paths.paths().front()));
  }
  if (initial.empty()) initial = from_fs(std::filesystem::current_path());
  std::string chosen = root.call({"tk_chooseDirectory", "-initialdir", initial, "-parent", "."});
  if (chosen.empty()) return;
  // A chosen folder makes the field manual; a cancelled dialog leaves the mode as it was.
  t.user_set_output = true;
  root.set_var(t.output_var, absolute_form(chosen));
}

void DocumentProcessorApp::on_output_drop(Tab& t, const std::vector<std::string>& paths) {
  if (t.run_active || paths.empty()) return;
  // Only the first dropped path is used; a file stands for its folder, and anything that is not
  // then a directory is ignored.
  std::string p = trim(paths.front());
  if (p.empty()) return;
  if (is_regular_file(p)) p = folder_part(absolute_form(p));
  if (!is_dir(p)) return;
  t.user_set_output = true;
  root.set_var(t.output_var, absolute_form(p));
}

std::string DocumentProcessorApp::_get_word_output_dir() {
  // An empty result tells the run to use its automatic output.
  if (!word.user_set_output) return {};
  return manual_output_text(root.get_var(word.output_var), WORD_OUTPUT_PLACEHOLDER);
}

std::string DocumentProcessorApp::_get_image_output_dir() {
  // A manual choice whose text comes back empty falls back to automatic mode, and the field is
  // refilled so it shows the automatic value again.
  if (image.user_set_output) {
    std::string text = manual_output_text(root.get_var(image.output_var), IMAGE_OUTPUT_PLACEHOLDER);
    if (!text.empty()) return text;
    image.user_set_output = false;
    auto_update_output_dir(image, true);
  }
  // Unlike the word page, the image page always returns a concrete folder, computed from the
  // entries when not chosen by hand.
  return image_automatic_folder(image.paths.paths());
}

// ---- Drops ----

std::vector<std::string> DocumentProcessorApp::_get_dnd_paths(const std::string& data) {
  // The drop data is split with the interpreter's own list parser.
  return get_dnd_paths(data, [this](std::string_view s) { return root.split_list(s); });
}

// tkdnd on X11 decodes a file URI's escapes as Latin-1: each path is read as
// UTF-8 again (paths that are genuine Latin-1 text stay as they are).
std::vector<std::string> DocumentProcessorApp::dropped_paths(const std::string& data) {
  std::vector<std::string> paths = _get_dnd_paths(data);
  if (x11_)
    for (auto& p : paths) p = repair_latin1_mojibake(p);
  return paths;
}

// Registers one of the four drop targets. Drops travel as
// "::tavimo::drop TAB list|entry %D"; the binding returns the action "copy",
// without which tkdnd refuses the drop.
void DocumentProcessorApp::register_drop_target(Tab& t, const std::string& widget, bool is_list,
                                                const std::string& error_text) {
  // The binding is attempted only if registration succeeded; a failure is reported on stderr and
  // not thrown, so the page works without drops.
  std::string error;
  bool ok = root.try_call({"tkdnd::drop_target", "register", widget, "DND_Files"}, nullptr, &error) &&
            root.try_call({"bind", widget, "<<Drop>>",
                           std::string("::tavimo::drop ") + t.traits.key + (is_list ? " list" : " entry") + " %D"},
                          nullptr, &error);
  if (!ok) std::fprintf(stderr, "%s %s\n", error_text.c_str(), error.c_str());
}

}  // namespace tavimo
