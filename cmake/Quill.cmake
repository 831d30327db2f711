# Helpers shared by every folder's CMakeLists.txt.

include(${CMAKE_CURRENT_LIST_DIR}/LibraryFiles.cmake)

# quill_library(NAME [SHARED] [LAYERS sub...] PUBLIC lib... PRIVATE lib...):
# one library of the folder's *.cpp and those of its subfolders
# (quill_library_files), static unless SHARED. LAYERS names the subfolders
# from the bottom up; subfolders that stand side by side, none including
# another, are one entry joined by "+" ("messaging+contacts"). A file may
# include files of its own subfolder and of the layers below it only
# (build.layering holds it to that). A SHARED library is one copy
# per process that every program and every library loaded into it share.
# The library names every library whose headers it includes: PUBLIC those its
# own headers include, PRIVATE those only its sources include (the test
# build.layering holds it to that).
function(quill_library name)
  cmake_parse_arguments(ARG "SHARED" "" "PUBLIC;PRIVATE;LAYERS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quill_library(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}; "
                        "name the libraries it links PUBLIC or PRIVATE")
  endif()
  file(GLOB_RECURSE candidates CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  quill_library_files(${CMAKE_CURRENT_SOURCE_DIR} "${candidates}" sources)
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
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  quill_declare_includes(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE} LAYERS ${ARG_LAYERS})
endfunction()

# quill_static_runtime(TARGET...): the targets link the C++ runtime
# (libstdc++, libgcc) statically where QUILL_STATIC_RUNTIME is on, and keep
# of it (and of SQLite) only the sections they reach: the runtime's archive
# brings whole families of templates (locales, streams) for one path
# conversion, each with relocations and pages that every start pays for. A
# shared library keeps the runtime to itself: it exports nothing of it, so a
# program that loads the shared runtime meets its own copy only. Each copy
# keeps its own exception state, so whatever counts exceptions in flight
# (std::uncaught_exceptions) must be asked in the code that throws them:
# inline in a header that crosses the boundary.
function(quill_static_runtime)
  if(NOT QUILL_STATIC_RUNTIME)
    return()
  endif()
  foreach(target ${ARGN})
    # Relative relocations packed (DT_RELR, glibc 2.36): the loader walks a
    # bitmap instead of thousands of entries.
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc LINKER:--gc-sections
                        LINKER:-z,pack-relative-relocs)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL)
    endif()
  endforeach()
endfunction()

# quill_declare_includes(NAME PUBLIC lib... PRIVATE lib... [LAYERS sub...]):
# records that the files of the current folder (as quill_library_files
# counts them) are the library NAME, which includes the headers of the
# PUBLIC and PRIVATE libraries, for build.layering to compare with their
# includes. quill_library declares its own; a folder that makes its targets
# by hand (testsupport/) declares them through this, so that its includes
# are held to the order like every library's.
function(quill_declare_includes name)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE;LAYERS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE ";" "," public "${ARG_PUBLIC}")
  string(REPLACE ";" "," private "${ARG_PRIVATE}")
  string(REPLACE ";" "," layers "${ARG_LAYERS}")
  set_property(GLOBAL APPEND PROPERTY QUILL_LIBRARIES "${name}|${folder}|${public}|${private}|${layers}")
endfunction()

# Writes what each quill_library declares, one library a line
# ("NAME|FOLDER|PUBLIC,...|PRIVATE,...|LAYER,..."), for the test build.layering
# (cmake/CheckLayering.cmake), which compares it with the includes of the
# library's files whenever the tests run.
function(quill_layering_test)
  get_property(libraries GLOBAL PROPERTY QUILL_LIBRARIES)
  list(JOIN libraries "\n" lines)
  file(WRITE ${PROJECT_BINARY_DIR}/layering.txt "${lines}\n")
  if(NOT QUILL_FUZZ)
    add_test(NAME build.layering
             COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DLIBRARIES=${PROJECT_BINARY_DIR}/layering.txt
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
    # The check itself is checked: a file of a lower layer that includes one
    # of a higher layer must fail it.
    add_test(NAME build.layering.order
             COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/cmake/tests/layered
                     -DLIBRARIES=${PROJECT_SOURCE_DIR}/cmake/tests/layered/layering.txt
                     -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
    set_tests_properties(build.layering.order PROPERTIES
                         PASS_REGULAR_EXPRESSION "lower/low/Low.h includes lower/high/High.h: low is below high")
  endif()
endfunction()

# Every target of this project that `target` links, directly or through other
# targets of this project (imported targets are the system's: not followed).
function(quill_linked_targets target out)
  set(found "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libraries ${current} ${property})
      if(NOT libraries)
        continue()
      endif()
      foreach(library ${libraries})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
        if(NOT TARGET ${library} OR library IN_LIST found)
          continue()
        endif()
        get_target_property(imported ${library} IMPORTED)
        if(imported)
          continue()
        endif()
        list(APPEND found ${library})
        list(APPEND queue ${library})
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# quill_check_links(PROGRAMS target... ALLOWED lib...): stops the configure
# step when one of the programs links a library of this project that is not
# among ALLOWED.
function(quill_check_links)
  cmake_parse_arguments(ARG "" "" "PROGRAMS;ALLOWED" ${ARGN})
  list(JOIN ARG_ALLOWED ", " allowed)
  foreach(program ${ARG_PROGRAMS})
    if(NOT TARGET ${program})
      continue()
    endif()
    quill_linked_targets(${program} linked)
    foreach(library ${linked})
      if(NOT library IN_LIST ARG_ALLOWED)
        message(FATAL_ERROR "${program} links ${library}, which it may not; it may link only ${allowed}")
      endif()
    endforeach()
  endforeach()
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
