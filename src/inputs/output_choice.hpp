// Where a run's outputs go, from the input list and the output field's text.
#pragma once

#include <string>
#include <vector>

namespace tavimo {

// The folder that picture texts go to by default.
inline constexpr const char* IMAGE_OUTPUT_SUBFOLDER = "提取的文本";

// "提取的文本" under the inputs' common folder; in the working directory
// (absolute) when the list is empty.
std::string image_automatic_folder(const std::vector<std::string>& inputs);

// A manual text as the run uses it: trimmed, and "" when it is empty or the
// placeholder (which means automatic).
std::string manual_output_text(const std::string& field_text, const std::string& placeholder);

}  // namespace tavimo
