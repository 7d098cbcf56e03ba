# tavimo-ocr-helper: the process that holds the Tesseract engine for an image
# run (see ocr/ocr_helper_main.cpp). It is built into the same folder as the
# main program and installed beside it, which is where the program looks
# first; the build-tree path is compiled in as a last resort for programs
# built elsewhere in the tree (test and tool executables).
add_executable(tavimo-ocr-helper ${CMAKE_CURRENT_LIST_DIR}/ocr_helper_main.cpp)
target_link_libraries(tavimo-ocr-helper PRIVATE tavimo_ocr)
tavimo_windows_resources(tavimo-ocr-helper "Tavimo text recognition helper")
set_target_properties(tavimo-ocr-helper PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_compile_definitions(tavimo_ocr PRIVATE
  TAVIMO_OCR_HELPER_BUILD_PATH="$<TARGET_FILE:tavimo-ocr-helper>")
add_dependencies(tavimo tavimo-ocr-helper)
install(TARGETS tavimo-ocr-helper RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
