/*
 * Collects device events and turns them into the text of a preset file. A caller takes the record
 * from a contextClass(), calls its make function for an empty context, feeds events through
 * addEvent and finally asks event() for the text. The script context gathers lines, the workflow
 * context fills ports of a node loaded from a template, and the recorder context writes attributes
 * on a play node. The last two keep their state in node_ and share the XML writer nodeText.
 */
#include "preview/deviceevents/ZUVEventDeviceContext.h"

#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"

namespace {

// Instantiated once per context type so that its address fits the plain function pointer in
// ZUVEventDeviceContextClass; the result converts to a pointer to the base, whose virtual
// destructor makes deletion through it correct.
template <class Context> std::unique_ptr<ZUVEventDeviceContext> makeContext() { return std::make_unique<Context>(); }

// The separator goes before each part but the first, so an empty list gives "" and a single part
// comes back unchanged.
std::string joined(const std::vector<std::string> &parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// The numbers 3 and 12 give "3,12".
std::string joined(const std::vector<uint32_t> &numbers) {
    std::vector<std::string> parts;
    parts.reserve(numbers.size());
    for (const uint32_t n : numbers) parts.push_back(std::to_string(n));
    return joined(parts, ",");
}

// The value of the node's attribute, which the template declares; a template
// without the port gets a plain one.
void setPortString(ZUVProjectNode &node, const char *key, std::string value) {
    if (ZUVProjectAttribute::Ptr attribute = node.attributeForKey(key)) {
        attribute->setStringValue(std::move(value));
        return;
    }
    // Reached when the node has no attribute under this key; the flags are 0, so the new attribute
    // is not read-only.
    node.setAttribute(ZUVProjectAttribute::stringAttribute(std::move(value), 0), key);
}

void setPortInteger(ZUVProjectNode &node, const char *key, int32_t value) {
    if (ZUVProjectAttribute::Ptr attribute = node.attributeForKey(key)) {
        attribute->setIntegerValue(value);
        return;
    }
    node.setAttribute(ZUVProjectAttribute::integerAttribute(value, 0), key);
}

std::string nodeText(const ZUVProjectNode &node) { return node.encodeToXML()->XMLString(); }

} // namespace

ZUVEventDeviceContext::~ZUVEventDeviceContext() = default;

// ---- scripts ------------------------------------------------------------------------------------------

const ZUVEventDeviceContextClass &ZUVEventDeviceJavaScriptContext::contextClass() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and has the same address each time.
    static const ZUVEventDeviceContextClass kind{"ZUVEventDeviceJavaScriptContext",
                                                 &makeContext<ZUVEventDeviceJavaScriptContext>};
    return kind;
}

// The script text is taken now, so the event itself need not outlive this call.
void ZUVEventDeviceJavaScriptContext::addEvent(const ZUVEventDevice &event) { events_.push_back(event.eventScript()); }

// Without events this is an empty string, not nullopt; the lines "a" and "b" give "a", CR LF, "b".
std::optional<std::string> ZUVEventDeviceJavaScriptContext::event() { return joined(events_, "\r\n"); }

// ---- routers switched through a workflow ---------------------------------------------------------------

const ZUVEventDeviceContextClass &ZUVEventDeviceAspenContext::contextClass() {
    static const ZUVEventDeviceContextClass kind{"ZUVEventDeviceAspenContext", &makeContext<ZUVEventDeviceAspenContext>};
    return kind;
}

ZUVEventDeviceAspenContext::ZUVEventDeviceAspenContext() {
    const std::string path = zuv::Bundle::main()->pathForResource("Aspen", "xml");
    // A missing resource skips the read; it, an unreadable file and malformed XML all end in a
    // null root and the same log line.
    const std::optional<std::string> bytes = path.empty() ? std::nullopt : zuv::readFileBytes(path);
    const zuv::XMLNodePtr root = bytes ? zuv::parseXML(*bytes) : nullptr;
    if (!root) {
        ZUVCSLog("Error, could not load Aspen template XML!");
        return;
    }
    // A null node leaves the context usable: addEvent still collects numbers, and event() returns
    // nullopt.
    node_ = ZUVProjectNode::nodeFromXML(*root);
    if (!node_) ZUVCSLog("Error, could not parse Aspen template XML!");
}

void ZUVEventDeviceAspenContext::addEvent(const ZUVEventDevice &event) {
    const auto *router = dynamic_cast<const ZUVVideoRouterEvent *>(&event);
    if (!router) return;
    // Input and output are pushed together, so the same index in both lists belongs to one event.
    inputs_.push_back(router->input());
    outputs_.push_back(router->output());
    // The router's address and port come from the first event.
    if (inputs_.size() == 1 && node_ && router->setting()) {
        // The test runs after the push, so a size of 1 means the first router event; without a
        // setting on it the ports keep the template's values.
        setPortString(*node_, "ocp0", router->setting()->ethernetIPAddress());
        setPortInteger(*node_, "ocp1", int32_t(router->setting()->ethernetIPPort()));
    }
}

