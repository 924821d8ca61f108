/*
 * Turns XML elements into client and engine records. The client type picks the path: engines get
 * the derived record with domain and type on top, the other accepted types the plain one, and both
 * paths fill the common fields through one shared reader.
 */
#include "server/ZUVAutomatorLegacyClient.h"

#include "server/ZUVAutomatorValues.h"
#include "model/ZUVProjectNode.h"

namespace {

// An entry without a folder is kept with an empty one; one without a channel keeps none, which
// means every channel.
std::vector<ZUVAutomatorLegacyRepository> repositories(const zuv::XMLNode &element, std::string_view name) {
    std::vector<ZUVAutomatorLegacyRepository> found;
    for (const zuv::XMLNodePtr &child : element.elementsForName(name))
        found.push_back({child->textFromSingleChildElementWithName("folder", ""),
                         child->textFromSingleChildElementWithName("channel")});
    return found;
}

} // namespace

ZUVAutomatorLegacyClient::Ptr ZUVAutomatorLegacyClient::fromXML(const zuv::XMLNode &element) {
    const int64_t type = zuvautomator::integerSetting(element, "clientType", 0);
    if (type == 0) return engineFromXML(element);
    // Compared before the narrowing cast: 4294967297 gives null here, while as an int32_t it would
    // pass for 1.
    if (type != 1 && type != 2) return nullptr;
    auto record = std::make_shared<ZUVAutomatorLegacyClient>();
    record->clientType = int32_t(type);
    record->readXML(element);
    return record;
}

ZUVAutomatorLegacyClient::Ptr ZUVAutomatorLegacyClient::engineFromXML(const zuv::XMLNode &element) {
    auto engine = std::make_shared<ZUVAutomatorLegacyEngine>();
    engine->readXML(element);
    engine->domain = element.textFromSingleChildElementWithName("domain");
    engine->type = element.textFromSingleChildElementWithName("type");
    return engine;
}

// Domain "local.", no type and name "A" give "local.(null)A".
std::string ZUVAutomatorLegacyEngine::legacyKey() const {
    const std::string absent = "(null)";
    return domain.value_or(absent) + type.value_or(absent) + name.value_or(absent);
}

void ZUVAutomatorLegacyClient::readXML(const zuv::XMLNode &element) {
    // A record without a uid gets a new one on each read, so reading the same element twice gives
    // two identities.
    uid = element.textFromSingleChildElementWithName("uid").value_or(ZUVProjectNode::generateUUID());
    name = element.textFromSingleChildElementWithName("name");
    hostName = element.textFromSingleChildElementWithName("hostName");
    port = uint32_t(zuvautomator::integerSetting(element, "port", 0));
    sendHeartbeats = zuvautomator::boolSetting(element, "sendHeartbeats", true);
    videoRepositories = repositories(element, "videoRepository");
    graphicRepositories = repositories(element, "graphicRepository");
    playlistRepositories = repositories(element, "playlistRepository");
}
