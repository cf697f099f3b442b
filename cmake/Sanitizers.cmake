# Sanitizer and fuzzing builds, each in a build folder of its own.
#
#   -DLUMARO_SANITIZE=address  AddressSanitizer with UndefinedBehaviorSanitizer
#   -DLUMARO_SANITIZE=thread   ThreadSanitizer
#   -DLUMARO_FUZZ=ON           the libFuzzer targets of fuzz/ (clang only), with
#                              the whole tree under ASan + UBSan and coverage
#
# The flags go on every target, so the core, the bundle and the tests are all
# instrumented. GLib, GTK and WebKitGTK come from the system and are not.
set(LUMARO_SANITIZE "" CACHE STRING "Sanitizer build: address (ASan + UBSan), thread (TSan) or empty")
set_property(CACHE LUMARO_SANITIZE PROPERTY STRINGS "" address thread)
option(LUMARO_FUZZ "Build the libFuzzer targets of fuzz/ (needs clang)" OFF)

set(_lumaro_sanitizer_flags "")
if(LUMARO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUMARO_FUZZ needs clang (libFuzzer); configure with CXX=clang++")
  endif()
  if(LUMARO_SANITIZE)
    message(FATAL_ERROR "LUMARO_FUZZ brings ASan + UBSan itself; leave LUMARO_SANITIZE empty")
  endif()
  # fuzzer-no-link: coverage for the fuzzer everywhere; only the fuzz targets
  # link libFuzzer's main.
  set(_lumaro_sanitizer_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
elseif(LUMARO_SANITIZE STREQUAL "address")
  set(_lumaro_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(LUMARO_SANITIZE STREQUAL "thread")
  set(_lumaro_sanitizer_flags -fsanitize=thread)
elseif(LUMARO_SANITIZE)
  message(FATAL_ERROR "LUMARO_SANITIZE is address, thread or empty, not '${LUMARO_SANITIZE}'")
endif()

if(LUMARO_SANITIZE STREQUAL "thread")
  # GLib's hand-off of event-loop tasks, made visible to ThreadSanitizer (see
  # the file); attached to the unit tests once they are defined.
  function(_lumaro_tsan_glib_handoff)
    if(TARGET lumaro_unit_tests)
      target_sources(lumaro_unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/cmake/tsan_glib_handoff.cpp)
      target_link_options(lumaro_unit_tests PRIVATE
        -Wl,--wrap=g_source_set_callback -Wl,--wrap=g_main_context_invoke_full)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _lumaro_tsan_glib_handoff)
endif()

if(_lumaro_sanitizer_flags)
  # Frame pointers give whole stacks in the reports at little cost.
  add_compile_options(${_lumaro_sanitizer_flags} -fno-omit-frame-pointer)
  add_link_options(${_lumaro_sanitizer_flags})
endif()
