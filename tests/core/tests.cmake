# Windows halves of the core's file access and signal handling.
tavimo_windows_check(core.files_win core RUN
  SOURCES ${CMAKE_SOURCE_DIR}/src/core/input_file.cpp ${CMAKE_SOURCE_DIR}/src/core/output_file.cpp
          ${CMAKE_SOURCE_DIR}/src/core/paths.cpp ${CMAKE_SOURCE_DIR}/src/core/utf8.cpp
          ${CMAKE_SOURCE_DIR}/src/core/program_end.cpp
          ${CMAKE_SOURCE_DIR}/src/core/termination_win.cpp ${CMAKE_CURRENT_LIST_DIR}/files_driver_win.cpp)
