# Helpers that every subsystem folder uses to declare its targets.

set(ZUV_GTEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZUVGTestSuites.cmake)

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
  # LIBS are linked PRIVATE; those after a PUBLIC keyword are part of the
  # library's interface (its headers include theirs).
  target_link_libraries(${name} PRIVATE ${A_LIBS})
endfunction()

# zuv_add_fuzzer(<name> LIBS <lib>... [SOURCES <file>...])
# A libFuzzer target from <name>.cpp (and SOURCES) for the clang fuzz build
# (ZUV_FUZZ, see scripts/fuzz), built with ZUVFuzzTargets.
function(zuv_add_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(ZUVFuzzTargets ${name})
endfunction()

set(ZUV_TEST_PATHS_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/include)

# zuv_add_test(<name> DIRS <dir>... [SOURCES <file>...] LIBS <lib>...
#              [PATHS <NAME> <path> ...] [SERIAL] [THREADED] [OWN_PROCESS_SUITES <suite>...])
# One GoogleTest program from every .cpp in the given folders, registered with
# CTest as one test that runs its suites in one process (a serial program: a
# process per suite). OWN_PROCESS_SUITES: these suites each run in a process of
# their own (they set what a process takes once, such as the main bundle, or
# start it again while another suite's threads may still be ending).
# SERIAL: its tests run alone, labelled "serial" (they keep real time: they play
# and check every frame's picture, or answer a device within its wait, which a
# machine busy with other sanitized tests cannot keep up with).
# Every test runs with its own temporary user and system roots (see ZUVFolders).
# ZUV_TEST_SOURCE_DIR (the folder of the CMakeLists.txt) and the PATHS (which
# may use generator expressions such as $<TARGET_FILE:...>) are C strings
# defined in a generated source, never on the compile line: an absolute path
# there would keep clones from sharing ccache. The paths many programs use are
# declared in ZUVTestPaths.h; a path only one program uses is declared in a
# header of its own tests, so that adding one does not change the precompiled
# header of every test program.
function(zuv_add_test name)
  cmake_parse_arguments(A "NO_MAIN;SERIAL;THREADED" "" "DIRS;SOURCES;LIBS;PATHS;OWN_PROCESS_SUITES" ${ARGN})
  # THREADED: the program tests threaded code and also runs under ThreadSanitizer
  # (the build's zuv-threaded-tests.txt lists such programs for CI).
  if(A_THREADED)
    set_property(GLOBAL APPEND PROPERTY ZUV_THREADED_TESTS ${name})
  endif()
  set(srcs ${A_SOURCES})
  foreach(dir ${A_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  set(paths_source ${CMAKE_CURRENT_BINARY_DIR}/${name}Paths.cpp)
  set(paths "#include <ZUVTestPaths.h>\nconst char ZUV_TEST_SOURCE_DIR[] = \"${CMAKE_CURRENT_SOURCE_DIR}\";\n")
  set(path_args ${A_PATHS})
  while(path_args)
    list(POP_FRONT path_args path_name path_value)
    string(APPEND paths "extern \"C\" const char ${path_name}[];\nconst char ${path_name}[] = \"${path_value}\";\n")
  endwhile()
  file(GENERATE OUTPUT ${paths_source} CONTENT "${paths}")
  list(APPEND srcs ${paths_source})
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${ZUV_TEST_PATHS_INCLUDE})
  if(A_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  target_compile_options(${name} PRIVATE ${ZUV_TEST_COMPILE_OPTIONS})
  # No precompiled header: each would be a file of some 90 MB per test program
  # that a build with a warm compiler cache still copies out of the cache and
  # hashes again for every test file, which costs more than it saves there.
  target_compile_options(${name} PRIVATE -include ZUVTestPaths.h)
  # The program's CTest tests (see ZUVGTestSuites.cmake), listed
  # once the program is built; until then a "<name>_NOT_BUILT" test stands in.
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  string(REPLACE ";" "," own_process "${A_OWN_PROCESS_SUITES}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D TEST_PROGRAM=${name}
            -D CTEST_FILE=${ctest_file} -D WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}
            -D BINARY_DIR=${CMAKE_BINARY_DIR} -D SERIAL=${A_SERIAL} -D OWN_PROCESS_SUITES=${own_process}
            -P ${ZUV_GTEST_SUITES_SCRIPT}
    BYPRODUCTS ${ctest_file} VERBATIM)
  # A changed listing script relinks the programs, so their suites are listed again.
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${ZUV_GTEST_SUITES_SCRIPT})
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# zuv_add_plugin_bundle(<Name> SOURCES <file>... FACTORY_UUID <uuid>
#                       [IDENTIFIER <id>] [FACTORY_FUNCTION <symbol>] [SIGNATURE <sig>]
#                       [INFO_PLIST <template>] [RESOURCES <file>...] [DEFINITIONS <def>...]
#                       [LIBS <lib>...] [OUTPUT_DIR <dir>])
# Builds <Name>.bundle/Contents/{Info.plist, Linux/<Name>.so, Resources/} for the
# plug-in engine. Without INFO_PLIST the Info.plist is made from
# cmake/ZUVPlugInInfo.plist.in: signature "ZUVP", executable <Name>, identifier
# (default com.quorvane.plugin.<Name>) and the one factory, registered for the
# plug-in type, whose function defaults to ZUVPlugIn_factoryFunction.
# RESOURCES are copied at configure time; those generated at build time (the
# GENERATED property) are copied whenever they change.
# Bundles are made group- and world-read-only: the engine refuses code that
# others could change.
# A bundle with a FACTORY_UUID is linked whole with the plug-in side of the
# contract (ZUVPlugInSide: factory, interface object, standard selectors) and
# gets ZUVPlugIn_factoryUUIDString generated from its UUID; NO_PLUGIN_SIDE
# leaves both out for a bundle that brings its own.
set(ZUV_PLUGIN_INFO_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/ZUVPlugInInfo.plist.in)
function(zuv_add_plugin_bundle name)
  cmake_parse_arguments(A "NO_PLUGIN_SIDE" "INFO_PLIST;OUTPUT_DIR;IDENTIFIER;FACTORY_UUID;FACTORY_FUNCTION;SIGNATURE"
                        "SOURCES;RESOURCES;LIBS;DEFINITIONS" ${ARGN})
  if(NOT A_OUTPUT_DIR)
    set(A_OUTPUT_DIR ${CMAKE_BINARY_DIR}/PlugIns)
  endif()
  if(NOT A_INFO_PLIST AND NOT A_FACTORY_UUID)
    message(FATAL_ERROR "zuv_add_plugin_bundle(${name}): FACTORY_UUID or INFO_PLIST is required")
  endif()
  set(ZUV_BUNDLE_NAME ${name})
  set(ZUV_BUNDLE_EXECUTABLE ${name})
  set(ZUV_BUNDLE_IDENTIFIER com.quorvane.plugin.${name})
  if(A_IDENTIFIER)
    set(ZUV_BUNDLE_IDENTIFIER ${A_IDENTIFIER})
  endif()
  set(ZUV_BUNDLE_SIGNATURE ZUVP)
  if(A_SIGNATURE)
    set(ZUV_BUNDLE_SIGNATURE ${A_SIGNATURE})
  endif()
  set(ZUV_FACTORY_UUID ${A_FACTORY_UUID})
  set(ZUV_FACTORY_FUNCTION ZUVPlugIn_factoryFunction)
  if(A_FACTORY_FUNCTION)
    set(ZUV_FACTORY_FUNCTION ${A_FACTORY_FUNCTION})
  endif()
  set(template ${ZUV_PLUGIN_INFO_TEMPLATE})
  if(A_INFO_PLIST)
    set(template ${A_INFO_PLIST})
  endif()

  set(contents ${A_OUTPUT_DIR}/${name}.bundle/Contents)
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${contents}/Linux)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_compile_definitions(${name} PRIVATE ${A_DEFINITIONS})
  if(A_FACTORY_UUID AND NOT A_NO_PLUGIN_SIDE)
    set(uuid_source ${CMAKE_CURRENT_BINARY_DIR}/${name}FactoryUUID.c)
    file(CONFIGURE OUTPUT ${uuid_source}
      CONTENT "/* generated by zuv_add_plugin_bundle */\nconst char ZUVPlugIn_factoryUUIDString[] = \"${A_FACTORY_UUID}\";\n")
    target_sources(${name} PRIVATE ${uuid_source})
    target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,ZUVPlugInSide>")
  endif()
  configure_file(${template} ${contents}/Info.plist @ONLY)
  foreach(res ${A_RESOURCES})
    get_filename_component(res_name ${res} NAME)
    get_source_file_property(res_generated ${res} GENERATED)
    if(res_generated)
      # Made at build time: copied when it changes, before the bundle links.
      add_custom_command(OUTPUT ${contents}/Resources/${res_name}
        COMMAND ${CMAKE_COMMAND} -E copy ${res} ${contents}/Resources/${res_name}
        DEPENDS ${res}
        VERBATIM)
      target_sources(${name} PRIVATE ${contents}/Resources/${res_name})
    else()
      configure_file(${res} ${contents}/Resources/${res_name} COPYONLY)
    endif()
  endforeach()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND chmod -R go-w ${A_OUTPUT_DIR}/${name}.bundle
    VERBATIM)
