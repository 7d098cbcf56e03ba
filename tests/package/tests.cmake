# The Debian package made from this build folder: contents, dependencies,
# desktop entry, and the unpacked programs running.
add_test(NAME package.deb COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(package.deb PROPERTIES TIMEOUT 600)
