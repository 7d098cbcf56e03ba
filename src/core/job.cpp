#include "core/job.hpp"

#include <filesystem>
#include <system_error>

#include "core/paths.hpp"

namespace fs = std::filesystem;

namespace tavimo {

namespace {

// One key per file whatever the spelling: absolute, normalised, the folder's
// links resolved; letter case folded where the file system ignores it.
std::string output_key(const std::string& output) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(to_fs(absolute_form(output)), ec);
  std::string key = ec ? absolute_form(output) : from_fs(p);
#ifdef _WIN32
  key = ascii_lower(key);
#endif
  return key;
}

}  // namespace

void RunOutputs::claim(const std::string& output, const std::string& input) {
  const std::string key = output_key(output);
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, inserted] = written_.emplace(key, input);
  if (!inserted && it->second != input)
    throw JobError("输出文件 " + output + " 已由本次运行中的 " + it->second + " 写入，为免覆盖，未保存 " +
                   input + " 的结果");
}

}  // namespace tavimo
