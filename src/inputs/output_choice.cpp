/*
 * Picks output folders: the image default goes under the inputs' common folder, and a manual field
 * text equal to the placeholder becomes "", meaning automatic.
 */
#include "inputs/output_choice.hpp"

#include "core/paths.hpp"
#include "inputs/common_dir.hpp"

namespace tavimo {

std::string image_automatic_folder(const std::vector<std::string>& inputs) {
  if (inputs.empty()) return absolute_form(IMAGE_OUTPUT_SUBFOLDER);
  return join(compute_common_dir(inputs), IMAGE_OUTPUT_SUBFOLDER);
}

std::string manual_output_text(const std::string& field_text, const std::string& placeholder) {
  std::string text = trim(field_text);
  return text == placeholder ? std::string() : text;
}

}  // namespace tavimo
