# The launcher's tests, run under 32-bit Wine: prog.inf parsing, our class library's dialogs,
# and the real VanterraLauncher.exe clicked through in a folder of its own.

# Stands in for the programs that the launcher starts.
add_executable(launcher_marker_target WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/launcher/marker/MarkerTarget.cpp)
target_link_libraries(launcher_marker_target PRIVATE shell32)
target_link_options(launcher_marker_target PRIVATE -municode -mwindows)
vanterra_warnings(launcher_marker_target)

add_executable(launcher_ui_tests ${VANTERRA_UI_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/launcher/DialogTest.rc
                                 ${PROJECT_SOURCE_DIR}/app/res/VanterraLauncher.rc)
target_link_libraries(launcher_ui_tests PRIVATE vanterra_launcher GTest::gtest_main)
vanterra_warnings(launcher_ui_tests)
add_dependencies(launcher_ui_tests VanterraLauncher launcher_marker_target)

set(VANTERRA_LAUNCHER_TEST_ENVIRONMENT
    "VANTERRA_LAUNCHER=Z:$<TARGET_FILE:VanterraLauncher>"
    "VANTERRA_MARKER_TARGET=Z:$<TARGET_FILE:launcher_marker_target>")
add_test(NAME launcher_settings COMMAND launcher_ui_tests --gtest_filter=*ProgInf*:LauncherPaths*)
add_test(NAME launcher_class_library COMMAND launcher_ui_tests --gtest_filter=Dialog*:Application*)
add_test(NAME launcher_program COMMAND launcher_ui_tests --gtest_filter=LauncherDialog*:*LauncherRoad*)
set_tests_properties(launcher_settings launcher_class_library launcher_program PROPERTIES
  ENVIRONMENT "${VANTERRA_LAUNCHER_TEST_ENVIRONMENT}"
  TIMEOUT 600)
