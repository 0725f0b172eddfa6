# Shared build settings for the project's own targets.

# Debug information: line tables by default (enough for backtraces, sanitizer reports and
# profiles, and a fraction of the compile and link time of full information); "full" for a
# debugger session, "none" for none.
set(QUILL_DEBUG_INFO "lines" CACHE STRING "Debug information: lines, full or none")
set_property(CACHE QUILL_DEBUG_INFO PROPERTY STRINGS lines full none)
if(NOT QUILL_DEBUG_INFO STREQUAL "full")
  set(_g "-g1")
  if(QUILL_DEBUG_INFO STREQUAL "none")
    set(_g "")
  endif()
  foreach(config DEBUG RELWITHDEBINFO)
    foreach(lang C CXX)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1${_g}\\2" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

# The test programs' own code is compiled for quick builds (QUILL_TEST_OPTIMIZE, e.g. -Og); the
# libraries they link keep the build's optimisation.
set(QUILL_TEST_OPTIMIZE "" CACHE STRING "Optimisation flag for the test programs' own sources")

# LLD links the many test programs in a fraction of the time of the default linker.
find_program(QUILL_LLD NAMES ld.lld)
option(QUILL_USE_LLD "Link with LLD where it is installed" ON)
if(QUILL_USE_LLD AND QUILL_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(QUILL_SANITIZE)
  add_compile_options(-fsanitize=${QUILL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QUILL_SANITIZE})
endif()

# Every target of ours: warnings (as errors when asked), no contraction of floating-point
# expressions and never fast math, so that seeded worlds come out bit-identical everywhere.
function(quill_target_defaults target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
    -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough
    -ffp-contract=off -fno-fast-math)
  if(QUILL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # A unity batch puts several files' anonymous namespaces into one file, where GCC's warning about
  # types from them in a class no longer means what it says.
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The environment of programs that draw on the software driver: Mesa's lavapipe as the only
# Vulkan driver (four rasteriser threads at most).
set(QUILL_LAVAPIPE_ICD /usr/share/vulkan/icd.d/lvp_icd.x86_64.json)
set(QUILL_SOFTWARE_GPU_ENV "")
if(EXISTS ${QUILL_LAVAPIPE_ICD})
  list(APPEND QUILL_SOFTWARE_GPU_ENV "VK_ICD_FILENAMES=${QUILL_LAVAPIPE_ICD}" "VK_DRIVER_FILES=${QUILL_LAVAPIPE_ICD}"
       "LP_NUM_THREADS=4")
endif()

# quill_add_test(<name> LABEL <unit|gpu|ui|system> SOURCES ... LIBS ... [ENV ...] [SOFTWARE_GPU])
# One GoogleTest executable, registered with CTest under its label. SOFTWARE_GPU runs it on
# lavapipe (QUILL_SOFTWARE_GPU_ENV).
find_package(GTest REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

# The flags of the test programs' own code: quick to compile (QUILL_TEST_OPTIMIZE), and
# position-independent as Qt asks (-fPIC) for every program alike, so that all can share one
# precompiled header.
function(quill_test_code_defaults target)
  quill_target_defaults(${target})
  target_compile_options(${target} PRIVATE ${QUILL_TEST_OPTIMIZE} -fPIC)
endfunction()

# One precompiled header for every test program: GoogleTest and the standard headers tests use
# most, compiled once and reused (the programs are built with the same flags). It holds no Qt
# header (Qt's headers depend on the Qt modules a program links) and no nlohmann-json: the few
# tests that read JSON include it themselves, and every other one compiles faster without it in
# the header (about 1.6 s of a 5.4-s test file).
option(QUILL_TEST_PCH "Share one precompiled header between the test programs" ON)
if(QUILL_TEST_PCH)
  add_library(quill_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/TestPch.cpp)
  quill_test_code_defaults(quill_test_pch)
  set_target_properties(quill_test_pch PROPERTIES UNITY_BUILD OFF EXCLUDE_FROM_ALL ON)
  target_link_libraries(quill_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(quill_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <cmath> <cstdint> <cstdlib> <filesystem> <fstream> <functional> <limits> <map>
    <memory> <optional> <set> <sstream> <string> <string_view> <vector>)
endif()

function(quill_add_test name)
  cmake_parse_arguments(T "SOFTWARE_GPU" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(T_SOFTWARE_GPU)
    list(APPEND T_ENV ${QUILL_SOFTWARE_GPU_ENV})
  endif()
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  quill_test_code_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(QUILL_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM quill_test_pch)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QUILL_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUILL_TESTDATA=${PROJECT_SOURCE_DIR}/tests/data;${T_ENV}")
endfunction()

# quill_add_fuzzer(<name> SOURCES ... LIBS ... CORPUS <dir>)
# A libFuzzer target; the test command runs it for a few seconds over its seed corpus.
function(quill_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT QUILL_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 10)
  endif()
  add_executable(${name} ${F_SOURCES})
  quill_target_defaults(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${F_SECONDS} -max_len=65536
    -rss_limit_mb=2048 -print_final_stats=0 ${work} ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# Adds every sub-folder of the current folder that has a CMakeLists.txt, in name order, but
# those named after EXCLUDE.
function(quill_add_subdirectories)
  cmake_parse_arguments(S "" "" "EXCLUDE" ${ARGN})
  file(GLOB subdirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT subdirs)
  foreach(dir ${subdirs})
    if(NOT dir IN_LIST S_EXCLUDE AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# quill_add_bench(<name> SOURCES ... LIBS ... [OWN_MAIN])
# The benchmark program bench_<name> (Google Benchmark). OWN_MAIN: the program has its own main (a
# device to open, a summary to print), so it does not link Google Benchmark's.
if(QUILL_BENCH)
  find_package(benchmark REQUIRED)
endif()
function(quill_add_bench name)
  cmake_parse_arguments(B "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${B_SOURCES})
  quill_target_defaults(bench_${name})
  target_link_libraries(bench_${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  if(NOT B_OWN_MAIN)
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark_main)
  endif()
endfunction()

# quill_scene_family(<name> WORLD <sources...> [RENDERER <sources...>] [LIBS <targets...>])
# One scene family, the whole of it in its folder:
# - quill_<name>_world, the family's world and look code (core only: it links quillkit and never
#   Qt or Vulkan, so it is unit-tested without a GPU);
# - quill_<name>, its renderer over the world, the engine's scene kit and the GPU interface (plus
#   LIBS); it joins the global list QUILL_SCENE_FAMILIES, which the scene registration list links.
#   A family whose renderer is still to come declares its world alone;
# - shaders/*.glsl and thumbnails/*.png, gathered (QUILL_SCENE_SHADERS, QUILL_SCENE_THUMBNAILS)
#   into the resource folder's shaders/ and thumbnails/ under their own names
#   (cmake/Resources.cmake);
# - tests/ when the tests are built (QUILL_TESTS) and bench/ when the benchmarks are
#   (QUILL_BENCH), each with its own CMakeLists.txt.
function(quill_scene_family name)
  cmake_parse_arguments(F "" "" "WORLD;RENDERER;LIBS" ${ARGN})
  if(NOT F_WORLD)
    message(FATAL_ERROR "quill_scene_family(${name}) needs WORLD sources")
  endif()
  add_library(quill_${name}_world STATIC ${F_WORLD})
  quill_target_defaults(quill_${name}_world)
  target_include_directories(quill_${name}_world PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(quill_${name}_world PUBLIC quillkit)

  if(F_RENDERER)
    add_library(quill_${name} STATIC ${F_RENDERER})
    quill_target_defaults(quill_${name})
    target_link_libraries(quill_${name} PUBLIC quill_${name}_world quill_engine ${F_LIBS})
    set_property(GLOBAL APPEND PROPERTY QUILL_SCENE_FAMILIES quill_${name})
  endif()

  file(GLOB shaders CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/shaders/*.glsl)
  file(GLOB thumbnails CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/thumbnails/*.png)
  set_property(GLOBAL APPEND PROPERTY QUILL_SCENE_SHADERS ${shaders})
  set_property(GLOBAL APPEND PROPERTY QUILL_SCENE_THUMBNAILS ${thumbnails})

  if(QUILL_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
  if(QUILL_BENCH AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench/CMakeLists.txt)
    add_subdirectory(bench)
  endif()
endfunction()
