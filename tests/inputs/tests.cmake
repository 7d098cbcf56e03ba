# The drop tests split payloads with Tcl's own list parser, as the app does.
if(TARGET inputs_tests)
  target_include_directories(inputs_tests PRIVATE ${TCL_INCLUDE_PATH})
  target_link_libraries(inputs_tests PRIVATE ${TCL_LIBRARY})
endif()

# The Windows branches of the inputs core (drive and share rules, the file
# URI prefix, the listing through std::filesystem) must keep compiling and
# linking: build them with the MinGW cross compiler and a small driver.
file(GLOB TAVIMO_INPUTS_WIN_SOURCES ${CMAKE_SOURCE_DIR}/src/inputs/*.cpp)
list(FILTER TAVIMO_INPUTS_WIN_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
find_program(TAVIMO_MINGW_GXX x86_64-w64-mingw32-g++-posix)
if(TAVIMO_MINGW_GXX)
  add_test(NAME inputs.windows_cross_compile
    COMMAND ${TAVIMO_MINGW_GXX} -std=c++20 -municode -Wall -Wextra -Werror
      -I${CMAKE_SOURCE_DIR}/src
      ${TAVIMO_INPUTS_WIN_SOURCES} ${CMAKE_SOURCE_DIR}/src/core/paths.cpp ${CMAKE_SOURCE_DIR}/src/core/utf8.cpp
      ${CMAKE_CURRENT_LIST_DIR}/inputs_driver_win.cpp
      -o ${CMAKE_CURRENT_BINARY_DIR}/inputs_driver.exe -static)
else()
  add_test(NAME inputs.windows_cross_compile
    COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: x86_64-w64-mingw32-g++-posix not found (package g++-mingw-w64-x86-64-posix)")
  set_tests_properties(inputs.windows_cross_compile PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
endif()
set_tests_properties(inputs.windows_cross_compile PROPERTIES LABELS inputs TIMEOUT 300)

# Where Wine is installed (it is not required), the driver also runs: the
# Windows rules checked on the Windows listing and path functions.
find_program(TAVIMO_WINE64 wine64 PATHS /usr/lib/wine)
if(TAVIMO_MINGW_GXX AND TAVIMO_WINE64)
  set_tests_properties(inputs.windows_cross_compile PROPERTIES FIXTURES_SETUP inputs_driver_exe)
  add_test(NAME inputs.windows_driver_under_wine COMMAND ${TAVIMO_WINE64} ${CMAKE_CURRENT_BINARY_DIR}/inputs_driver.exe)
  set_tests_properties(inputs.windows_driver_under_wine PROPERTIES
    FIXTURES_REQUIRED inputs_driver_exe LABELS inputs TIMEOUT 300
    ENVIRONMENT "WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-prefix;WINEDEBUG=-all"
    PASS_REGULAR_EXPRESSION "(^|\n)0 failed")
endif()
