#include "server/tests/support/ScriptPlugInLoader.h"

#include "core/tests/PlugInTestSupport.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "core/testsupport/ZUVHostLogCapture.h"

#include <gtest/gtest.h>

namespace {

bool engineSetUp = false;
class PlugInEngineEnvironment : public ::testing::Environment {
  public:
    void TearDown() override {
        if (engineSetUp) ZUVPlugInEngine_free(&g_plugin_engine);
    }
};
::testing::Environment *const plugInEngineEnvironment = ::testing::AddGlobalTestEnvironment(new PlugInEngineEnvironment);

} // namespace

namespace servertest {

bool loadScriptPlugIn() {
    static zuv::test::TempFolder plugIns;
    static const bool loaded = [] {
        // The process's engine is the log host's (made once, perhaps already):
        // the script plug-in joins it from a folder of its own.
        zuv::test::becomeLogHost();
        if (::testing::Test::HasFatalFailure()) return false;
        engineSetUp = true;
        zuv::test::installBundle(plugIns.path(), "JavaScriptPlugIn", "", zuv::test::builtPlugInsFolder());
        return ZUVPlugInEngine_enumPlugIns(&g_plugin_engine, plugIns.path().c_str()) == ZUVPLUGIN_NOERR &&
               ZUVPlugInEngine_loadAllPlugIns(&g_plugin_engine, 1) == ZUVPLUGIN_NOERR;
    }();
    return loaded;
}

} // namespace servertest
