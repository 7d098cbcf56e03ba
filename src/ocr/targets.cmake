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

# The PP-OCR engine's parts (see tools/install-ppocr.sh): ONNX Runtime's C
# API header to build; at run time ONNX Runtime itself, the two models and
# the dictionary in the folder "ppocr" beside the helper. Without them the
# program still builds and runs, and a run with that engine fails each
# picture naming the missing files.
set(TAVIMO_PPOCR_DIR "/opt/tavimo-ppocr" CACHE PATH "Folder holding the PP-OCR engine's parts")
if(NOT EXISTS ${TAVIMO_PPOCR_DIR}/include/onnxruntime_c_api.h)
  message(FATAL_ERROR "ONNX Runtime's C API header is not in ${TAVIMO_PPOCR_DIR}/include: "
                      "run tools/install-ppocr.sh (or set TAVIMO_PPOCR_DIR)")
endif()
target_include_directories(tavimo_ocr PRIVATE ${TAVIMO_PPOCR_DIR}/include)
target_link_libraries(tavimo_ocr PRIVATE ${CMAKE_DL_LIBS})
if(WIN32)
  set(TAVIMO_ORT_LIBRARY ${TAVIMO_PPOCR_DIR}/win-x64/onnxruntime.dll)
else()
  set(TAVIMO_ORT_LIBRARY ${TAVIMO_PPOCR_DIR}/linux-x64/libonnxruntime.so.1)
endif()
set(TAVIMO_PPOCR_PARTS ${TAVIMO_ORT_LIBRARY}
  ${TAVIMO_PPOCR_DIR}/models/ch_PP-OCRv4_det_infer.onnx
  ${TAVIMO_PPOCR_DIR}/models/ch_PP-OCRv4_rec_infer.onnx
  ${TAVIMO_PPOCR_DIR}/models/ppocr_keys_v1.txt)
set(ppocr_present "")
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/ppocr)
foreach(part ${TAVIMO_PPOCR_PARTS})
  get_filename_component(name ${part} NAME)
  if(EXISTS ${part})
    list(APPEND ppocr_present ${part})
    file(CREATE_LINK ${part} ${CMAKE_CURRENT_BINARY_DIR}/ppocr/${name} SYMBOLIC COPY_ON_ERROR)
  else()
    message(WARNING "PP-OCR engine part missing: ${part} (run tools/install-ppocr.sh)")
  endif()
endforeach()
install(FILES ${ppocr_present} DESTINATION ${CMAKE_INSTALL_BINDIR}/ppocr)
