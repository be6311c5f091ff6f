# tolvane_install_gzipped(SOURCE DESTINATION): installs SOURCE compressed, as
# DESTINATION/<name of SOURCE>.gz. Manual pages and a Debian changelog are
# shipped this way; gzip -9n leaves out the name and the time, so the same
# source always gives the same bytes.
find_program(TOLVANE_GZIP gzip REQUIRED)

function(tolvane_install_gzipped source destination)
  get_filename_component(name ${source} NAME)
  set(copy ${CMAKE_CURRENT_BINARY_DIR}/gzipped/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${TOLVANE_GZIP} -9nf ${copy}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${copy}.gz)
  install(FILES ${copy}.gz DESTINATION ${destination})
endfunction()
