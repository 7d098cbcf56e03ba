// The Word stand-in for systems without Microsoft Word: LibreOffice's headless
// converter, one run per SaveAs.
//
// Where the time of a conversion goes: with a brand-new profile soffice.bin
// first builds the profile and restarts itself (exit code 81), and on every
// start whose profile does not record that this LibreOffice version has run
// before it draws its graphics self-tests (GraphicsRenderTests: a dozen 64 MB
// bitmaps), which headless runs never record. Together that is most of a
// conversion. So we prepare one profile per process, marked with the product
// version and initialised once, and give each conversion a private copy.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "core/paths.hpp"
#include "core/program_end.hpp"
#include "core/temp_folder.hpp"
#include "word/automation.hpp"
#include "word/lo_process.hpp"
#include "word/rtf_fields.hpp"

namespace fs = std::filesystem;

namespace tavimo {

namespace {

using ScratchFolder = TempFolder;

std::string read_text(const fs::path& p, std::size_t limit = 64 * 1024) {
  std::ifstream in(p, std::ios::binary);
  std::string s(limit, '\0');
  in.read(s.data(), static_cast<std::streamsize>(limit));
  s.resize(static_cast<std::size_t>(in.gcount()));
  return s;
}

// The converter's own words about a failure: its output without the progress
// line and the harmless Java lookup warning.
std::string converter_message(const fs::path& log) {
  std::istringstream in(read_text(log));
  std::string line, out;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line.rfind("convert ", 0) == 0 || line.find("javaldx") != std::string::npos) continue;
    if (!out.empty()) out += "; ";
    out += line;
    if (out.size() > 400) break;
  }
  return out;
}

std::string seconds_text(std::chrono::milliseconds ms) {
  auto s = std::chrono::duration_cast<std::chrono::seconds>(ms).count();
  return std::to_string(s > 0 ? s : 1);
}

// "7.4" from "LibreOffice 7.4.7.2 40(Build:2)", or "".
std::string product_version(const std::string& version_output) {
  std::smatch m;
  static const std::regex re(R"((\d+)\.(\d+)(\.\d+)*)");
  if (std::regex_search(version_output, m, re)) return m[1].str() + "." + m[2].str();
  return "";
}

void write_profile_settings(const fs::path& profile, const std::string& version) {
  fs::create_directories(profile / "user");
  std::ofstream out(profile / "user" / "registrymodifications.xcu", std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n";
  if (!version.empty()) {
    // Marks the version as seen, which skips the graphics self-tests.
    out << "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
           "oor:op=\"fuse\"><value>"
        << version << "</value></prop></item>\n";
  }
  // A document converts from its own content only. An RTF, HTML or flat
  // ODT file named .doc may link pictures, texts and style sheets from
  // other files or the network: links are never updated, pictures from
  // untrusted places (every place, for a document) are not fetched, and no
  // macro runs.
  out << "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\">"
         "<prop oor:name=\"BlockUntrustedRefererLinks\" oor:op=\"fuse\"><value>true</value></prop>"
         "<prop oor:name=\"MacroSecurityLevel\" oor:op=\"fuse\"><value>3</value></prop>"
         "<prop oor:name=\"DisableMacrosExecution\" oor:op=\"fuse\"><value>true</value></prop></item>\n"
         "<item oor:path=\"/org.openoffice.Office.Writer/Content/Update\">"
         "<prop oor:name=\"Link\" oor:op=\"fuse\"><value>0</value></prop>"
         "<prop oor:name=\"Field\" oor:op=\"fuse\"><value>0</value></prop></item>\n";
  out << "</oor:items>\n";
  if (!out.flush()) throw std::runtime_error("cannot write the LibreOffice profile settings");
}

// The prepared profile of this process, made on first use and removed at exit.
// Never destroyed (see ChildGroups in lo_process_posix.cpp for why).
class ProfileTemplate {
 public:
  static ProfileTemplate& instance() {
    static ProfileTemplate* t = [] {
      auto* p = new ProfileTemplate;
      // Also when the program ends at once: the window program does, without running
      // static destructors that workers might still be using.
      on_program_end([] { instance().remove_at_exit(); });
      return p;
    }();
    return *t;
  }

  // The template profile folder for this soffice, or an empty path when none
  // could be made (conversions then start from an empty profile: slower, but
  // just as correct).
  fs::path get(const LibreOfficeOptions& options) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (made_for_ == options.soffice && (profile_.empty() || fs::exists(profile_ / "user"))) return profile_;
    discard();
    made_for_ = options.soffice;
    try {
      ScratchFolder root("tavimo-lo-template-");
      const fs::path profile = root.path() / "profile";
      ProcessResult v = run_process(
          {options.soffice, "-env:UserInstallation=" + file_url(from_fs(root.path() / "probe")), "--version"},
          from_fs(root.path() / "version.log"), options.time_limit);
      std::string version = v.exit_code == 0 ? product_version(read_text(root.path() / "version.log")) : "";
      write_profile_settings(profile, version);
      ProcessResult init =
          run_process({options.soffice, "-env:UserInstallation=" + file_url(from_fs(profile)), "--headless",
                       "--norestore", "--terminate_after_init"},
                      from_fs(root.path() / "init.log"), options.time_limit);
      if (init.timed_out || init.exit_code != 0) {
        // Keep only the settings; each conversion then builds the rest.
        fs::remove_all(profile);
        write_profile_settings(profile, version);
      }
      {
        std::lock_guard<std::mutex> exit_lock(exit_mutex_);
        root_ = root.release();
      }
      profile_ = profile;
    } catch (const std::exception&) {
      profile_.clear();
    }
    return profile_;
  }

 private:
  void discard() {
    std::lock_guard<std::mutex> exit_lock(exit_mutex_);
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
    root_.clear();
    profile_.clear();
  }
  void remove_at_exit() {
    std::lock_guard<std::mutex> exit_lock(exit_mutex_);
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }

  std::mutex mutex_;       // held while the template is made (may take seconds)
  std::mutex exit_mutex_;  // guards root_ only, held briefly
  std::string made_for_;
  fs::path root_;
  fs::path profile_;
};

