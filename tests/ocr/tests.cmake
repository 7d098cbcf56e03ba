# The OCR tests talk to the real helper program of this build tree.
if(TARGET ocr_tests)
  add_dependencies(ocr_tests tavimo-ocr-helper)
  target_compile_definitions(ocr_tests PRIVATE TAVIMO_OCR_HELPER="$<TARGET_FILE:tavimo-ocr-helper>")
endif()
