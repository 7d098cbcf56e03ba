# The Windows release under Wine: installed silently into a fresh prefix on
# an X server of its own, then the batch converter against this Linux build,
# the window, the recognition helper, and the silent uninstall. Registered
# when TAVIMO_WINDOWS_BUILD names the output folder of tools/build-windows.sh
# (tools/run-tests.sh builds it and passes it).
set(TAVIMO_WINDOWS_BUILD "" CACHE PATH "Output folder of tools/build-windows.sh; enables the Wine tests")
if(TAVIMO_WINDOWS_BUILD)
  set(win_setup ${TAVIMO_WINDOWS_BUILD}/Tavimo-${PROJECT_VERSION}-win64-setup.exe)
  set(win_state ${CMAKE_BINARY_DIR}/wine-env)
  set(win_dir ${CMAKE_CURRENT_LIST_DIR})
  add_test(NAME windows.install COMMAND ${win_dir}/setup.sh ${win_state} ${win_setup})
  add_test(NAME windows.batch_word
           COMMAND ${win_dir}/batch_test.sh ${win_state} $<TARGET_FILE:tavimo-batch> word ${CMAKE_SOURCE_DIR}/tests/data)
  add_test(NAME windows.batch_image
           COMMAND ${win_dir}/batch_test.sh ${win_state} $<TARGET_FILE:tavimo-batch> image ${CMAKE_SOURCE_DIR}/tests/data)
  add_test(NAME windows.ocr_helper COMMAND ${win_dir}/ocr_helper_test.sh ${win_state} ${CMAKE_SOURCE_DIR}/tests/data)
  add_test(NAME windows.uninstall COMMAND ${win_dir}/uninstall_test.sh ${win_state})
  set(win_tests windows.install windows.batch_word windows.batch_image windows.ocr_helper windows.uninstall)
  if(TARGET wm_close)
    # The drag source is built by drag/tests.cmake into this folder.
    add_test(NAME windows.window
             COMMAND ${win_dir}/gui_test.sh ${win_state} ${CMAKE_BINARY_DIR}/wine-shots $<TARGET_FILE:wm_close>
                     ${CMAKE_SOURCE_DIR}/tests/data ${CMAKE_CURRENT_BINARY_DIR}/drag_source.exe)
    list(APPEND win_tests windows.window)
  endif()
  # One prefix for all: they take turns in it.
  set_tests_properties(${win_tests} PROPERTIES LABELS windows TIMEOUT 900 RESOURCE_LOCK wine_prefix
    ENVIRONMENT "TAVIMO_CORPUS=${CMAKE_SOURCE_DIR}/../shared/corpus")
  set_tests_properties(windows.install PROPERTIES FIXTURES_SETUP wine_installed)
  set_tests_properties(windows.uninstall PROPERTIES FIXTURES_CLEANUP wine_installed)
  list(REMOVE_ITEM win_tests windows.install windows.uninstall)
  set_tests_properties(${win_tests} PROPERTIES FIXTURES_REQUIRED wine_installed)
  if(TEST windows.window)
    set_tests_properties(windows.window PROPERTIES FIXTURES_REQUIRED "wine_installed;drag_source_exe")
  endif()
endif()
