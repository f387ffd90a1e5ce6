# kelvarinth_add_test(NAME name LABEL unit|integration|e2e|desktop [concurrency] SOURCES ... LIBS ...)
# One GoogleTest executable, registered with CTest under its labels. Tests get a
# private HOME and XDG folders from the fixture in tests/support, never the user's.
# Every test program is also a dependency of the target kelvarinth_tests_<label> of each
# of its labels, so a sanitizer folder builds only the programs it runs.
function(kelvarinth_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABEL" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  # While several people write one tree, a test whose files are not written yet is left
  # out of a developer's folder instead of failing the whole configure.
  if(KELVARINTH_TOLERATE_MISSING)
    foreach(src IN LISTS T_SOURCES)
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${src})
        message(STATUS "skipping ${T_NAME}: ${src} not written yet")
        return()
      endif()
    endforeach()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} kelvarinth_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABEL}" TIMEOUT 600)
  foreach(label IN LISTS T_LABEL)
    if(NOT TARGET kelvarinth_tests_${label})
      add_custom_target(kelvarinth_tests_${label})
    endif()
    add_dependencies(kelvarinth_tests_${label} ${T_NAME})
  endforeach()
endfunction()
