# The Windows automation layer cannot run here, but it must keep compiling and
# linking: build it with the MinGW cross compiler together with a small driver
# that uses nothing else of the program (apt has no MinGW builds of libzip or
# pugixml).
tavimo_windows_check(doc.automation_win doc
  SOURCES ${CMAKE_SOURCE_DIR}/src/word/automation_win.cpp ${CMAKE_CURRENT_LIST_DIR}/com_driver_win.cpp
  LIBS -lole32 -loleaut32 -luuid)
