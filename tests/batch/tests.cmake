if(TARGET batch_tests)
  target_compile_definitions(batch_tests PRIVATE TAVIMO_BATCH_BIN="$<TARGET_FILE:tavimo-batch>")
  add_dependencies(batch_tests tavimo-batch tavimo-ocr-helper)
endif()