// The converter runs without a network where the system lets an ordinary
// user make a network namespace of its own (util-linux's unshare): whatever
// a document links to, nothing leaves the machine, loopback included. The
// profile settings above already keep LibreOffice from fetching; this also
// holds for what they miss. Elsewhere the converter runs as it is.
const std::vector<std::string>& network_sandbox() {
  static const std::vector<std::string> prefix = []() -> std::vector<std::string> {
    const std::string unshare = find_on_path("unshare");
    if (unshare.empty()) return {};
    std::vector<std::string> p = {unshare, "--user", "--map-root-user", "--net", "--"};
    try {
      ScratchFolder probe("tavimo-lo-probe-");
      std::vector<std::string> argv = p;
      argv.push_back(unshare);
      argv.push_back("--version");
      ProcessResult r = run_process(argv, from_fs(probe.path() / "probe.log"), std::chrono::seconds(10));
      if (!r.timed_out && r.exit_code == 0) return p;
    } catch (const std::exception&) {
    }
    return {};
  }();
  return prefix;
}

class LibreOfficeDocument : public WordDocument {
 public:
  LibreOfficeDocument(LibreOfficeOptions options, std::string source)
      : options_(std::move(options)), source_(std::move(source)) {}

  void save_as(const std::string& path, int file_format) override {
    if (file_format != kWordFormatDocumentDefault)
      throw std::runtime_error("不支持的文件格式: " + std::to_string(file_format));
    if (closed_) throw std::runtime_error("文档已关闭");
    libreoffice_convert(options_, source_, "docx:MS Word 2007 XML", path);
  }

  void close() override { closed_ = true; }

 private:
  LibreOfficeOptions options_;
  std::string source_;
  bool closed_ = false;
};

class LibreOfficeApplication : public WordApplication {
 public:
  explicit LibreOfficeApplication(LibreOfficeOptions options) : options_(std::move(options)) {}

  void set_visible(bool) override {}

  std::unique_ptr<WordDocument> open(const std::string& abs_path) override {
    // Absolute, so that no name can be taken for one of soffice's options.
    const std::string source = from_fs(fs::absolute(to_fs(abs_path)));
    if (is_dir(source)) throw std::runtime_error("无法打开文件 " + source + ": 这是一个文件夹");
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("无法打开文件 " + source + ": " + std::strerror(errno));
    ::close(fd);
    return std::make_unique<LibreOfficeDocument>(options_, source);
  }

