// Composition files for component tests, written into a temporary folder:
// patches with their port values, connections and published ports.
#pragma once

#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVValue.h"

#include <string>

namespace componentfiles {

using zuv::Value;
using D = Value::Dictionary;
using A = Value::Array;

inline Value color(double red, double green, double blue, double alpha = 1) {
    return Value(D{{"red", Value(red)}, {"green", Value(green)}, {"blue", Value(blue)}, {"alpha", Value(alpha)}});
}

// The state passed in carries extra settings such as filterName or portClass; the port values and
// lists are added to it, and ivarInputPortStates replaces an entry of that name.
inline Value patch(const std::string &key, const std::string &className, D inputs = {}, D state = {}, A nodes = {},
                   D connections = {}, A published = {}, A publishedOutputs = {}) {
    D ports;
    // Callers give bare values; the file format wants each in its own dictionary, so inputWidth 64
    // becomes inputWidth: {value: 64}.
    for (auto &[port, value] : inputs) ports[port] = Value(D{{"value", value}});
    state["ivarInputPortStates"] = Value(std::move(ports));
    // Empty lists leave their keys out, so a plain patch has no nodes entry at all.
    if (!nodes.empty()) state["nodes"] = Value(std::move(nodes));
    if (!connections.empty()) state["connections"] = Value(std::move(connections));
    if (!published.empty()) state["publishedInputPorts"] = Value(std::move(published));
    if (!publishedOutputs.empty()) state["publishedOutputPorts"] = Value(std::move(publishedOutputs));
    return Value(D{{"key", Value(key)}, {"class", Value(className)}, {"state", Value(std::move(state))}});
}

// The result has no key of its own: the caller picks one when putting it into the connections
// dictionary.
inline Value connection(const std::string &from, const std::string &fromPort, const std::string &to,
                        const std::string &toPort) {
    return Value(D{{"sourceNode", Value(from)},
                   {"sourcePort", Value(fromPort)},
                   {"destinationNode", Value(to)},
                   {"destinationPort", Value(toPort)}});
}

inline Value published(const std::string &key, const std::string &node, const std::string &port,
                       Value value = Value()) {
    Value entry(D{{"key", Value(key)}, {"node", Value(node)}, {"port", Value(port)}});
    // A null value publishes the port without a stated value. A number 0 is not null and is
    // written.
    if (!value.isNull()) entry["state"] = Value(D{{"value", std::move(value)}});
    return entry;
}

// A splitter passing on a value of the port class (its input "input", output "output").
inline Value splitter(const std::string &key, const std::string &portClass) {
    return patch(key, "QCSplitter", {}, D{{"portClass", Value(portClass)}});
}

// Unlike patch(), this writes nodes and connections even when they are empty. The root patch gets
// a class and state but no key.
inline Value composition(A nodes, D connections = {}, A publishedInputs = {}, A publishedOutputs = {},
                         const std::string &name = {}) {
    D state{{"nodes", Value(std::move(nodes))}, {"connections", Value(std::move(connections))}};
    if (!publishedInputs.empty()) state["publishedInputPorts"] = Value(std::move(publishedInputs));
    if (!publishedOutputs.empty()) state["publishedOutputPorts"] = Value(std::move(publishedOutputs));
    D top{{"rootPatch", Value(D{{"class", Value("QCPatch")}, {"state", Value(std::move(state))}})}};
    if (!name.empty()) top["name"] = Value(name);
    return Value(std::move(top));
}

// Returns the path, so that the call can stand where a file name is wanted, and an empty string
// when writing failed.
inline std::string write(const std::string &path, const Value &file) {
    return zuv::writePropertyListFile(path, file) ? path : std::string();
}

// A composition whose image is a Render In Image filled with the colour,
// beside a Clear of another colour at its root.
inline Value colouredImageBehindAClear(const Value &imageColour, const Value &clearColour) {
    // The inner Clear fills the 64 x 32 image that is published; the outer one lies in the root
    // and has no part in that image. The two colours must differ for a drawing test to tell them
    // apart.
    return composition(A{patch("Clear_1", "QCClear", D{{"inputColor", clearColour}}),
                         patch("RenderInImage_1", "QCRenderInImage",
                               D{{"inputWidth", Value(int64_t(64))}, {"inputHeight", Value(int64_t(32))}}, {},
                               A{patch("Clear_2", "QCClear", D{{"inputColor", imageColour}})})},
                       {}, {}, A{published("outputImage", "RenderInImage_1", "outputImage")});
}

// Draws a sprite and publishes no image (so it is wrapped).
inline Value spriteWithoutImage() {
    // Tint is published with the same red the sprite's own port has, so both places agree on the
    // starting value.
    return composition(A{patch("Sprite_1", "QCSprite",
                               D{{"inputWidth", Value(2.0)}, {"inputHeight", Value(2.0)}, {"inputColor", color(1, 0, 0)}})},
                       {}, A{published("Tint", "Sprite_1", "inputColor", color(1, 0, 0))});
}

} // namespace componentfiles
