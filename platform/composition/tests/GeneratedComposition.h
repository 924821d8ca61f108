// Large compositions made in memory for the loading tests and benchmarks: a
// root macro holding patches of one class, keyed or not, optionally each
// feeding the next.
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

// The root patch and patches - 1 children.
inline Value generatedComposition(size_t patches, const GeneratedShape &shape = {}) {
    using D = Value::Dictionary;
    Value::Array nodes;
    nodes.reserve(patches);
    D connections;
    const auto connect = [&](size_t from, size_t to) {
        const size_t number = shape.backwards ? patches + 1 - connections.size() : connections.size() + 1;
        connections.emplace("connection_" + std::to_string(number),
                            Value(D{{"sourceNode", Value("s" + std::to_string(from))},
                                    {"sourcePort", Value("output")},
                                    {"destinationNode", Value("s" + std::to_string(to))},
                                    {"destinationPort", Value("input")}}));
    };
    for (size_t i = 1; i < patches; ++i) {
        D patch{{"class", Value(shape.className)}};
        if (shape.keyed) patch.emplace("key", Value("s" + std::to_string(i)));
        nodes.push_back(Value(std::move(patch)));
        if (shape.keyed && shape.connected && i > 1) connect(i - 1, i);
    }
    if (shape.keyed && shape.connected && shape.ring && patches > 2) connect(patches - 1, 1);
    // Moved in, not listed: an initializer list would copy the whole graph.
    D rootState, root, file;
    rootState.emplace("nodes", Value(std::move(nodes)));
    rootState.emplace("connections", Value(std::move(connections)));
    root.emplace("class", Value("QCPatch"));
    root.emplace("state", Value(std::move(rootState)));
    file.emplace("rootPatch", Value(std::move(root)));
    return Value(std::move(file));
}

} // namespace zuv::test
