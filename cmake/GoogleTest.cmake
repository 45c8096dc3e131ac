# Native builds use the system GoogleTest; cross builds compile it from the Debian sources so
# the test programs are Windows executables too.
if(WIN32)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # The sources define the GTest:: names themselves.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
