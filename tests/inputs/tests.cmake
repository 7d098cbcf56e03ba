# The drop tests split payloads with Tcl's own list parser, as the app does.
if(TARGET inputs_tests)
  target_include_directories(inputs_tests PRIVATE ${TCL_INCLUDE_PATH})
  target_link_libraries(inputs_tests PRIVATE ${TCL_LIBRARY})
endif()

# The Windows branches of the inputs core (drive and share rules, the file
# URI prefix, the folder listing) are built with a small driver that checks
# the Windows rules, and run under Wine where present.
file(GLOB TAVIMO_INPUTS_WIN_SOURCES ${CMAKE_SOURCE_DIR}/src/inputs/*.cpp)
list(FILTER TAVIMO_INPUTS_WIN_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
tavimo_windows_check(inputs.windows inputs RUN
  SOURCES ${TAVIMO_INPUTS_WIN_SOURCES} ${CMAKE_SOURCE_DIR}/src/core/paths.cpp ${CMAKE_SOURCE_DIR}/src/core/utf8.cpp
          ${CMAKE_CURRENT_LIST_DIR}/inputs_driver_win.cpp)
