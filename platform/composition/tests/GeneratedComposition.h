// Large compositions made in memory for the loading tests and benchmarks: a
// root macro holding patches of one class, keyed or not, optionally each
// feeding the next; or one placeholder patch with many ports.
#pragma once

#include "platform/base/ZUVValue.h"

#include <string>

namespace zuv::test {

struct GeneratedShape {
    bool keyed = true;     // keys "s<n>"; without them nothing can name a patch
    bool connected = true; // with keys: "output" of each patch into "input" of the next
    std::string className = "QCSplitter";
    bool ring = false;     // connected: the last patch also into the first, whose connection the load drops
    bool backwards = false; // connected: the connections numbered from the last patch to the first
};

// A connection's entry: from the output of one node into the input of another.
inline Value connectionEntry(const std::string &sourceNode, const std::string &sourcePort,
                             const std::string &destinationNode, const std::string &destinationPort) {
    return Value(Value::Dictionary{{"sourceNode", Value(sourceNode)},
                                   {"sourcePort", Value(sourcePort)},
                                   {"destinationNode", Value(destinationNode)},
                                   {"destinationPort", Value(destinationPort)}});
}

// A composition file whose root patch holds the nodes and connections.
inline Value compositionWithRoot(Value::Array nodes, Value::Dictionary connections) {
    // Moved in, not listed: an initializer list would copy the whole graph.
    Value::Dictionary rootState, root, file;
    rootState.emplace("nodes", Value(std::move(nodes)));
    rootState.emplace("connections", Value(std::move(connections)));
    root.emplace("class", Value("QCPatch"));
    root.emplace("state", Value(std::move(rootState)));
    file.emplace("rootPatch", Value(std::move(root)));
    return Value(std::move(file));
}

// The root patch and patches - 1 children.
inline Value generatedComposition(size_t patches, const GeneratedShape &shape = {}) {
    using D = Value::Dictionary;
    Value::Array nodes;
    nodes.reserve(patches);
    D connections;
    const auto connect = [&](size_t from, size_t to) {
        const size_t number = shape.backwards ? patches + 1 - connections.size() : connections.size() + 1;
        connections.emplace("connection_" + std::to_string(number),
                            connectionEntry("s" + std::to_string(from), "output", "s" + std::to_string(to), "input"));
    };
    for (size_t i = 1; i < patches; ++i) {
        D patch{{"class", Value(shape.className)}};
        if (shape.keyed) patch.emplace("key", Value("s" + std::to_string(i)));
        nodes.push_back(Value(std::move(patch)));
        if (shape.keyed && shape.connected && i > 1) connect(i - 1, i);
    }
    if (shape.keyed && shape.connected && shape.ring && patches > 2) connect(patches - 1, 1);
    return compositionWithRoot(std::move(nodes), std::move(connections));
}

// The root patch holding one patch of a class no registry knows, with that
// many input port states ("in<n>"); connected: a splitter feeds each of them.
inline Value generatedPlaceholderComposition(size_t ports, bool connected) {
    using D = Value::Dictionary;
    D states, connections;
    for (size_t i = 0; i < ports; ++i) {
        const std::string key = "in" + std::to_string(i);
        states.emplace(key, Value(D{{"value", Value(double(i))}}));
        if (connected)
            connections.emplace("connection_" + std::to_string(i + 1), connectionEntry("split", "output", "unknown", key));
    }
    D unknownState;
    unknownState.emplace("ivarInputPortStates", Value(std::move(states)));
    D unknown{{"class", Value("ZUVNoSuchPatch")}, {"key", Value("unknown")}};
    unknown.emplace("state", Value(std::move(unknownState)));
    Value::Array nodes;
    nodes.push_back(Value(D{{"class", Value("QCSplitter")}, {"key", Value("split")}}));
    nodes.push_back(Value(std::move(unknown)));
    return compositionWithRoot(std::move(nodes), std::move(connections));
}

} // namespace zuv::test
