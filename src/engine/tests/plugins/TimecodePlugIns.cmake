# Stand-ins of the three timecode plug-ins the master clock opens by name,
# built from one source into the test plug-in folder (the real "LtcReader"
# bundle lives in the suite's own plug-in folder).
foreach(plugin LtcReader:4C7A1E00-0000-4000-8000-000000000a01
               AJAVideoOutput:4C7A1E00-0000-4000-8000-000000000a02
               ClockTimecodePlugIn:4C7A1E00-0000-4000-8000-000000000a03)
  string(REPLACE ":" ";" parts ${plugin})
  list(GET parts 0 name)
  list(GET parts 1 uuid)
  zuv_add_plugin_bundle(TestTimecode${name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestTimecodePlugIn.cpp
    OUTPUT_DIR ${CMAKE_BINARY_DIR}/test-plugins FACTORY_UUID ${uuid}
    DEFINITIONS TEST_TIMECODE_PLUGIN_${name} LIBS ZUVCoreServices)
  add_dependencies(ZUVEngineTests TestTimecode${name})
endforeach()
# The suite's own computer-clock plug-in, loaded from the built bundles.
add_dependencies(ZUVEngineTests ClockTimecodePlugIn)
# The MIDI output plug-in the engine opens by name.
zuv_add_plugin_bundle(TestMIDI SOURCES ${CMAKE_CURRENT_LIST_DIR}/TestMIDIPlugIn.cpp
  OUTPUT_DIR ${CMAKE_BINARY_DIR}/test-plugins FACTORY_UUID 4C7A1E00-0000-4000-8000-000000000a04 LIBS ZUVCoreServices)
add_dependencies(ZUVEngineTests TestMIDI)
