# Sanitizer and fuzzing builds. The flags go on every target that is defined after this file is
# included, the framework's code inside the shared library too, so that a report can point into
# any frame of the program.
#
#   -DBRAKKOR_SANITIZERS=address,undefined   memory errors, leaks and undefined behaviour
#   -DBRAKKOR_SANITIZERS=thread              data races (tests/reliability concurrency harness)
#   -DBRAKKOR_SANITIZERS=realtime            clang 20 or newer: allocation, locks and system
#                                            calls inside the audio path (BRAKKOR_NONBLOCKING)
#   -DBRAKKOR_FUZZ=ON                        clang only: libFuzzer targets in fuzz/
set(BRAKKOR_SANITIZERS "" CACHE STRING "Comma-separated -fsanitize= list applied to every target")
option(BRAKKOR_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

# This framework version declares a constructor template that clang 19 and newer reject at its
# definition, although nothing instantiates it; parse template bodies only where they are used.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 19)
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fdelayed-template-parsing>)
endif()

if(BRAKKOR_SANITIZERS)
    string(REPLACE ";" "," _brakkor_sanitizers "${BRAKKOR_SANITIZERS}")
    # Line tables (-g1) are all a report needs to name file and line, inlined frames included;
    # full debug info made every framework file compile a quarter slower.
    set(_brakkor_flags -fsanitize=${_brakkor_sanitizers} -fno-omit-frame-pointer -g1)
    if(_brakkor_sanitizers MATCHES "undefined")
        # GCC leaves float-to-int overflow out of "undefined"; a saturating cast is what a host
        # would hit first with a wild value. Every report stops the program so the test fails.
        list(APPEND _brakkor_flags -fsanitize=float-cast-overflow -fno-sanitize-recover=all)
    endif()
    if(_brakkor_sanitizers MATCHES "realtime")
        # The static effect analysis would flag every framework call on the audio path that is
        # not annotated; the run-time checker is the judge.
        list(APPEND _brakkor_flags -Wno-function-effects -Wno-perf-constraint-implies-noexcept)
    endif()
    add_compile_options(${_brakkor_flags})
    add_link_options(-fsanitize=${_brakkor_sanitizers})
    # These builds only run the suite and ship nothing: link them with lld where GCC can use it,
    # which links the instrumented test programs in a fraction of the time of the default linker.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        include(CheckLinkerFlag)
        check_linker_flag(CXX -fuse-ld=lld BRAKKOR_HAVE_LLD)
        if(BRAKKOR_HAVE_LLD)
            add_link_options(-fuse-ld=lld)
        endif()
    endif()
    message(STATUS "Brakkor: sanitizers ${_brakkor_sanitizers} on every target")
endif()

if(BRAKKOR_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "BRAKKOR_FUZZ needs clang (libFuzzer)")
    endif()
    # Coverage instrumentation everywhere; only the fuzz programs link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
