// Writes the seed corpus of the composition-load fuzz target: small
// compositions made with the file model (macros, connections, published
// ports, time lines, expressions, unknown classes, a cycle), in the XML and
// the binary property-list form.
// Usage: CompositionLoadFuzzerSeeds <folder>
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQuartzCompositionModel.h"

#include <cstdio>
#include <string>

using namespace zuv;
using D = Value::Dictionary;

// Returns 2 for a wrong argument count, 1 when a seed cannot be made or written, and 0 otherwise.
// The binary seed is made from the parsed XML seed, so both files describe the same graph.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    QuartzComposition file;
    file.setInputParameter(Value(2.0), "start");
    // The references kept from here on stay valid while more patches are added, because each
    // parent holds its children by unique_ptr.
    QuartzPatch &root = file.rootPatch();
    QuartzPatch &time = root.addPatchWithClass("QCTime");
    QuartzPatch &expression = root.addPatchWithClass(
        "QCExpression", Value(D{{"expression", Value("a >= b && a <= (b+c) ? sin(a) : max(a, 2)")}}));
    root.addConnectionFromComponent(time.key(), "outputTime", expression.key(), "a");
    expression.publishPort("b", "start", std::string("start"));
    expression.publishOutputPort("outputResult", "inside");
    QuartzPatch &macro = root.addPatchWithClass("QCPatch", Value(D{{"timebase", Value("external")}}));
    // One frame is used twice in the list below, so both key frames lie at time 1.0 with no time
    // between them.
    const Value frame(D{{"kf", Value(D{{"time", Value(1.0)}, {"value", Value(1.0)}})},
                        {"lc", Value(D{{"time", Value(-0.5)}, {"value", Value(0.0)}})},
                        {"rc", Value(D{{"time", Value(0.5)}, {"value", Value(0.0)}})}});
    // This dictionary goes under the state's own "timeLines", so the list sits two levels deep.
    // Its port number 1 goes with the port "output_1" connected below.
    const Value lines(D{{"timeLines", Value(Value::Array{Value(D{{"keyFrames", Value(Value::Array{frame, frame})}, {"portNumber", Value(1)}})})}});
    QuartzPatch &line = macro.addPatchWithClass("QCTimeLine", Value(D{{"timeLines", lines}, {"timebase", Value("parent")}}));
    QuartzPatch &mux = macro.addPatchWithClass("QCMultiplexer", Value(D{{"inputCount", Value(3)}, {"portClass", Value("QCStringPort")}}));
    macro.addConnectionFromComponent(line.key(), "output_1", mux.key(), "inputIndex");
    // Publishing goes one level at a time: the multiplexer's output becomes "text" on the macro,
    // then the macro's "text" becomes "text" on the root.
    mux.publishOutputPort("output", "text");
    macro.publishOutputPort("text", "text");
    macro.publishPort("_time", "clock", std::nullopt);
    QuartzPatch &unknown = root.addPatchWithClass("ZUVSomePlugIn");
    QuartzPatch &split = root.addPatchWithClass("QCSplitter", Value(D{{"portClass", Value("QCNumberPort")}}));
    // These two connections close the cycle: each patch feeds the other's input.
    root.addConnectionFromComponent(unknown.key(), "outputValue", split.key(), "input");
    root.addConnectionFromComponent(split.key(), "output", unknown.key(), "inputValue");
    root.addPatchWithClass("QCLogic");
    root.addPatchWithClass("QCColorFromComponents");

    const std::optional<std::string> xml = file.fileDataByRemovingPixelFormatSetting(false);
    // Each step runs only if the one before gave a result, so an empty binary covers a failed
    // parse too.
    const std::optional<Value> value = xml ? parsePropertyList(*xml) : std::nullopt;
    const std::optional<std::string> binary = value ? writeBinaryPropertyList(*value) : std::nullopt;
    if (!xml || !binary || !replaceFileContents(folder + "/graph.xml", *xml) || !replaceFileContents(folder + "/graph.bplist", *binary)) {
        std::fprintf(stderr, "%s: cannot write the seeds\n", argv[0]);
        return 1;
    }
    return 0;
}
