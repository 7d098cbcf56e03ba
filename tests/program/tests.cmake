# Tests of the built program itself.
find_package(X11)
if(X11_FOUND)
  add_executable(wm_close ${CMAKE_CURRENT_LIST_DIR}/wm_close.cpp)
  target_link_libraries(wm_close PRIVATE ${X11_LIBRARIES})
  target_include_directories(wm_close PRIVATE ${X11_INCLUDE_DIR})
  add_test(NAME program.close_during_run
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/close_during_run.sh $<TARGET_FILE:tavimo> $<TARGET_FILE:wm_close>)
  set_tests_properties(program.close_during_run PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS program)
endif()
if(X11_FOUND)
  add_test(NAME program.start_without_dnd
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/start_without_dnd.sh $<TARGET_FILE:tavimo> $<TARGET_FILE:wm_close>)
  set_tests_properties(program.start_without_dnd PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60 LABELS program)
endif()
if(X11_FOUND)
  add_test(NAME program.enter_closing_box
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/enter_closing_box.sh $<TARGET_FILE:tavimo> $<TARGET_FILE:wm_close>)
  set_tests_properties(program.enter_closing_box PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 LABELS program)
endif()
