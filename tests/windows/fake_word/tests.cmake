# The fake Word automation server (an out-of-process COM server) and the
# tests that drive it under Wine.
set(TAVIMO_FAKE_WORD_EXE ${CMAKE_CURRENT_BINARY_DIR}/fake_word.exe)
if(TAVIMO_MINGW_GXX)
  add_test(NAME windows.fake_word_build
    COMMAND ${TAVIMO_MINGW_GXX} -std=c++20 -municode -mwindows -Wall -Wextra -Werror -O1
            ${CMAKE_CURRENT_LIST_DIR}/fake_word.cpp -o ${TAVIMO_FAKE_WORD_EXE}
            -static -lole32 -loleaut32 -luuid)
  set_tests_properties(windows.fake_word_build PROPERTIES
    FIXTURES_SETUP fake_word_exe LABELS windows TIMEOUT 300)

  # The automation layer alone, through the driver the doc checks build.
  set_tests_properties(doc.automation_win_cross_compile PROPERTIES FIXTURES_SETUP doc_com_driver_exe)
  add_test(NAME windows.word_automation
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/automation_test.sh
            ${CMAKE_CURRENT_BINARY_DIR}/doc.automation_win.exe ${TAVIMO_FAKE_WORD_EXE})
  set_tests_properties(windows.word_automation PROPERTIES
    FIXTURES_REQUIRED "fake_word_exe;doc_com_driver_exe" SKIP_RETURN_CODE 77 LABELS windows TIMEOUT 300)
endif()

# .doc entries through the installed release's tavimo-batch.exe (see
# ../tests.cmake for the installed prefix the tests share).
if(TAVIMO_MINGW_GXX AND TAVIMO_WINDOWS_BUILD)
  add_test(NAME windows.batch_doc
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../doc_test.sh ${CMAKE_BINARY_DIR}/wine-env ${TAVIMO_FAKE_WORD_EXE})
  set_tests_properties(windows.batch_doc PROPERTIES
    FIXTURES_REQUIRED "wine_installed;fake_word_exe" RESOURCE_LOCK wine_prefix LABELS windows TIMEOUT 900)
endif()
