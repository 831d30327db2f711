# Helpers shared by every folder's CMakeLists.txt.

# quill_library(NAME [SHARED] DEPENDS lib...): one library of the folder's own
# *.cpp, static unless SHARED. A SHARED library is one copy per process that
# every program and every library loaded into it share.
function(quill_library name)
  cmake_parse_arguments(ARG "SHARED" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_SHARED)
    add_library(${name} SHARED ${sources})
    # Calls inside the library stay direct (and may be inlined) as they are
    # in a static library linked into a program: nothing replaces its
    # functions from outside.
    target_compile_options(${name} PRIVATE -fno-semantic-interposition)
    target_link_options(${name} PRIVATE LINKER:-Bsymbolic-functions)
  else()
    add_library(${name} STATIC ${sources})
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# quill_tests(NAME DEPENDS lib...): one GoogleTest program of tests/*.cpp,
# each test registered with ctest on its own so tests run in parallel.
# A parameterised case is registered under its test name, which names the
# case (testsupport/CaseName.h): the printed value of a case would append a
# dump of its bytes.
function(quill_tests name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  if(QUILL_FUZZ)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} quill_testsupport GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
endfunction()

# quill_fuzz_target(NAME SOURCE file DEPENDS lib...): a libFuzzer target.
# In a QUILL_FUZZ build it links libFuzzer; in every other build it links a
# small driver that replays the target's corpus (fuzz/corpus/NAME beside the
# source), registered with ctest.
function(quill_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPENDS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  if(QUILL_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY QUILL_FUZZ_TARGETS "${name}|${corpus}")
  else()
    target_link_libraries(${name} PRIVATE quill_fuzzreplay)
    add_test(NAME ${name}.corpus COMMAND ${name} ${corpus})
  endif()
endfunction()

# quill_benchmark(NAME SOURCES files DEPENDS lib...): a Google Benchmark program.
function(quill_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(NOT QUILL_BENCH)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()
