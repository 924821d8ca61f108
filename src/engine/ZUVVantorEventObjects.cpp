// Workflow and ingest recording items in the engine's resource dictionary:
// made when the schedule's resources are loaded, and a workflow's attribute
// changed while no track plays its node.
#include "engine/ZUVVantor.h"

#include "core/cs/ZUVCSLog.h"
#include "engine/ZUVEmvarRecorder.h"
#include "engine/ZUVOmdalWorkflow.h"

void ZUVVantor::loadEventObjectForNode(const std::string &uid, const std::string &file, const zuv::XMLNode &node,
                                       int32_t type) {
    Resource resource;
    if (type == 11) {
        ZUVCSLog("Loading WORKFLOW file %s with ID %s", file.c_str(), uid.c_str());
        resource.event = ZUVOmdalWorkflow::initWithFile(file, ZUVVantorTrack::allAttributesForElement(&node));
    } else {
        resource.event = ZUVEmvarRecorder::initWithAttributes(ZUVVantorTrack::allAttributesForElement(&node));
    }
    setResourceForUID(uid, resource);
}

void ZUVVantor::updateWorkflowAttribute(const std::string &uid, const std::string &key, const zuv::XMLNode &node) {
    const std::optional<Resource> resource = resourceForUID(uid);
    const auto workflow = resource ? std::dynamic_pointer_cast<ZUVOmdalWorkflow>(resource->event) : nullptr;
    if (!workflow) return;
    workflow->setAttributeForKey(key, ZUVVantorTrack::attributeForKeyForElement(key, &node));
    workflow->updateInputPorts();
}