endfunction()

# zuv_add_library_bundle(<library> [RESOURCES <file>...])
# A shared library's resources: <library>.bundle/Contents/{Info.plist,
# Resources/} beside the library, where zuv::gui::libraryBundle finds them.
function(zuv_add_library_bundle name)
  cmake_parse_arguments(A "" "" "RESOURCES" ${ARGN})
  # Beside the library: in the libraries' output folder when there is one.
  set(folder ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(contents ${folder}/${name}.bundle/Contents)
  set(info ${CMAKE_CURRENT_BINARY_DIR}/${name}.bundle.Info.plist)
  file(CONFIGURE OUTPUT ${info} CONTENT "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
  <key>CFBundleIdentifier</key><string>com.quorvane.${name}</string>
  <key>CFBundleName</key><string>${name}</string>
</dict>
</plist>
")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.bundle.stamp)
  set(copies)
  foreach(resource ${A_RESOURCES})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${resource} ${contents}/Resources/)
  endforeach()
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${contents}/Resources
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${info} ${contents}/Info.plist
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${info} ${A_RESOURCES} VERBATIM)
  add_custom_target(${name}Bundle DEPENDS ${stamp})
  add_dependencies(${name} ${name}Bundle)
endfunction()

# zuv_pkg_check_modules(<prefix> <module>...)
# pkg_check_modules(<prefix> REQUIRED IMPORTED_TARGET <module>...) with the
# imported target PkgConfig::<prefix> set up the same way on every configure.
# Some pkg-config files (SpiderMonkey's, CZMQ's) name header folders with
# "-isystem <folder>", which CMake's pkg-config module makes an include folder
# when it runs pkg-config but leaves among the compile options when a later
# configure reads the results from its cache: the command lines then differ
# and every file that uses the module is compiled again after the second
# configure. Here the target's folders and options come from the cached flags.
function(zuv_pkg_check_modules prefix)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${ARGN})
  set(flags ${${prefix}_CFLAGS})
  set(folders)
  set(options)
  while(flags)
    list(POP_FRONT flags flag)
    if(flag STREQUAL "-isystem" OR flag STREQUAL "-I")
      list(POP_FRONT flags folder)
      list(APPEND folders ${folder})
    elseif(flag MATCHES "^-(isystem|I)(.+)$")
      list(APPEND folders ${CMAKE_MATCH_2})
    else()
      list(APPEND options ${flag})
    endif()
  endwhile()
  set_target_properties(PkgConfig::${prefix} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${folders}" INTERFACE_COMPILE_OPTIONS "${options}")
endfunction()

# zuv_find_spidermonkey(<prefix>)
# The imported target PkgConfig::<prefix> for SpiderMonkey 102. GCC takes its
# stack rooting (a list of the roots on the stack) for dangling pointers.
function(zuv_find_spidermonkey prefix)
  zuv_pkg_check_modules(${prefix} mozjs-102)
  set_property(TARGET PkgConfig::${prefix} APPEND PROPERTY INTERFACE_COMPILE_OPTIONS
    $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
endfunction()
