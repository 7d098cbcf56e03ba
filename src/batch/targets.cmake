# tavimo-batch: the same conversions without the window, for scripts and
# scheduled jobs.
add_executable(tavimo-batch ${CMAKE_CURRENT_LIST_DIR}/batch_main.cpp)
target_link_libraries(tavimo-batch PRIVATE tavimo_core)
tavimo_windows_resources(tavimo-batch "Tavimo batch converter")
# Beside the window program, where the picture job finds its helper.
set_target_properties(tavimo-batch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
install(TARGETS tavimo-batch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
