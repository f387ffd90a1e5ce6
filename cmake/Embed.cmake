# kelvarinth_embed(TARGET lib NAMESPACE ns ROOT dir FILES rel/path ... [DEPENDS target])
# Builds a static library holding the files as a read-only tree: a generated C++ source
# with one byte array per file and a function `const kelvarinth::embedded::Tree& ns::Tree()`.
function(kelvarinth_embed)
  cmake_parse_arguments(E "" "TARGET;NAMESPACE;ROOT;LISTFILE" "FILES;DEPENDS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${E_TARGET}.cpp)
  if(E_LISTFILE)
    # The files are only known after another step ran (a frontend build): the list is read then.
    add_custom_command(OUTPUT ${out}
      COMMAND kelvarinth_embed ${out} ${E_NAMESPACE} ${E_ROOT} --list ${E_LISTFILE}
      DEPENDS kelvarinth_embed ${E_LISTFILE} ${E_DEPENDS}
      COMMENT "Embedding the tree listed in ${E_LISTFILE}")
  else()
    set(abs)
    foreach(f IN LISTS E_FILES)
      list(APPEND abs ${E_ROOT}/${f})
    endforeach()
    add_custom_command(OUTPUT ${out}
      COMMAND kelvarinth_embed ${out} ${E_NAMESPACE} ${E_ROOT} ${E_FILES}
      DEPENDS kelvarinth_embed ${abs} ${E_DEPENDS}
      COMMENT "Embedding ${E_TARGET}")
  endif()
  add_library(${E_TARGET} STATIC ${out})
  target_link_libraries(${E_TARGET} PUBLIC kelvarinth_embedded)
endfunction()
