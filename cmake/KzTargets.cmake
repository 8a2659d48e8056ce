# The functions every CMakeLists.txt of the project builds its targets with.
#
# Programs link the engine library whole (kz_whole): every object of kz is linked, so a symbol
# defined twice in the library (a stand-in left beside its real body) is a link error instead of
# whichever object the linker happened to pull in first. The engine's global objects
# (app/engine_objects.inc) and the game's four hooks are not in the library: each program
# defines them.

# kz_add_sources(<target> <folder>...): every .cpp file of each folder (relative to the source
# root) is a source of target.
function(kz_add_sources target)
  foreach(folder ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    target_sources(${target} PRIVATE ${sources})
  endforeach()
endfunction()

# kz_add_program(<name> SOURCES <files...> [LIBS <libs...>] [OUTPUT_DIR <folder>])
# An executable in OUTPUT_DIR (the bin folder by default).
function(kz_add_program name)
  cmake_parse_arguments(P "" "OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  if(P_OUTPUT_DIR)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${P_OUTPUT_DIR})
  endif()
endfunction()

# ---- Tests (need KZ_TESTS_DIR, GTest and GoogleTest) ----

# kz_add_test_program(<name> SOURCES <files...> [LIBS <libs...>])
# A program of the test folder (build/tests, beside its Data folder), with the GL driver pinned
# and SDL's headless drivers as its defaults.
function(kz_add_test_program name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  kz_add_program(${name} OUTPUT_DIR ${CMAKE_BINARY_DIR}/tests
    SOURCES ${T_SOURCES} ${KZ_TESTS_DIR}/support/gl_driver_pin.cpp
      ${KZ_TESTS_DIR}/support/headless_defaults.cpp
    LIBS ${T_LIBS} ${CMAKE_DL_LIBS})
  add_dependencies(${name} kz_test_data)
endfunction()

# kz_fast_test_build(<target>): test sources hold assertions, not the engine's hot loops, and most
# of their build time went into optimising GoogleTest's macros and parsing the same standard and
# GoogleTest headers again for every file. A GoogleTest program builds unoptimised (the engine it
# calls keeps the build type's optimisation) and, when it has several sources, with one
# precompiled header.
function(kz_fast_test_build target)
  # Line tables are what a failure's stack needs.
  target_compile_options(${target} PRIVATE -O0 -g1)
  get_target_property(sources ${target} SOURCES)
  list(LENGTH sources count)
  if(count GREATER 4)
    target_precompile_headers(${target} PRIVATE
      <gtest/gtest.h> <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
      <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <string>
      <thread> <unordered_map> <vector>)
  endif()
endfunction()

# kz_add_program_test(<test name> <program> [<arguments>...]): one run of a test program, which
# passes by exiting with 0.
function(kz_add_program_test test program)
  add_test(NAME ${test} COMMAND ${program} ${ARGN} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set_tests_properties(${test} PROPERTIES TIMEOUT 60)
endfunction()

# kz_add_test(<name> [PLATFORM] [SOURCES <files...>] [LIBS <libs...>])
# A GoogleTest program (its cases in CTest through kz_add_gtests), made of SOURCES or, without them, of
# every *_test.cpp file of the calling folder. Engine tests link the engine whole and
# the test support (global objects, game hooks that call what the test sets); PLATFORM tests
# link the platform layer only, with its own headers (white-box tests of its units).
function(kz_add_test name)
  cmake_parse_arguments(T "PLATFORM" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(T_PLATFORM)
    set(libs kzplatform_internal)
  else()
    set(libs kz_test_support)
  endif()
  kz_add_test_program(${name} SOURCES ${T_SOURCES} LIBS ${libs} GTest::gtest_main ${T_LIBS})
  kz_fast_test_build(${name})
  target_include_directories(${name} PRIVATE ${KZ_TESTS_DIR})
  target_compile_definitions(${name} PRIVATE KZ_TEST_FIXTURES="${KZ_TESTS_DIR}/fixtures")
  # The ThreadSanitizer build leaves out the programs whose tests run on the main thread only
  # (KZ_TSAN_LEFT_OUT, tests/CMakeLists.txt): defined, so the lists that follow them still apply,
  # but neither built nor run.
  if(KZ_TSAN AND name IN_LIST KZ_TSAN_LEFT_OUT)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  kz_add_gtests(${name} ${CMAKE_BINARY_DIR}/tests)
endfunction()

# kz_add_gtests(<program> <working folder>): the GoogleTest program's cases in CTest. By default
# the program is one CTest test and its cases run one after another in one process: a test process
# pays about half a second of start-up (some 180 shared libraries, the GL driver), which was most
# of the suite's time when every case ran in a process of its own. With -DKZ_TEST_PER_CASE=ON
# CTest lists every case as a test of its own (`ctest -R <suite>.<case>`); without it, run one
# case with `<program> --gtest_filter=<suite>.<case>`.
option(KZ_TEST_PER_CASE "List every GoogleTest case as a CTest test of its own" OFF)
function(kz_add_gtests name folder)
  # ThreadSanitizer runs every test several times slower.
  if(KZ_TEST_PER_CASE)
    set(timeout 120)
    if(KZ_TSAN)
      set(timeout 600)
    endif()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${folder}
      PROPERTIES TIMEOUT ${timeout})
  else()
    set(timeout 900)
    if(KZ_TSAN)
      set(timeout 2400)
    endif()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${folder})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
  endif()
endfunction()

# ---- Benchmarks and fuzz targets ----

# kz_add_bench(<name> SOURCES <files...> [LIBS <libs...>]): a Google Benchmark program in
# build/bench.
function(kz_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  kz_add_program(${name} OUTPUT_DIR ${CMAKE_BINARY_DIR}/bench
    SOURCES ${B_SOURCES} LIBS benchmark::benchmark ${B_LIBS})
endfunction()

# kz_add_fuzz(<name> SOURCES <files...> [LIBS <libs...>]): a libFuzzer target in build/fuzz,
# built with the platform's headers (the readers it fuzzes are compiled into it).
function(kz_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  kz_add_program(${name} OUTPUT_DIR ${CMAKE_BINARY_DIR}/fuzz SOURCES ${F_SOURCES} LIBS ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/platform/include
    ${CMAKE_SOURCE_DIR}/platform/testing ${CMAKE_SOURCE_DIR}/platform)
endfunction()