  void quit() override {}

 private:
  LibreOfficeOptions options_;
};

// The file the converter is given for `source`: the source itself, or for an
// RTF document a copy in `folder`, under the same name, whose fields that
// pull in other files (a picture named by INCLUDEPICTURE would otherwise be
// copied into the result) are disarmed. The profile settings do not stop
// that, and a relative name in the copy finds nothing beside it.
std::string converter_input(const std::string& source, const fs::path& folder) {
  const fs::path path = fs::absolute(to_fs(source));
  std::ifstream in(path, std::ios::binary);
  if (!in) return from_fs(path);  // the converter says why it cannot open it
  if (!looks_like_rtf(read_text(path, 64))) return from_fs(path);
  fs::create_directory(folder);
  const fs::path copy = folder / path.filename();
  std::ofstream out(copy, std::ios::binary | std::ios::trunc);
  copy_rtf_without_outside_fields(in, out);
  return from_fs(copy);
}

}  // namespace

void libreoffice_convert(const LibreOfficeOptions& options, const std::string& source,
                         const std::string& convert_to, const std::string& target) {
  ScratchFolder work("tavimo-lo-");
  const fs::path profile = work.path() / "profile";
  const fs::path out = work.path() / "out";
  const fs::path log = work.path() / "soffice.log";
  fs::path tmpl = options.prepared_profile ? ProfileTemplate::instance().get(options) : fs::path();
  std::error_code ec;
  if (!tmpl.empty())
    fs::copy(tmpl, profile, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) fs::remove_all(profile, ec);
  // Without a prepared profile the settings that keep a document from
  // reaching other files and the network still go in.
  if (!fs::exists(profile / "user" / "registrymodifications.xcu")) write_profile_settings(profile, "");
  fs::create_directory(out);
  const std::string input = converter_input(source, work.path() / "in");

  std::vector<std::string> argv = network_sandbox();
  for (std::string a :
       {options.soffice, "-env:UserInstallation=" + file_url(from_fs(profile)), std::string("--headless"),
        std::string("--norestore"), std::string("--nolockcheck"), std::string("--convert-to"), convert_to,
        std::string("--outdir"), from_fs(out), input})
    argv.push_back(std::move(a));
  ProcessResult r = run_process(argv, from_fs(log), options.time_limit);
  if (r.timed_out)
    throw std::runtime_error("LibreOffice 转换超过 " + seconds_text(options.time_limit) +
                             " 秒仍未完成，已终止: " + source);

  // soffice names its output after the source; there is only the one file.
  const std::string wanted = "." + ascii_lower(convert_to.substr(0, convert_to.find(':')));
  fs::path produced;
  for (const auto& entry : fs::directory_iterator(out)) {
    if (entry.is_regular_file() && ascii_lower(extension(from_fs(entry.path().filename()))) == wanted)
      produced = entry.path();
  }
  if (produced.empty()) {
    std::string why = converter_message(log);
    if (r.signal != 0)
      why = "LibreOffice 被信号 " + std::to_string(r.signal) + " 终止" + (why.empty() ? "" : "; " + why);
    else if (r.exit_code != 0)
      why = "退出码 " + std::to_string(r.exit_code) + (why.empty() ? "" : "; " + why);
    throw std::runtime_error("LibreOffice 无法转换文件 " + source + (why.empty() ? "" : ": " + why));
  }
  const fs::path target_path = to_fs(target);
  fs::rename(produced, target_path, ec);
  if (ec) fs::copy_file(produced, target_path, fs::copy_options::overwrite_existing);  // another file system
}

std::unique_ptr<WordApplication> make_libreoffice_application(const LibreOfficeOptions& options) {
  return std::make_unique<LibreOfficeApplication>(options);
}

WordFactory default_word_factory() {
  return []() -> std::unique_ptr<WordApplication> {
    std::string soffice = find_on_path("soffice");
    if (soffice.empty())
      throw std::runtime_error(
          "无法创建 Word.Application: 未安装 Microsoft Word，也未找到 LibreOffice（PATH 中没有 soffice）");
    return make_libreoffice_application(LibreOfficeOptions{soffice});
  };
}

}  // namespace tavimo
