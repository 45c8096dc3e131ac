# The UI tests of the 64-bit program, run under Wine with a (virtual) display: our class
# library's controls and loops, and the wizard's pages in-process with scripted prompts and
# pickers (tests/ui/support).

file(GLOB VANTERRA_UI_TEST_SUPPORT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
add_library(vanterra_ui_test_support STATIC ${VANTERRA_UI_TEST_SUPPORT_SOURCES})
target_include_directories(vanterra_ui_test_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vanterra_ui_test_support PUBLIC vanterra_ui GTest::gtest)
vanterra_warnings(vanterra_ui_test_support)

# Resources: the manifest (common controls v6, asInvoker), the shared bitmaps and menu, and
# the test templates beside the tests (the pages' in support/, the class library's in ui/).
file(GLOB VANTERRA_UI_TEST_RESOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/*.rc)
list(FILTER VANTERRA_UI_TEST_RESOURCES EXCLUDE REGEX "/launcher/[^/]*$")
set(VANTERRA_UI_COMMON_RC ${PROJECT_SOURCE_DIR}/app/res/Common.rc)
# windres reports no dependencies: the test templates include the program's, so any change
# there rebuilds them.
file(GLOB VANTERRA_UI_TEST_RES_DEPENDS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/res/*.rc ${PROJECT_SOURCE_DIR}/app/res/*.h
     ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h ${CMAKE_CURRENT_SOURCE_DIR}/support/*.manifest)
set_source_files_properties(${VANTERRA_UI_TEST_RESOURCES} PROPERTIES OBJECT_DEPENDS "${VANTERRA_UI_TEST_RES_DEPENDS}")
add_executable(wizard_ui_tests ${VANTERRA_UI_TEST_SOURCES} ${VANTERRA_UI_TEST_RESOURCES} ${VANTERRA_UI_COMMON_RC})
target_link_libraries(wizard_ui_tests PRIVATE vanterra_ui_test_support vanterra_winsys GTest::gtest_main)
vanterra_warnings(wizard_ui_tests)
# The raw-recovery page loads the default signature settings from beside the program.
include(${PROJECT_SOURCE_DIR}/tools/resources/FileSetting.cmake)
vanterra_file_setting(wizard_ui_tests ${CMAKE_CURRENT_BINARY_DIR})

# The bitmaps are drawn by a rule of app/ui, which CMake reads after this file; the rule's
# target and folder are known by name.
set(VANTERRA_UI_TEST_BITMAP_DIR ${CMAKE_BINARY_DIR}/generated/res)
target_include_directories(wizard_ui_tests PRIVATE ${VANTERRA_UI_TEST_BITMAP_DIR} ${PROJECT_SOURCE_DIR}/app/res)
add_dependencies(wizard_ui_tests vanterra_bitmaps)
file(GLOB VANTERRA_UI_TEST_BITMAP_SOURCES ${PROJECT_SOURCE_DIR}/tools/resources/*.py)
set_source_files_properties(${VANTERRA_UI_COMMON_RC} PROPERTIES OBJECT_DEPENDS "${VANTERRA_UI_TEST_BITMAP_SOURCES}")

add_test(NAME ui_class_library COMMAND wizard_ui_tests --gtest_filter=Ui*)
set_tests_properties(ui_class_library PROPERTIES TIMEOUT 300 ENVIRONMENT "VANTERRA_SCREENS=Z:${VANTERRA_SCREENS_DIR}")
