# The OCR tests talk to the real helper program of this build tree.
if(TARGET ocr_tests)
  add_dependencies(ocr_tests tavimo-ocr-helper)
  target_compile_definitions(ocr_tests PRIVATE TAVIMO_OCR_HELPER="$<TARGET_FILE:tavimo-ocr-helper>")
endif()

# The Windows helper process code cannot run here, but it must keep compiling
# and linking: build it with the MinGW cross compiler and a small driver that
# starts itself as a helper; where Wine is installed, the driver also runs.
find_program(TAVIMO_MINGW_GXX x86_64-w64-mingw32-g++-posix)
if(TAVIMO_MINGW_GXX)
  add_test(NAME ocr.helper_win_cross_compile
    COMMAND ${TAVIMO_MINGW_GXX} -std=c++20 -municode -Wall -Wextra -Werror
      -I${CMAKE_SOURCE_DIR}/src
      ${CMAKE_SOURCE_DIR}/src/ocr/helper_process_win.cpp
      ${CMAKE_SOURCE_DIR}/src/ocr/helper_streams_win.cpp
      ${CMAKE_SOURCE_DIR}/src/ocr/helper_protocol.cpp
      ${CMAKE_SOURCE_DIR}/src/core/paths.cpp ${CMAKE_SOURCE_DIR}/src/core/utf8.cpp
      ${CMAKE_CURRENT_LIST_DIR}/helper_driver_win.cpp
      -o ${CMAKE_CURRENT_BINARY_DIR}/ocr_helper_driver.exe -static)
else()
  add_test(NAME ocr.helper_win_cross_compile
    COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: x86_64-w64-mingw32-g++-posix not found (package g++-mingw-w64-x86-64-posix)")
  set_tests_properties(ocr.helper_win_cross_compile PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
endif()
set_tests_properties(ocr.helper_win_cross_compile PROPERTIES LABELS ocr TIMEOUT 300)

find_program(TAVIMO_WINE64 wine64 PATHS /usr/lib/wine)
if(TAVIMO_MINGW_GXX AND TAVIMO_WINE64)
  set_tests_properties(ocr.helper_win_cross_compile PROPERTIES FIXTURES_SETUP ocr_helper_driver_exe)
  add_test(NAME ocr.helper_win_under_wine COMMAND ${TAVIMO_WINE64} ${CMAKE_CURRENT_BINARY_DIR}/ocr_helper_driver.exe)
  set_tests_properties(ocr.helper_win_under_wine PROPERTIES
    FIXTURES_REQUIRED ocr_helper_driver_exe LABELS ocr TIMEOUT 300
    ENVIRONMENT "WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/ocr-wine-prefix;WINEDEBUG=-all"
    PASS_REGULAR_EXPRESSION "(^|\n)0 failed")
endif()
