# The layers from the bottom up. A layer may include its own headers and those of the layers
# below it, never those above: each layer's target sees the source tree only through a folder of
# links to the layers it may reach, so an upward include fails to compile.
set(TALVO_LAYER_ORDER ConsoleSdk Include Shared Engine Game)

# ConsoleSdk's host face (backends, host options, frame files, the kernel's and the pads' host
# views): the executable's entry, the tests and the tools use it; the layers above ConsoleSdk see
# only the console face, so an include of the host face fails to compile there.
set(TALVO_HOST_FACE Host KernelHost.h Pad/PadHost.h Pad/SdlPads.h Pad/Sdl)

# Links `folder` (relative to ConsoleSdk) into `target`, leaving out the host face.
function(talvo_console_face folder target)
  file(MAKE_DIRECTORY ${target})
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/ConsoleSdk
       ${CMAKE_SOURCE_DIR}/ConsoleSdk/${folder}*)
  foreach(e ${entries})
    get_filename_component(name ${e} NAME)
    if(e IN_LIST TALVO_HOST_FACE)
      continue()
    endif()
    set(nested FALSE)
    foreach(h ${TALVO_HOST_FACE})
      if(h MATCHES "^${e}/")
        set(nested TRUE)
      endif()
    endforeach()
    if(nested)
      talvo_console_face(${e}/ ${target}/${name})
    else()
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/ConsoleSdk/${e} ${target}/${name} SYMBOLIC)
    endif()
  endforeach()
endfunction()

function(talvo_layer_view dir out)
  set(view ${CMAKE_BINARY_DIR}/layer-views/${dir})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(layer ${TALVO_LAYER_ORDER})
    if(layer STREQUAL "ConsoleSdk" AND NOT dir STREQUAL "ConsoleSdk")
      talvo_console_face("" ${view}/ConsoleSdk)
    else()
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${layer} ${view}/${layer} SYMBOLIC)
    endif()
    if(layer STREQUAL dir)
      break()
    endif()
  endforeach()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

# talvo_layer(NAME DIR [DEPS ...]): one static library per layer, made of every .cpp under DIR.
# Sources are globbed so that each area can add files without touching a shared list.
function(talvo_layer name dir)
  cmake_parse_arguments(L "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  foreach(ex ${L_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  if(NOT dir IN_LIST TALVO_LAYER_ORDER)
    message(FATAL_ERROR "talvo_layer: ${dir} is not one of the layers ${TALVO_LAYER_ORDER}")
  endif()
  talvo_layer_view(${dir} view)
  if(dir STREQUAL "ConsoleSdk")
    # Its own units see both faces; what links it sees the console face only.
    set(whole ${CMAKE_BINARY_DIR}/layer-views/ConsoleSdkWhole)
    file(REMOVE_RECURSE ${whole} ${view}/ConsoleSdk)
    file(MAKE_DIRECTORY ${whole})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/ConsoleSdk ${whole}/ConsoleSdk SYMBOLIC)
    talvo_console_face("" ${view}/ConsoleSdk)
    target_include_directories(${name} PRIVATE ${whole})
    target_include_directories(${name} PUBLIC ${view} ${CMAKE_SOURCE_DIR}/${dir})
  else()
    target_include_directories(${name} PUBLIC ${view} ${CMAKE_SOURCE_DIR}/${dir})
  endif()
  target_compile_options(${name} PRIVATE ${TALVO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()

# talvo_tests(NAME DIR [DEPS ...]): one GoogleTest executable per source layer.
function(talvo_tests name dir)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp
                         ${CMAKE_SOURCE_DIR}/tests/support/MachineReset.cpp
                         ${CMAKE_SOURCE_DIR}/tests/support/ConsoleMachineReset.cpp
                         ${CMAKE_SOURCE_DIR}/tests/support/TestFolders.cpp)
  # The suites of one folder compile as one unit: a test unit spends most of its time on the
  # inline code of the headers and templates it shares with its neighbours, which a folder's unit
  # compiles once (less than half the time). Grouping by folder (not by count) keeps a new file
  # from moving others between units. The files of a folder share one anonymous namespace there,
  # so a suite keeps its own names in a namespace of its own inside it (namespace { namespace
  # <file>_cpp {), where another suite's helper cannot hide a name its using-directives bring.
  if(TALVO_UNITY)
    foreach(src IN LISTS srcs)
      get_filename_component(folder ${src} DIRECTORY)
      file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${folder})
      set_property(SOURCE ${src} TARGET_DIRECTORY ${name} PROPERTY UNITY_GROUP ${folder})
    endforeach()
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # gcc takes the included suites for headers and warns of every fixture in an anonymous
    # namespace that a test derives from.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${TALVO_WARNINGS})
  # The suites' own code is not what is measured: gcc builds it at -O1 with line tables only in
  # less than half the time of -O2 -g; the code under test keeps the build type's flags.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
    target_compile_options(${name} PRIVATE -O1 -g1)
  endif()
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE TALVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TALVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # GoogleTest and the standard headers the suites share, parsed once per binary instead of once
  # per unit (they cost a test unit most of its compile time). From a gcc 12 precompiled header
  # the standard headers lose their system-header standing, and their inlined string code then
  # raises false -Warray-bounds and -Wstringop-overflow errors in the suites; gcc leaves those two
  # to the engine's own units, and the clang build still checks the suites with them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath>
                            <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional>
                            <map> <memory> <set> <sstream> <string> <thread> <vector>)
  # One process per test in the plain build: the console stand-in is a process-wide machine, and
  # a failing test is named on its own. A sanitized process takes a tenth of a second and more to
  # start and end (the leak checker scans all memory at exit), which was a fifth of each sanitized
  # stage at a process a test; there each binary runs in shards of about 25 tests, every test
  # still run (the whole binaries, shuffled, show that the tests of a process keep apart). Sanitized
  # builds run the same work several times slower, so they get the longer limit.
  if(TALVO_SANITIZE OR TALVO_TSAN OR TALVO_FUZZ)
    set(tests 0)
    foreach(src IN LISTS srcs)
      file(STRINGS ${src} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
      list(LENGTH lines n)
      math(EXPR tests "${tests} + ${n}")
    endforeach()
    math(EXPR shards "(${tests} + 24) / 25")
    if(shards LESS 1)
      set(shards 1)
    endif()
    math(EXPR last "${shards} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}.shard${i} COMMAND ${name} --gtest_brief=1)
      set_tests_properties(${name}.shard${i} PROPERTIES TIMEOUT 600
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 120)
  endif()
endfunction()
