// The built script plug-in in the process's own plug-in engine.
#pragma once

namespace servertest {

// Loads it once per process; the engine is freed when the tests end. False
// when the bundle could not be installed or loaded.
bool loadScriptPlugIn();

} // namespace servertest
