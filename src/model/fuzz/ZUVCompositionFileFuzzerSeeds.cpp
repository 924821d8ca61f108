// Writes seed compositions for the composition-file fuzz target: one in the
// XML and one in the binary property-list form, with published inputs of every
// kind, a splitter, a stop-frame patch and a macro patch holding a script patch.
#include "platform/composition/ZUVCompositionFile.h"
#include "platform/base/ZUVPropertyList.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

using zuv::Value;
using D = Value::Dictionary;

namespace {

// Builds one entry of publishedInputPorts. The node text must repeat the key of a patch in the
// root's nodes, as Splitter_1 does for Choice. The label goes in as an archive within the property
// list, so the seed carries a nested encoding too.
Value input(const char *key, const char *node, Value value, const char *label) {
    D state{{"value", std::move(value)},
            {"userInfo", Value(zuv::archiveCompositionUserInfo(D{{"name", Value(label)}}))}};
    return Value(D{{"key", Value(key)}, {"node", Value(node)}, {"port", Value("input")}, {"state", Value(state)}});
}

// An empty state still writes a state dictionary, as for Billboard_1 and JS_1.
Value patch(const char *className, const char *key, D state) {
    return Value(D{{"class", Value(className)}, {"key", Value(key)}, {"state", Value(std::move(state))}});
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    // Missing parent folders are made too, and a folder that already exists is no error.
    std::filesystem::create_directories(argv[1]);
    D settings{{"compositionDuration", Value(20.0)}, {"enableStopframesInZUVApps", Value(true)},
               {"stopframes", Value(Value::Array{Value(D{{"time", Value(2.0)}, {"name", Value("a")}})})}};
    // patch() writes class, key and state alone, so the plug-in's identifier is added to the
    // finished dictionary afterwards.
    Value stopframes = patch("QCPlugInPatch", "QCPlugInPatch_1", D{{"plugInState", Value(settings)}});
    (*stopframes.dictionary())["identifier"] = Value("ZUVStopframesPlugIn");
    // The script patch lies two levels below the root, inside the iterator's own nodes, so a scan
    // must descend to find it.
    Value macro = patch("QCIterator", "Iterator_1", D{{"nodes", Value(Value::Array{patch("QCJavaScript", "JS_1", {})})}});
    Value::Array nodes{patch("QCSplitter", "Splitter_1", D{{"portClass", Value("QCIndexPort")},
                                                           {"indexLabels", Value(Value::Array{"Red", "-", "Blue"})}}),
                       patch("QCBillboard", "Billboard_1", {}), stopframes, macro};
    // The five values differ in type: string, real, boolean, integer and a dictionary of colour
    // components. Choice carries 1, an index within the splitter's three labels.
    Value::Array ports{input("Title", "Billboard_1", Value("Hello"), "Title"),
                       input("Width", "Billboard_1", Value(1.5), "Box Width"),
                       input("Visible", "Billboard_1", Value(true), "Visible"),
                       input("Choice", "Splitter_1", Value(int64_t(1)), "Choice"),
                       input("Tint", "Billboard_1", Value(D{{"red", Value(1.0)}, {"green", Value(0.0)}, {"blue", Value(0.0)}, {"alpha", Value(1.0)}}), "Tint")};
    const Value file(D{{"rootPatch", patch("QCPatch", "root", D{{"nodes", Value(nodes)}, {"publishedInputPorts", Value(ports)}})}});
    // Both forms come from the same value, so the seeds differ in encoding only. Both results are
    // checked before a file is opened.
    const auto xml = zuv::writeXMLPropertyList(file);
    const auto binary = zuv::writeBinaryPropertyList(file);
    if (!xml || !binary) return 1;
    // Binary mode keeps line-end translation away from the bytes. The unnamed stream closes at the
    // end of the statement.
    std::ofstream(std::filesystem::path(argv[1]) / "composition-xml.qtz", std::ios::binary) << *xml;
    std::ofstream(std::filesystem::path(argv[1]) / "composition-binary.qtz", std::ios::binary) << *binary;
    return 0;
}
