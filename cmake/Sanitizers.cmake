# Sanitizer builds, each in a folder of its own (./dev test --deep makes them):
#   KELVARINTH_SANITIZE=address,undefined   the unit and integration tests
#   KELVARINTH_SANITIZE=thread              the tests labelled concurrency
#   KELVARINTH_SANITIZE=fuzz                clang only: every module instrumented for
#                                           libFuzzer, with address and undefined checks
# Any finding ends the program (no recovery), so a test that trips one fails.
set(KELVARINTH_SANITIZE "" CACHE STRING "sanitizers for this build folder: address,undefined | thread | fuzz")
if(KELVARINTH_SANITIZE STREQUAL "fuzz")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KELVARINTH_SANITIZE=fuzz needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(KELVARINTH_SANITIZE)
  # -O1 -g1 (after the build type's -O2 -g, so they win): g++ compiles with address and
  # undefined checks about five times slower at -O2 than a plain build, at -O1 about as
  # fast, and the reports keep file and line.
  add_compile_options(-fsanitize=${KELVARINTH_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=${KELVARINTH_SANITIZE})
endif()
