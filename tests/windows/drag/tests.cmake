# The OLE drag source for the Wine drag tests, and its test against a Windows
# Tk with the release's tkdnd (from tools/build-windows.sh's library cache).
set(TAVIMO_DRAG_SOURCE_EXE ${CMAKE_CURRENT_BINARY_DIR}/drag_source.exe)
set(TAVIMO_WINDOWS_WISH "" CACHE FILEPATH "wish86.exe of the Windows build's libraries, for the Wine drag test")
if(NOT TAVIMO_WINDOWS_WISH)
  file(GLOB found_wish /var/cache/tavimo-windows/*/prefix/bin/wish86.exe)
  if(found_wish)
    list(GET found_wish 0 TAVIMO_WINDOWS_WISH)
  endif()
endif()
if(TAVIMO_MINGW_GXX)
  add_test(NAME windows.drag_source_build
    COMMAND ${TAVIMO_MINGW_GXX} -std=c++20 -municode -Wall -Wextra -Werror -O1
            ${CMAKE_CURRENT_LIST_DIR}/drag_source.cpp -o ${TAVIMO_DRAG_SOURCE_EXE}
            -static -lole32 -lshell32 -luuid -lgdi32)
  set_tests_properties(windows.drag_source_build PROPERTIES
    FIXTURES_SETUP drag_source_exe LABELS windows TIMEOUT 300)
  add_test(NAME windows.ole_drag
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/drag_test.sh ${TAVIMO_DRAG_SOURCE_EXE} "${TAVIMO_WINDOWS_WISH}")
  set_tests_properties(windows.ole_drag PROPERTIES
    FIXTURES_REQUIRED drag_source_exe SKIP_RETURN_CODE 77 LABELS windows TIMEOUT 300)
endif()
