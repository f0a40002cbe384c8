# Build settings shared by every Kelvorin target.

option(KELVORIN_BUILD_BENCH "Build the benchmarks in bench/" ON)
# Unity builds: each target's sources compiled a batch at a time, so that the
# headers they share (GoogleTest, the JSON library, the plug-in's own) are
# parsed and their templates made once per batch rather than once per file.
# It roughly halves a whole tree's compile; a single file's edit recompiles
# its batch. File-local names must therefore be unique within a target.
option(KELVORIN_UNITY_BUILD "Compile each target's sources in batches" ON)
set(CMAKE_UNITY_BUILD ${KELVORIN_UNITY_BUILD})
if(NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
endif()
set(KELVORIN_SANITIZER "" CACHE STRING "Sanitizer build: empty, 'address' (ASan + UBSan), 'thread' (TSan) or 'fuzz' (libFuzzer targets only)")
set_property(CACHE KELVORIN_SANITIZER PROPERTY STRINGS "" address thread fuzz)

# Float results must be identical on every machine so that recorded output
# hashes hold: no contraction into FMA, no fast-math, no -march=native.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

if(KELVORIN_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(KELVORIN_ASAN=1)
elseif(KELVORIN_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  add_compile_definitions(KELVORIN_TSAN=1)
elseif(KELVORIN_SANITIZER STREQUAL "fuzz")
  # libFuzzer (clang only): the libraries get coverage and ASan + UBSan, the
  # targets link the fuzzer's main.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz build needs clang (CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(KELVORIN_ASAN=1)
  set(KELVORIN_FUZZ ON)
elseif(NOT KELVORIN_SANITIZER STREQUAL "")
  message(FATAL_ERROR "Unknown KELVORIN_SANITIZER '${KELVORIN_SANITIZER}'")
endif()
# Line tables only, in every tree: a backtrace, a sanitizer report, perf and
# callgrind need function, file and line, and full debug information (types
# and locals) took about 40 % of an optimised compile and made each statically
# linked test program about 150 MB. A debugger session that needs locals
# configures its own tree with -DCMAKE_CXX_FLAGS=-g.
if(NOT CMAKE_CXX_FLAGS MATCHES "(^| )-g( |$)")
  add_compile_options(-g1)
endif()
set(KELVORIN_LIBRARY_OPTIONS "")
if(KELVORIN_SANITIZER STREQUAL "address")
  # The libraries at -O1 (ASan's own advice; reports stay exact, asserts stay
  # on in this Debug tree): the tests spend their time in library code, which
  # -O0 made several times slower. The test sources stay at -O0, where -O1
  # would cost half as much compile time again for little run time.
  set(KELVORIN_LIBRARY_OPTIONS -O1)
endif()
# The test programs' own code (fixtures, assertions, tables of cases) at -O1
# in the optimised trees: it runs for moments, while -O2 spent about a third
# more compile time on its large test bodies. The code under test keeps its
# tree's optimisation.
set(KELVORIN_TEST_OPTIONS "")
if(NOT KELVORIN_SANITIZER STREQUAL "address" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(KELVORIN_TEST_OPTIONS -O1)
endif()
if(NOT KELVORIN_SANITIZER STREQUAL "")
  # The sanitizers' source-location records are pointers, one relocation each:
  # packed, they take a few kilobytes instead of about 40 MB per program.
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

# kelvorin_library(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# Headers are included from the repository root ("common/log.h").
function(kelvorin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${KELVORIN_LIBRARY_OPTIONS})
endfunction()

# kelvorin_module(folder [DEPS ...] [PRIVATE_DEPS ...])
# One static library, kelvorin_<folder>, of every .cpp below the folder.
# A folder that holds only headers becomes an interface library.
function(kelvorin_module folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target kelvorin_${folder})
  if(sources)
    kelvorin_library(${target} SOURCES ${sources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
