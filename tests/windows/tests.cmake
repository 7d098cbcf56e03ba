# Tests of the Windows build under Wine: each folder registers its own.
file(GLOB TAVIMO_WINDOWS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*/tests.cmake)
foreach(f ${TAVIMO_WINDOWS_TESTS})
  include(${f})
endforeach()
