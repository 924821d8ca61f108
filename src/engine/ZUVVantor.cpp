#include "ZUVVantor.h"

#include "ZUVCSLog.h"
#include "ZUVPortNames.h"

bool ZUVVantor::checkEngineConflict() { return zuv::portnames::isPortNameRegistered(kEngineConflictPortName); }

ZUVVantor::ZUVVantor(ZUVVantorDelegate *delegate)
    : delegate_(delegate), preferences_(std::make_unique<ZUVVantorPreferences>()) {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    broadcastTimecode_ = int32_t(defaults.integer("broadcastMIDITimecode"));
    diagnosticsLogRate_ = defaults.real("diagnosticsLogRate");
    enablePluginDiagnostics_ = defaults.boolean("enablePluginDiagnostics");
    frameProxySend_ = 1;

    if (ZUV_FAILED(zuvCSSMC_init(&smcConnection_))) {
        ZUVCSLog("Could not start SMC, this will reduce the diagnostic logging");
    } else {
        smcOpen_ = true;
        zuvCSSMC_getNumberOfFans(&smcConnection_, &smcFanCount_);
    }
}

ZUVVantor::~ZUVVantor() { cleanUp(); }

void ZUVVantor::cleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    ZUVCSLog("Initiating shutdown");
    mode_ = kModeShuttingDown;
    netService_.reset();
    mode_ = kModeFinished;
    zuv::portnames::unregisterPortName(kEngineConflictPortName);
    if (smcOpen_) zuvCSSMC_free(&smcConnection_);
    smcOpen_ = false;
}

bool ZUVVantor::startNetworkService(std::string *error) {
    if (error) *error = "no control-protocol server";
    return false;
}
