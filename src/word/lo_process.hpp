// POSIX only: running LibreOffice's headless converter as a child process,
// and the Word stand-in built on it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "word/automation.hpp"

namespace tavimo {

struct ProcessResult {
  bool timed_out = false;  // killed by us at the time limit
  int exit_code = -1;      // exit status, or -1 when ended by a signal
  int signal = 0;          // the ending signal, or 0
};

// Runs argv[0] (a path, not looked up on PATH) with the argument vector argv,
// never through a shell. Standard input is /dev/null; standard output and
// error go to the file `output_path` (created or truncated). The child leads a
// process group of its own; when it has not ended within `time_limit` the whole
// group is killed. Whatever is left of the group after the child ends is
// killed too. Throws std::runtime_error when the process cannot be started.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& output_path,
                          std::chrono::milliseconds time_limit);

// The first executable regular file `name` in the folders of PATH, or "".
std::string find_on_path(const std::string& name);

// "file://" URL of an absolute path, every byte outside the unreserved set
// and '/' percent-encoded.
std::string file_url(const std::string& abs_path);

struct LibreOfficeOptions {
  std::string soffice;  // the soffice program to run (a path)
  std::chrono::milliseconds time_limit = std::chrono::seconds(120);  // per conversion
  // Copy the profile prepared once per process (fast); false starts every
  // conversion from an empty profile, as a bare soffice call would (for
  // comparisons).
  bool prepared_profile = true;
};

// One headless conversion of `source` with soffice's --convert-to argument
// (such as "docx:MS Word 2007 XML" or "doc"), the result moved to `target`
// (replacing any file there). Each conversion runs with a private copy of a
// profile prepared once per process, never the user's own. Throws
// std::runtime_error when soffice cannot start, runs past the time limit
// (then it is killed with everything it started) or produces nothing; the
// message holds soffice's own words where it had any.
void libreoffice_convert(const LibreOfficeOptions& options, const std::string& source, const std::string& convert_to,
                         const std::string& target);

// The Word stand-in: Open checks the file can be read, SaveAs runs one
// conversion (soffice --headless --convert-to docx) with a private profile, so
// it never touches or waits on the user's own office. Set Visible, Close and
// Quit have nothing to do.
std::unique_ptr<WordApplication> make_libreoffice_application(const LibreOfficeOptions& options);

}  // namespace tavimo
