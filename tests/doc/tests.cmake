# The Windows automation layer cannot run here, but it must keep compiling and
# linking: build it with the MinGW cross compiler together with a small driver
# that uses nothing else of the program (apt has no MinGW builds of libzip or
# pugixml).
find_program(TAVIMO_MINGW_GXX x86_64-w64-mingw32-g++-posix)
if(TAVIMO_MINGW_GXX)
  add_test(NAME doc.automation_win_cross_compile
    COMMAND ${TAVIMO_MINGW_GXX} -std=c++20 -municode -Wall -Wextra
      -I${CMAKE_SOURCE_DIR}/src
      ${CMAKE_SOURCE_DIR}/src/word/automation_win.cpp
      ${CMAKE_CURRENT_LIST_DIR}/com_driver_win.cpp
      -o ${CMAKE_CURRENT_BINARY_DIR}/doc_com_driver.exe
      -lole32 -loleaut32 -luuid -static)
else()
  add_test(NAME doc.automation_win_cross_compile
    COMMAND ${CMAKE_COMMAND} -E echo "SKIPPED: x86_64-w64-mingw32-g++-posix not found (package g++-mingw-w64-x86-64-posix)")
  set_tests_properties(doc.automation_win_cross_compile PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
endif()
set_tests_properties(doc.automation_win_cross_compile PROPERTIES LABELS doc TIMEOUT 300)