std::optional<std::string> ZUVEventDeviceAspenContext::event() {
    if (!node_) return std::nullopt;
    // Both lists are written whole on each call, so event() can be called again after more events.
    // Input 3 to output 5 and input 4 to output 6 give "3,4" here and "5,6" in the next port.
    setPortString(*node_, "ocp4", joined(inputs_));
    setPortString(*node_, "ocp5", joined(outputs_));
    return nodeText(*node_);
}

// ---- the ingest recorder --------------------------------------------------------------------------------

const ZUVEventDeviceContextClass &ZUVEventDeviceEmvarContext::contextClass() {
    static const ZUVEventDeviceContextClass kind{"ZUVEventDeviceEmvarContext", &makeContext<ZUVEventDeviceEmvarContext>};
    return kind;
}

// No template is loaded here; addEvent and event() dereference node_ untested, so playNode() has
// to return a node.
ZUVEventDeviceEmvarContext::ZUVEventDeviceEmvarContext() : node_(ZUVProjectPlay::playNode()) {}

// Recorder events all write to the same keys of one play, so they do not build up lists as router
// events do.
void ZUVEventDeviceEmvarContext::addEvent(const ZUVEventDevice &event) {
    const auto *recorder = dynamic_cast<const ZUVEmvarEvent *>(&event);
    if (!recorder) return;
    constexpr uint32_t kReadOnly = 1, kIngestSetting = 0x100;
    // The setting and the convention may both be null; the attributes are then still written, with
    // "" or 0 as their value.
    const ZUVEventDeviceSetting::Ptr &setting = recorder->setting();
    const ZUVNamingConvention::Ptr &convention = recorder->namingConvention();
    ZUVProjectPlay &play = *node_;
    play.setAttribute(ZUVProjectAttribute::stringAttribute(setting ? setting->ethernetIPAddress() : "", kReadOnly),
                      zuvNodeEmvarIP);
    play.setAttribute(ZUVProjectAttribute::integerAttribute(setting ? int32_t(setting->ethernetIPPort()) : 0, kReadOnly),
                      zuvNodeEmvarPort);
    play.setAttribute(ZUVProjectAttribute::stringAttribute(convention ? convention->name() : "", kReadOnly),
                      zuvNodeEmvarNamingConvention);
    play.setAttribute(ZUVProjectAttribute::stringAttribute(recorder->destinationPreset(), kReadOnly),
                      zuvNodeEmvarDestinationPreset);
    play.setAttribute(ZUVProjectAttribute::stringAttribute(recorder->capturePreset(), kReadOnly),
                      zuvNodeEmvarCapturePreset);
    play.setAttribute(
        ZUVProjectAttribute::indexAttribute(uint32_t(recorder->eventType()), 2, std::nullopt, kReadOnly),
        zuvNodeEmvarType);
    // A timed recording's length is the operator's to change; a start or stop lasts one frame.
    if (recorder->eventType() == ZUVEmvarEvent::kTimedRecording)
        play.setAttribute(ZUVProjectAttribute::timecodeAttribute(ZUVProjectTimecode::timecodeWithSeconds(30), 0),
                          zuvNodeDurationKey);
    else
        play.setAttribute(ZUVProjectAttribute::timecodeAttribute(ZUVProjectTimecode::timecodeWithFrames(1), kReadOnly),
                          zuvNodeDurationKey);
    // Done before the return below, so a play without a naming convention is marked as an ingest
    // event too.
    play.setResource("", ZUVProjectResourceIngestEvent);
    if (!convention) return;
    for (const ZUVNamingConventionEntry::Ptr &entry : convention->entries()) {
        // The null test must come first, because the other two dereference the entry.
        if (!entry || ZUVNamingConvention::isMetaEntry(*entry) || !entry->visible()) continue;
        // The flag 0x100 does not contain the read-only bit 1, unlike the recorder fields above.
        ZUVProjectAttribute::Ptr attribute = ZUVProjectAttribute::stringAttribute(entry->currentValue(), kIngestSetting);
        attribute->setName(entry->labelName());
        // The object name is the key and the label is only the attribute's name, so entries need
        // distinct object names to stay apart.
        play.setAttribute(attribute, entry->objectName());
    }
}

std::optional<std::string> ZUVEventDeviceEmvarContext::event() { return nodeText(*node_); }

// ---- the events folder ----------------------------------------------------------------------------------

std::string ZUVDeviceEventsFolder() {
    const std::string executable = zuv::executablePath();
    const size_t slash = executable.rfind('/');
    // For "/Tools/Player" the last slash is at 6 and the rest from 7 is "Player"; a path without a
    // slash is used whole.
    const std::string program = slash == std::string::npos ? executable : executable.substr(slash + 1);
    return zuv::folders::mapLibraryPath("~/Library/Application Support/Quorvane/" + program + "/Events");
}
