// Small builders shared by the model's tests.
#pragma once

#include "platform/workflow/ZUVNKDURNIXDaemonClient.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"

namespace modeltest {

using TC = ZUVProjectTimecode;
using A = ZUVProjectAttribute;

// Frames in the text are read under the current frame rate, so a test sets the rate before
// building anything with these helpers.
inline TC::Ptr at(const char *text) { return TC::timecodeWithString(text); }
inline TC::Ptr seconds(uint32_t s) { return TC::timecodeWithFrames(s * TC::framesPerSecond()); }

// A clip of the type, with in point 0, out point and natural length fitting the duration.
inline ZUVProjectPlay::Ptr clip(const std::string &name, uint32_t lengthSeconds,
                                ZUVProjectResourceType type = ZUVProjectResourceMovie) {
    auto play = ZUVProjectPlay::create();
    play->setName(name);
    play->setResource(name + ".mov", type);
    // The length must be at least one second: with 0 the out point below, frames - 1, would wrap
    // around to the largest 32-bit number.
    const uint32_t frames = lengthSeconds * TC::framesPerSecond();
    play->duration()->takeValues(TC::withFrames(frames));
    play->setAttribute(A::timecodeAttribute(TC::create(), 0), zuvNodeInPointKey);
    // The out point names the last frame that is played, not the one after it. A clip of 10
    // seconds at 25 frames per second has 250 frames, so in is 0, out is 249 and the natural
    // duration is 250.
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(frames - 1), 0), zuvNodeOutPointKey);
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(frames), 0), zuvNodeNaturalDurationKey);
    return play;
}

// The tracks are also children of the list; the separate pointers spare a test from searching for
// them.
struct Playlist {
    ZUVProjectContainer::Ptr list;
    ZUVProjectVideoTrack::Ptr video;
    ZUVProjectGraphicTrack::Ptr graphic, events;
};

// A playlist at the start with the duration, tracks v0, g0 and e0, auto duration as given.
inline Playlist playlist(const char *start, uint32_t lengthSeconds, bool autoDuration) {
    Playlist p;
    p.list = ZUVProjectContainer::create();
    p.list->startTime()->takeValues(*at(start));
    p.list->duration()->takeValues(*seconds(lengthSeconds));
    // A fixed duration is marked read-only, while an automatic one carries no flags.
    p.list->setAttribute(A::boolAttribute(autoDuration, autoDuration ? 0u : uint32_t(ZUVProjectAttributeFlagReadOnly)),
                         zuvNodeContainerAutoDurationKey);
    p.list->setAttribute(A::integerAttribute(1, 0), zuvNodeContainerLoopKey);
    p.video = ZUVProjectVideoTrack::create("v0");
    p.graphic = ZUVProjectGraphicTrack::create("g0");
    p.events = ZUVProjectGraphicTrack::create("e0");
    p.list->insertChildNode(p.video);
    p.list->insertChildNode(p.graphic);
    p.list->insertChildNode(p.events);
    return p;
}

// A graphic placed at the time.
inline ZUVProjectPlay::Ptr graphicAt(const ZUVProjectNode::Ptr &track, const char *name, const char *start,
                                     uint32_t lengthSeconds) {
    auto g = clip(name, lengthSeconds, ZUVProjectResourceComposition);
    // The start is set before the insertion, so the track receives the graphic already at its
    // final place.
    g->startTime()->takeValues(*at(start));
    track->insertChildNode(g);
    return g;
}

// Joins the child names with spaces in node order, so one string comparison checks both content
// and order. A child without a name shows as a question mark, and a parent without children gives
// an empty string.
inline std::string names(const ZUVProjectNode::Ptr &parent) {
    std::string text;
    for (auto c = parent->firstChildNode(); c; c = c->nextNode()) text += (text.empty() ? "" : " ") + c->name().value_or("?");
    return text;
}

// A scripted daemon client: records what reaches which port and which projects it loaded.
struct FakePort : ZUVNKWorkflowPort {
    // Type, value type, name and current value are whatever the test supplies; each getter
    // converts the one stored value to the type asked for.
    int type, value;
    std::string portName;
    zuv::Value current;
    FakePort(int t, int v, std::string name = {}, zuv::Value now = {})
        : type(t), value(v), portName(std::move(name)), current(std::move(now)) {}
    int portType() const override { return type; }
    int valueType() const override { return value; }
    std::string name() const override { return portName; }
    bool boolValue() const override { return current.toBool(); }
    int32_t intValue() const override { return int32_t(current.toInteger()); }
    double doubleValue() const override { return current.toReal(); }
    std::string stringValue() const override { return current.toString(); }
};
struct FakeWorkflow : ZUVNKWorkflow {
    std::vector<std::shared_ptr<ZUVNKWorkflowPort>> ports;
    std::shared_ptr<ZUVNKWorkflowPort> portWithIndex(int i) override {
        // The sign is checked before the cast, as a negative index would turn into a huge unsigned
        // one. Indexes out of range give null.
        return i >= 0 && size_t(i) < ports.size() ? ports[size_t(i)] : nullptr;
    }
};
struct FakeClient : ZUVNKDURNIXDaemonClient {
    std::shared_ptr<FakeWorkflow> workflow = std::make_shared<FakeWorkflow>();
    // Ports are kept as plain pointers, for comparing identity in the order of sending. They do
    // not keep a port alive, so the test must hold on to its ports, for example through the
    // workflow.
    std::vector<std::pair<ZUVNKWorkflowPort *, zuv::Value>> sent;
    std::vector<std::string> loaded;
    bool loads = true; // false: the project cannot be loaded, so there is no workflow
    int quits = 0;
    // The path is recorded even when loads is false, and the callback is never called, so code
    // under test cannot count on it here.
    void loadProject(const std::string &path, std::function<void()>) override { loaded.push_back(path); }
    // There is a single workflow, at index 0.
    std::shared_ptr<ZUVNKWorkflow> workflowWithIndex(int i) override { return i == 0 && loads ? workflow : nullptr; }
    void setWorkflow(const std::shared_ptr<ZUVNKWorkflow> &, const std::shared_ptr<ZUVNKWorkflowPort> &port,
                     const zuv::Value &value) override {
        // The value is only recorded; the port's own current value stays as the test set it.
        sent.emplace_back(port.get(), value);
    }
    void quit() override { ++quits; }
};

} // namespace modeltest
