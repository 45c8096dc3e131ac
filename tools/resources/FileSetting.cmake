# FileSetting.txt, the default signature settings, is written from app/res/FileSetting.tsv at
# build time and placed beside each program that loads it (no binary is kept in the
# repository). vanterra_file_setting(target dir) puts one in `dir` before `target` is built.
set(VANTERRA_FILE_SETTING_TABLE ${PROJECT_SOURCE_DIR}/app/res/FileSetting.tsv)

function(vanterra_file_setting target dir)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(out ${dir}/FileSetting.txt)
  set(script ${PROJECT_SOURCE_DIR}/tools/resources/make_filesetting.py)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${Python3_EXECUTABLE} ${script} ${VANTERRA_FILE_SETTING_TABLE} ${out}
                     DEPENDS ${script} ${VANTERRA_FILE_SETTING_TABLE}
                     COMMENT "Writing ${out}"
                     VERBATIM)
  add_custom_target(${target}_file_setting DEPENDS ${out})
  add_dependencies(${target} ${target}_file_setting)
endfunction()
