if(TARGET batch_tests)
  target_compile_definitions(batch_tests PRIVATE TAVIMO_BATCH_BIN="$<TARGET_FILE:tavimo-batch>"
    TAVIMO_OCR_HELPER_BIN="$<TARGET_FILE:tavimo-ocr-helper>" TAVIMO_TEST_PICTURES="${CMAKE_SOURCE_DIR}/tests/data/ocr")
  add_dependencies(batch_tests tavimo-batch tavimo-ocr-helper)
endif()
