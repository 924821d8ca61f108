// Device-event preset contexts: a context collects the events of one preset
// and gives the text of the preset file. Script presets (routers and GPI
// outputs) hold one script line per event; routers switched through a
// workflow fill the workflow template's input ports; the ingest recorder's
// preset is a recording event play. Every event names the context class that
// can hold it; the events of one preset share it.
#pragma once

#include "preview/deviceevents/ZUVEventDevice.h"
#include "model/ZUVProjectPlay.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVEventDeviceContext {
  public:
    virtual ~ZUVEventDeviceContext();
    // Adds one event; the workflow and recorder contexts ignore other kinds.
    virtual void addEvent(const ZUVEventDevice &event) = 0;
    // The text of the preset file; none when the context cannot give one.
    virtual std::optional<std::string> event() = 0;
    // The preset file's extension, without the dot.
    virtual std::string fileExtension() const = 0;
};

// A context class: its name (for logs) and the factory that makes a new, empty context.
struct ZUVEventDeviceContextClass {
    const char *name;
    std::unique_ptr<ZUVEventDeviceContext> (*make)();
};

class ZUV_EXPORT ZUVEventDeviceJavaScriptContext : public ZUVEventDeviceContext {
  public:
    static const ZUVEventDeviceContextClass &contextClass();
    void addEvent(const ZUVEventDevice &event) override;
    // The lines joined by CR LF, none after the last.
    std::optional<std::string> event() override;
    std::string fileExtension() const override { return "js"; }

  private:
    std::vector<std::string> events_;
};

class ZUV_EXPORT ZUVEventDeviceAspenContext : public ZUVEventDeviceContext {
  public:
    static const ZUVEventDeviceContextClass &contextClass();
    // Reads the template "Aspen.xml" from the program's resources.
    ZUVEventDeviceAspenContext();
    void addEvent(const ZUVEventDevice &event) override;
    // The workflow node's XML with "ocp4" and "ocp5" holding the inputs and
    // outputs joined by ","; none without a template.
    std::optional<std::string> event() override;
    std::string fileExtension() const override { return "xml"; }

    const ZUVProjectNode::Ptr &node() const { return node_; }

  private:
    std::vector<uint32_t> inputs_;
    std::vector<uint32_t> outputs_;
    ZUVProjectNode::Ptr node_;
};

class ZUV_EXPORT ZUVEventDeviceEmvarContext : public ZUVEventDeviceContext {
  public:
    static const ZUVEventDeviceContextClass &contextClass();
    ZUVEventDeviceEmvarContext();
    void addEvent(const ZUVEventDevice &event) override;
    // The recording event play's node XML.
    std::optional<std::string> event() override;
    std::string fileExtension() const override { return "xml"; }

    const ZUVProjectPlay::Ptr &node() const { return node_; }

  private:
    ZUVProjectPlay::Ptr node_;
};

// The events folder of the running program, where the presets are saved:
// "~/Library/Application Support/Quorvane/<program>/Events" under the user root.
ZUV_EXPORT std::string ZUVDeviceEventsFolder();
