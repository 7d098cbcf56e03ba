// Every bound the program puts on what one input may cost: bytes read and
// written, pixels recognised, memory of a helper, time given to a converter.
// A bad or hostile file hits one of these and fails alone with a clear
// message; a real document or picture never comes near them. Each bound
// carries the reason for its value. Area-specific limits that already live
// beside their code (docx_reader.hpp, helper_protocol.hpp) move here when
// they are next touched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavimo::limits {

// ---- Word documents ------------------------------------------------------

// ---- Pictures and the recognition helper ----------------------------------

// ---- Runs and output files -------------------------------------------------

}  // namespace tavimo::limits
