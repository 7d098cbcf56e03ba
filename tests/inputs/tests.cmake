# The drop tests split payloads with Tcl's own list parser, as the app does.
if(TARGET inputs_tests)
  target_include_directories(inputs_tests PRIVATE ${TCL_INCLUDE_PATH})
  target_link_libraries(inputs_tests PRIVATE ${TCL_LIBRARY})
endif()
