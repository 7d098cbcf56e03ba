# Picture runs talk to the real helper program of this build tree, and to a
# stand-in that does what each test picture tells it.
add_executable(fake_ocr_helper ${CMAKE_CURRENT_LIST_DIR}/fake_ocr_helper.cpp)
target_link_libraries(fake_ocr_helper PRIVATE tavimo_ocr)
if(TARGET runs_tests)
  add_dependencies(runs_tests tavimo-ocr-helper fake_ocr_helper)
  target_compile_definitions(runs_tests PRIVATE TAVIMO_OCR_HELPER="$<TARGET_FILE:tavimo-ocr-helper>"
                                                TAVIMO_FAKE_OCR_HELPER="$<TARGET_FILE:fake_ocr_helper>")
endif()
