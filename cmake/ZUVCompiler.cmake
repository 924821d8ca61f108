# Compiler set-up shared by every target: ccache, warnings, sanitizers.

# One compiler cache serves every clone of the project on a machine: ccache
# rewrites absolute paths under the source root into relative ones, and the
# objects name their sources and compile folder relative to the root, so an
# object built in one clone is a hit in another. The sloppiness lets ccache
# cache files built with a precompiled header.
# The settings go through a small shell script of the build folder rather than
# "cmake -E env": a compilation is a cache hit most of the time, and starting
# cmake for each costs more than the hit itself. The inode cache keeps the hash
# of each header (the precompiled ones are large) for the whole build.
find_program(ZUV_CCACHE ccache)
if(ZUV_CCACHE)
  set(ZUV_CCACHE_LAUNCHER ${CMAKE_BINARY_DIR}/ccache-launcher)
  file(CONFIGURE OUTPUT ${ZUV_CCACHE_LAUNCHER} @ONLY CONTENT [[#!/bin/sh
CCACHE_BASEDIR='@CMAKE_SOURCE_DIR@' \
CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \
CCACHE_INODECACHE=true CCACHE_MAXSIZE=25G exec '@ZUV_CCACHE@' "$@"
]])
  file(CHMOD ${ZUV_CCACHE_LAUNCHER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZUV_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZUV_CCACHE_LAUNCHER})
endif()
# LLVM's linker links the test programs in half the time of the default one.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ZUV_HAVE_LLD)
if(ZUV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)

# Shared libraries export only what their headers mark with ZUV_EXPORT.
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

add_compile_options(-Wall -Wextra)

# Line tables and function names are enough for backtraces and sanitizer
# reports, and full debug info doubles the compile time of test code.
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")

# Test programs are compiled without optimisation: their speed does not
# matter and GoogleTest's assertions are costly to optimise.
set(ZUV_TEST_COMPILE_OPTIONS -O0)

# ZUV_SANITIZE: comma-separated list handed to -fsanitize (address,undefined ...).
set(ZUV_SANITIZE "" CACHE STRING "Sanitizers to build with (e.g. address,undefined)")
if(ZUV_SANITIZE)
  add_compile_options(-O1 -fsanitize=${ZUV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZUV_SANITIZE})
  if(ZUV_SANITIZE MATCHES "address")
    # Programs at a fixed address: the sanitizers' data gives a position-
    # independent program hundreds of thousands of relocations, which every
    # start of every test program would apply again.
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
  endif()
endif()

# Programs and plug-ins find the suite's shared libraries beside them in the build tree.
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
