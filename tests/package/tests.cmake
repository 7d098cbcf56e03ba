# The Debian package built from this build folder (see the CPack settings in
# the top CMakeLists.txt).
find_program(TAVIMO_DPKG_DEB dpkg-deb)
if(TAVIMO_DPKG_DEB)
  add_test(NAME deb_package COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(deb_package PROPERTIES LABELS package TIMEOUT 600)
endif()
