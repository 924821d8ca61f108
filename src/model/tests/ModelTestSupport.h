// Small builders shared by the model's tests.
#pragma once

#include "ZUVProjectContainer.h"
#include "ZUVProjectPlay.h"
#include "ZUVProjectTrack.h"

namespace modeltest {

using TC = ZUVProjectTimecode;
using A = ZUVProjectAttribute;

inline TC::Ptr at(const char *text) { return TC::timecodeWithString(text); }
inline TC::Ptr seconds(uint32_t s) { return TC::timecodeWithFrames(s * TC::framesPerSecond()); }

// A clip of the type, with in point 0, out point and natural length fitting the duration.
inline ZUVProjectPlay::Ptr clip(const std::string &name, uint32_t lengthSeconds,
                                ZUVProjectResourceType type = ZUVProjectResourceMovie) {
    auto play = ZUVProjectPlay::create();
    play->setName(name);
    play->setResource(name + ".mov", type);
    const uint32_t frames = lengthSeconds * TC::framesPerSecond();
    play->duration()->takeValues(TC::withFrames(frames));
    play->setAttribute(A::timecodeAttribute(TC::create(), 0), zuvNodeInPointKey);
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(frames - 1), 0), zuvNodeOutPointKey);
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(frames), 0), zuvNodeNaturalDurationKey);
    return play;
}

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
    g->startTime()->takeValues(*at(start));
    track->insertChildNode(g);
    return g;
}

inline std::string names(const ZUVProjectNode::Ptr &parent) {
    std::string text;
    for (auto c = parent->firstChildNode(); c; c = c->nextNode()) text += (text.empty() ? "" : " ") + c->name().value_or("?");
    return text;
}

} // namespace modeltest
