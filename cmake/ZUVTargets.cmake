# Helpers that every subsystem folder uses to declare its targets.

# zuv_add_library(<name> [SHARED|STATIC] DIRS <dir>... [SOURCES <file>...]
#                 [PUBLIC_INCLUDES <dir>...] [LIBS <lib>...])
# Sources are every .c/.cpp file in the given folders (not their tests/),
# plus the explicit SOURCES.
function(zuv_add_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "" "DIRS;SOURCES;PUBLIC_INCLUDES;LIBS" ${ARGN})
  set(srcs ${A_SOURCES})
  foreach(dir ${A_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  if(A_STATIC)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} SHARED ${srcs})
  endif()
  target_include_directories(${name} PUBLIC ${A_PUBLIC_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# zuv_add_test(<name> DIRS <dir>... [SOURCES <file>...] LIBS <lib>...)
# One GoogleTest program from every .cpp in the given folders, registered with CTest.
# Every test runs with its own temporary user and system roots (see ZUVFolders).
function(zuv_add_test name)
  cmake_parse_arguments(A "NO_MAIN" "" "DIRS;SOURCES;LIBS" ${ARGN})
  set(srcs ${A_SOURCES})
  foreach(dir ${A_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  add_executable(${name} ${srcs})
  if(A_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  target_compile_definitions(${name} PRIVATE ZUV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT
      "ZUV_TEST_BINARY_DIR=${CMAKE_BINARY_DIR};ZUV_USER_ROOT=${CMAKE_BINARY_DIR}/test-roots/user;ZUV_SYSTEM_ROOT=${CMAKE_BINARY_DIR}/test-roots/system")
endfunction()

# zuv_add_plugin_bundle(<Name> SOURCES <file>... [RESOURCES <file>...] [INFO_PLIST <file>]
#                       [LIBS <lib>...] [OUTPUT_DIR <dir>])
# Builds <Name>.bundle/Contents/{Info.plist,Linux/<Name>.so,Resources/} for the plug-in engine.
function(zuv_add_plugin_bundle name)
  cmake_parse_arguments(A "" "INFO_PLIST;OUTPUT_DIR" "SOURCES;RESOURCES;LIBS" ${ARGN})
  if(NOT A_OUTPUT_DIR)
    set(A_OUTPUT_DIR ${CMAKE_BINARY_DIR}/PlugIns)
  endif()
  set(contents ${A_OUTPUT_DIR}/${name}.bundle/Contents)
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${contents}/Linux)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(A_INFO_PLIST)
    configure_file(${A_INFO_PLIST} ${contents}/Info.plist @ONLY)
  endif()
  foreach(res ${A_RESOURCES})
    get_filename_component(res_name ${res} NAME)
    configure_file(${res} ${contents}/Resources/${res_name} COPYONLY)
  endforeach()
endfunction()
