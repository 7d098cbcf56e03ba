# The OCR tests talk to the real helper program of this build tree.
if(TARGET ocr_tests)
  add_dependencies(ocr_tests tavimo-ocr-helper)
  target_compile_definitions(ocr_tests PRIVATE TAVIMO_OCR_HELPER="$<TARGET_FILE:tavimo-ocr-helper>")
endif()

# The Windows helper process code cannot run here, but it must keep compiling
# and linking: a small driver starts itself as a helper (under Wine, where present).
tavimo_windows_check(ocr.helper_win ocr RUN
  SOURCES ${CMAKE_SOURCE_DIR}/src/ocr/helper_process_win.cpp ${CMAKE_SOURCE_DIR}/src/ocr/helper_streams_win.cpp
          ${CMAKE_SOURCE_DIR}/src/ocr/helper_protocol.cpp ${CMAKE_SOURCE_DIR}/src/core/paths.cpp
          ${CMAKE_SOURCE_DIR}/src/core/utf8.cpp ${CMAKE_SOURCE_DIR}/src/core/machine_win.cpp
          ${CMAKE_CURRENT_LIST_DIR}/helper_driver_win.cpp)

# The PP-OCR engine tests read the models from where the build put them for
# the helper.
if(TARGET ocr_tests)
  target_compile_definitions(ocr_tests PRIVATE TAVIMO_PPOCR_BUILD_DIR="${CMAKE_BINARY_DIR}/src/ppocr")
endif()

# Loading libraries at run time on Windows, and the ONNX Runtime wrapper,
# compile and link with MinGW (and run under Wine where present).
tavimo_windows_check(ocr.onnx_runtime_win ocr RUN
  SOURCES ${CMAKE_SOURCE_DIR}/src/ocr/runtime_library_win.cpp ${CMAKE_SOURCE_DIR}/src/ocr/onnx_runtime.cpp
          ${CMAKE_SOURCE_DIR}/src/core/paths.cpp ${CMAKE_SOURCE_DIR}/src/core/utf8.cpp
          ${CMAKE_CURRENT_LIST_DIR}/onnx_runtime_driver_win.cpp
          -I${TAVIMO_PPOCR_DIR}/include)

# The fixtures build large blank pictures with zlib.
if(TARGET ocr_tests)
  find_package(ZLIB REQUIRED)
  target_link_libraries(ocr_tests PRIVATE ZLIB::ZLIB)
endif()
