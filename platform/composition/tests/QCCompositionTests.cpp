/*
 * Checks the composition runtime from expression parsing to rendering. Tests build a file model or
 * a raw dictionary, load it as a QCComposition, and either inspect the loaded graph or drive it
 * through a QCRenderer at chosen times, comparing outputs, connections and execution counts with
 * values worked out beforehand. Loading covers limits, dropped connections, made keys and
 * placeholders; rendering covers time, change-driven runs and input from another thread. The patch
 * registry is shared by the whole process, so classes that a test registers remain there for the
 * tests after it.
 */
#include "platform/composition/ZUVCompositionFile.h"
#include "platform/composition/ZUVQCComposition.h"
#include "platform/composition/ZUVQCExpression.h"
#include "platform/composition/ZUVQCImageFilters.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQuartzCompositionModel.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/composition/tests/CompositionLogCapture.h"
#include "platform/composition/tests/GeneratedComposition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <cmath>
#include <thread>

namespace {

using namespace zuv;
using D = Value::Dictionary;
using A = Value::Array;
using zuv::test::LogCapture;

// Goes through the serialised property list instead of handing over the model, so each test also
// covers writing the file and parsing it back. A failed load is recorded and gives null, which is
// why callers assert the result before using it.
std::shared_ptr<QCRenderer> rendererFor(const QuartzComposition &file) {
    std::string error;
    QCComposition::Ptr composition = QCComposition::compositionWithDictionary(
        parsePropertyList(file.fileDataByRemovingPixelFormatSetting(false).value()).value(), &error);
    EXPECT_TRUE(composition) << error;
    // EXPECT_TRUE does not leave the function, so a null composition still gets here and must not
    // be wrapped in a renderer.
    return composition ? std::make_shared<QCRenderer>(composition) : nullptr;
}

// One key frame of a curve: time, value and the control-point time offsets.
Value keyFrame(double time, double value, double lc, double rc) {
    // The times in "lc" and "rc" are relative to the key frame, and their values of 0 put each
    // control point level with it, so the curve leaves and enters every key frame flat.
    return Value(D{{"fixedControls", Value(true)},
                   {"kf", Value(D{{"time", Value(time)}, {"value", Value(value)}})},
                   {"lc", Value(D{{"time", Value(lc)}, {"value", Value(0.0)}})},
                   {"rc", Value(D{{"time", Value(rc)}, {"value", Value(0.0)}})}});
}

Value timeLineState(A keyFrames) {
    // The port number 1 is what makes the curve's output appear under the key "output_1", which
    // the tests publish or connect.
    const Value curve(D{{"identifier", Value("curve")}, {"keyFrames", Value(std::move(keyFrames))}, {"portNumber", Value(1)}});
    const Value lines(D{{"timeLines", Value(A{curve})}});
    return Value(D{{"timeLines", lines}, {"timebase", Value("parent")}, {"version", Value(1)}});
}

TEST(QCExpression, EvaluatesTheUsualOperatorsAndFunctions) {
    struct Case {
        const char *text;
        std::vector<double> values;
        double expected;
    } cases[] = {
        {"1 + 2 * 3", {}, 7},
        {"(1 + 2) * 3", {}, 9},
        {"-a + 10 % 4", {3}, -1},
        {"a >= b && a <= (b+c)", {2, 2, 3}, 1},
        {"a >= b && a <= (b+c)", {5.1, 2, 3}, 0},
        {"!a || b", {1, 0}, 0},
        {"a != b ? 4 : 5", {1, 1}, 5},
        {"pow(2, 10) + min(a, 3) + max(a, 3)", {1}, 1028},
        {"floor(2.7) + ceil(2.2) + abs(-1) + sqrt(16)", {}, 10},
        {"sin(0) + cos(0)", {}, 1},
        {"x < 1 ? 0 : x < 2 ? 1 : 2", {1.5}, 1},
    };
    // Values are matched to variables by position: {5.1, 2, 3} stands for a, b and c, so 5.1 <= 2
    // + 3 fails and the case expects 0.
    for (const Case &c : cases) {
        std::string error;
        auto expression = QCMathExpression::parse(c.text, &error);
        // Has to be fatal, since the next step dereferences the expression.
        ASSERT_TRUE(expression) << c.text << ": " << error;
        EXPECT_DOUBLE_EQ(expression->evaluate(c.values), c.expected) << c.text;
    }
    EXPECT_EQ(QCMathExpression::parse("a >= b && a <= (b+c)")->variables(), (std::vector<std::string>{"a", "b", "c"}));
    // Malformed text gives a null expression, not a partial result: a function without brackets,
    // one with too few arguments, an unknown character and a condition without its second branch
    // are all refused.
    for (const char *bad : {"", "1 +", "(1", "sin 1", "pow(1)", "1 $ 2", "a ? b"}) EXPECT_FALSE(QCMathExpression::parse(bad)) << bad;
    // One character over the limit. The same digits at exactly the limit parse below, so the
    // length alone makes the difference.
    EXPECT_FALSE(QCMathExpression::parse(std::string(QCMathExpression::kMaximumLength + 1, '1')));
    // Brackets nested 3000 deep must come back as a refusal; a parser that recursed for each of
    // them without a bound could run out of stack.
    EXPECT_FALSE(QCMathExpression::parse(std::string(3000, '(') + "1" + std::string(3000, ')')));
    EXPECT_TRUE(QCMathExpression::parse(std::string(QCMathExpression::kMaximumLength, '1')));
    std::string sum = "1";
    while (sum.size() + 2 <= QCMathExpression::kMaximumLength) sum += "+1";
    ASSERT_TRUE(QCMathExpression::parse(sum));
    // The text is one digit plus pairs of "+1", so its size is odd and size / 2 counts the pairs.
    // "1+1+1" has 5 characters: 5 / 2 + 1 = 3.
    EXPECT_DOUBLE_EQ(QCMathExpression::parse(sum)->evaluate({}), double(sum.size() / 2 + 1));
    EXPECT_DOUBLE_EQ(QCMathExpression::parse("1.5e2 + .5")->evaluate({}), 150.5);
    EXPECT_FALSE(QCMathExpression::parse("1.2.3"));
}

TEST(QCComposition, TimeWindowExpressionPublishesWhetherTheTimeIsInside) {
    QuartzComposition file;
    QuartzPatch &root = file.rootPatch();
    QuartzPatch &time = root.addPatchWithClass("QCTime");
    // With b = 2 and c = 3 stated here and a fed by the time, the result is 1 from 2 s to 5 s,
    // both ends included.
    QuartzPatch &expression = root.addPatchWithClass(
        "QCExpression", Value(D{{"expression", Value("a >= b && a <= (b+c)")},
                                {"customInputPortStates", Value(D{{"b", Value(D{{"value", Value(2.0)}})},
                                                                  {"c", Value(D{{"value", Value(3.0)}})}})}}));
    root.addConnectionFromComponent(time.key(), "outputTime", expression.key(), "a");
    expression.publishPort("b", "start", std::string("start"));
    expression.publishOutputPort("outputResult", "inside");

    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->inputKeys(), std::vector<std::string>{"start"});
    EXPECT_EQ(renderer->outputKeys(), std::vector<std::string>{"inside"});
    const auto start = renderer->composition().attributesForInputKey("start");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->name, "start");
    EXPECT_EQ(start->type, CompositionPortType::Number);
    // "_enable" is a port of the patches but is not published, so the composition does not offer
    // it as an input.
    EXPECT_FALSE(renderer->composition().attributesForInputKey("_enable"));
    EXPECT_TRUE(renderer->composition().attributesForOutputKey("inside"));
    // The value stated in the file can be read before anything has been rendered.
    EXPECT_EQ(renderer->valueForInputKey("start"), Value(2.0));
    // The times sit on and just beyond the edges: 2 and 5 are inside because both comparisons
    // include equality, 1.9 and 5.1 are outside.
    for (auto [at, expected] : std::vector<std::pair<double, double>>{{1.9, 0}, {2, 1}, {5, 1}, {5.1, 0}}) {
        ASSERT_TRUE(renderer->renderAtTime(at, Value()));
        EXPECT_EQ(renderer->valueForOutputKey("inside"), Value(expected)) << "at " << at;
    }
    // The published input moves the window.
    ASSERT_TRUE(renderer->setValue(Value(6), "start"));
    renderer->renderAtTime(5.1, Value());
    EXPECT_EQ(renderer->valueForOutputKey("inside"), Value(0.0));
    renderer->renderAtTime(6.5, Value());
    EXPECT_EQ(renderer->valueForOutputKey("inside"), Value(1.0));
    EXPECT_FALSE(renderer->setValue(Value(1), "missing"));
}

TEST(QCComposition, PublishedInputsWithoutAStatedValueHaveTheKindOfTheirPatchsPort) {
    const auto entry = QCCompositionRepository::compositionWithName("Gaussian Blur");
    ASSERT_TRUE(entry);
    const QCComposition::Ptr blur = QCComposition::compositionWithDictionary(entry->dictionary);
    ASSERT_TRUE(blur);
    // The attributes come straight from the loaded composition; no renderer is made, so the port
    // types must be known without running a patch.
    const auto image = blur->attributesForInputKey("inputImage"), radius = blur->attributesForInputKey("inputRadius");
    ASSERT_TRUE(image && radius);
    EXPECT_EQ(image->type, CompositionPortType::Image);
    EXPECT_EQ(radius->type, CompositionPortType::Number);
}

TEST(QCComposition, InputParametersGiveThePublishedInputsTheirLoadedValues) {
    QuartzComposition file;
    QuartzPatch &logic = file.rootPatch().addPatchWithClass("QCLogic");
    logic.publishPort("inputValue1", "first", std::nullopt);
    logic.publishPort("inputValue2", "second", std::nullopt);
    logic.publishOutputPort("outputResult", "both");
    file.setInputParameter(Value(true), "first");
    file.setInputParameter(Value(true), "second");
    // Names no published input. The load has to pass over it and still succeed.
    file.setInputParameter(Value(true), "missing");
    // Must exist before the file is loaded, because only lines written during its life reach its
    // pipe.
    LogCapture log;
    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    // Read before the first render: the parameters count as input values from the load on.
    EXPECT_EQ(renderer->valueForInputKey("first"), Value(true));
    ASSERT_TRUE(renderer->renderAtTime(0, Value()));
    EXPECT_EQ(renderer->valueForOutputKey("both"), Value(true));
    // Patches without children are no macros holding nodes.
    EXPECT_EQ(log.text().find("holds nodes"), std::string::npos) << log.text();
}

TEST(QCComposition, NumberCurveEasesBetweenItsKeyFrames) {
    // Key frames 1 s → 0 and 3 s → 10 with their control points halfway to the neighbours.
    QuartzComposition file;
    // Both inner control points fall at 2 s: 1 + 1 from the left key frame and 3 - 1 from the
    // right. By symmetry the curve is at its middle there, which gives 5 at 2 s.
    QuartzPatch &line = file.rootPatch().addPatchWithClass(
        "QCTimeLine", timeLineState({keyFrame(0, 0, 0, 0), keyFrame(1, 0, -0.5, 1), keyFrame(3, 10, -1, 0)}));
    line.publishOutputPort("output_1", "value");
    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    // 0.5 lies between two key frames of value 0, and 4 lies past the last one, where the curve
    // holds its final 10.
    for (auto [at, expected] : std::vector<std::pair<double, double>>{{0.5, 0}, {1, 0}, {2, 5}, {3, 10}, {4, 10}}) {
        renderer->renderAtTime(at, Value());
        EXPECT_NEAR(renderer->valueForOutputKey("value").toReal(-1), expected, 1e-9) << "at " << at;
    }
    // Half a second after the key frame a straight line would be at 2.5. The flat start holds the
    // curve back to about 1.06, and the bounds leave room around that.
    renderer->renderAtTime(1.5, Value());
    const double eased = renderer->valueForOutputKey("value").toReal();
    EXPECT_GT(eased, 0.0);
    EXPECT_LT(eased, 2.5); // slower than a straight line out of the key frame
}

TEST(QCComposition, IndexCurveSwitchesAMultiplexerAtItsKeyFrame) {
    QuartzComposition file;
    QuartzPatch &root = file.rootPatch();
    // Two key frames share the time 2 s with the values 0 and 1, which makes a step: the earlier
    // one ends the stretch before it, and at exactly 2 s the later one counts.
    QuartzPatch &line = root.addPatchWithClass("QCTimeLine", timeLineState({keyFrame(0, 0, 0, 0), keyFrame(2, 0, 0, 0), keyFrame(2, 1, 0, 0)}));
    // The index chooses among the "source_<n>" inputs, so the curve's 0 gives "first" and its 1
    // gives "second".
    QuartzPatch &mux = root.addPatchWithClass(
        "QCMultiplexer", Value(D{{"inputCount", Value(2)},
                                 {"portClass", Value("QCStringPort")},
                                 {"customInputPortStates", Value(D{{"source_0", Value(D{{"value", Value("first")}})},
                                                                   {"source_1", Value(D{{"value", Value("second")}})}})}}));
    root.addConnectionFromComponent(line.key(), "output_1", mux.key(), "inputIndex");
    mux.publishOutputPort("output", "text");
    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    std::vector<std::string> seen;
    renderer->addOutputObserver("text", [&](const std::string &, const Value &value) { seen.push_back(value.toString()); });
    // 1.999999 is just short of the step, so easing or rounding towards the next key frame would
    // show up here.
    for (auto [at, expected] : std::vector<std::pair<double, const char *>>{{0, "first"}, {1.999999, "first"}, {2, "second"}, {9, "second"}}) {
        renderer->renderAtTime(at, Value());
        EXPECT_EQ(renderer->valueForOutputKey("text"), Value(expected)) << "at " << at;
    }
    // Four renders but two entries: the observer hears the first text and the switch, not the
    // renders that repeat a value.
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}

TEST(QCComposition, ExternalTimebaseMacroFollowsItsTimeInput) {
    QuartzComposition file;
    QuartzPatch &root = file.rootPatch();
    // The external timebase gives the macro a "_time" input. Patches inside it read that input as
    // their time instead of the time passed to the renderer.
    QuartzPatch &macro = root.addPatchWithClass("QCPatch", Value(D{{"timebase", Value("external")}}));
    QuartzPatch &time = macro.addPatchWithClass("QCTime");
    time.publishOutputPort("outputTime", "time");
    macro.publishPort("_time", "clock", std::nullopt);
    macro.publishOutputPort("time", "macroTime");
    // Stands outside the macro for comparison and keeps following the renderer's own time.
    QuartzPatch &outer = root.addPatchWithClass("QCTime");
    outer.publishOutputPort("outputTime", "rootTime");

    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    ASSERT_TRUE(renderer->setValue(Value(7.25), "clock"));
    // The two clocks are independent: 100 goes to the outer time patch, while the inner one
    // reports the 7.25 set on "clock".
    renderer->renderAtTime(100, Value());
    EXPECT_EQ(renderer->valueForOutputKey("macroTime"), Value(7.25));
    EXPECT_EQ(renderer->valueForOutputKey("rootTime"), Value(100.0));
    renderer->setValue(Value(8), "clock");
    renderer->renderAtTime(101, Value());
    EXPECT_EQ(renderer->valueForOutputKey("macroTime"), Value(8.0));
}

TEST(QCComposition, ProcessorsRunWhenAnInputChangedAndFirstAfterTheStart) {
    QuartzComposition file;
    QuartzPatch &root = file.rootPatch();
    QuartzPatch &split = root.addPatchWithClass("QCSplitter", Value(D{{"portClass", Value("QCNumberPort")}}));
    split.publishPort("input", "in", std::nullopt);
    split.publishOutputPort("output", "out");
    QuartzPatch &logic = root.addPatchWithClass("QCLogic");
    root.addConnectionFromComponent(split.key(), "output", logic.key(), "inputValue1");
    logic.publishPort("inputValue2", "both", std::nullopt);
    logic.publishOutputPort("outputResult", "result");
    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    // Points into the graph that the renderer keeps, so it is valid only while the renderer lives
    // and the node stays in the graph.
    const QCPatch *splitter = renderer->rootPatch().nodeForKey(split.key());
    renderer->renderAtTime(0, Value());
    // The first render runs the patch although no input has been set, so that its output is worked
    // out at least once.
    EXPECT_EQ(splitter->executions(), 1u);
    renderer->renderAtTime(1, Value());
    // Time moved from 0 to 1 but no input did, and a processor does not run for the time alone.
    EXPECT_EQ(splitter->executions(), 1u);
    renderer->setValue(Value("2.5"), "in"); // strings convert for a number port
    renderer->setValue(Value(true), "both");
    renderer->renderAtTime(2, Value());
    // One run for the new input, and the value has already arrived at the published output in that
    // same render.
    EXPECT_EQ(splitter->executions(), 2u);
    EXPECT_EQ(renderer->valueForOutputKey("out"), Value(2.5));
    EXPECT_EQ(renderer->valueForOutputKey("result"), Value(true));
}

TEST(QCComposition, UnknownClassIsLoggedOnceAndKeepsItsConnections) {
    LogCapture log;
    QuartzComposition file;
    QuartzPatch &root = file.rootPatch();
    QuartzPatch &time = root.addPatchWithClass("QCTime");
    // No class describes this patch, so its ports have to come from the file: "inputSize" from its
    // stated value, "inputTime" and "outputImage" from the connections that name them.
    QuartzPatch &first = root.addPatchWithClass("QCUnheardOfPatch", Value(D{{"customInputPortStates", Value(D{{"inputSize", Value(D{{"value", Value(3)}})}})}}));
    QuartzPatch &second = root.addPatchWithClass("QCUnheardOfPatch");
    QuartzPatch &split = root.addPatchWithClass("QCSplitter");
    root.addConnectionFromComponent(time.key(), "outputTime", first.key(), "inputTime");
    root.addConnectionFromComponent(first.key(), "outputImage", split.key(), "input");
    split.publishOutputPort("output", "out");
    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    const QCComposition &composition = renderer->composition();
    EXPECT_EQ(composition.unknownClasses(), std::set<std::string>{"QCUnheardOfPatch"});
    // Both connections touching the placeholder survive, since dropping them would lose what the
    // file says about a patch that cannot run.
    EXPECT_EQ(composition.droppedConnections(), 0u);
    const QCPatch *placeholder = composition.rootPatch().nodeForKey(first.key());
    ASSERT_TRUE(placeholder && placeholder->isPlaceholder());
    EXPECT_EQ(placeholder->inputPort("inputSize")->value(), Value(3));
    ASSERT_TRUE(placeholder->inputPort("inputTime")->source());
    // Compares addresses, so the splitter must be fed by this very node and not by another with
    // the same class.
    EXPECT_EQ(&composition.rootPatch().nodeForKey(split.key())->inputPort("input")->source()->owner(), placeholder);
    EXPECT_TRUE(composition.rootPatch().nodeForKey(second.key())->isPlaceholder());
    renderer->renderAtTime(1, Value()); // placeholders never run, the graph around them does
    EXPECT_EQ(placeholder->executions(), 0u);
    // Two patches of the class in one file still give a single line.
    EXPECT_EQ(log.count("Unknown patch class QCUnheardOfPatch"), 1u);
    // A second load of the same file, made for its log output alone. The count of 1 after it shows
    // that the class is remembered beyond a single composition.
    rendererFor(file);
    EXPECT_EQ(log.count("Unknown patch class QCUnheardOfPatch"), 1u);
}

// Every port state of a placeholder is its own port, holding its value and the connection the file gives it.
TEST(QCComposition, APlaceholderKeepsEachOfItsManyPortsWithItsValueAndConnection) {
    constexpr size_t kPorts = 3000;
    std::string error;
    const auto composition =
        QCComposition::compositionWithDictionary(zuv::test::generatedPlaceholderComposition(kPorts, true), &error);
    ASSERT_TRUE(composition) << error;
    EXPECT_EQ(composition->droppedConnections(), 0u);
    const QCPatch *placeholder = composition->rootPatch().nodeForKey("unknown");
    const QCPatch *splitter = composition->rootPatch().nodeForKey("split");
    ASSERT_TRUE(placeholder && splitter && placeholder->isPlaceholder());
    EXPECT_EQ(placeholder->inputs().size(), kPorts + 1); // and "_enable"
    // Samples ports 0, 999, 1998 and 2997, enough to show that values and connections belong to
    // the right port without checking all 3000.
    for (size_t i = 0; i < kPorts; i += 999) {
        const QCPort *port = placeholder->inputPort("in" + std::to_string(i));
        ASSERT_TRUE(port) << i;
        EXPECT_EQ(port->key(), "in" + std::to_string(i));
        EXPECT_EQ(port->value(), Value(double(i)));
        // The one splitter output is the source of every sampled port: an output may feed many
        // inputs, while an input has a single source.
        EXPECT_EQ(port->source(), splitter->outputPort("output"));
    }
    // Ports run from "in0" to "in2999", so this is the first key past the end. Asking for it gives
    // null and does not make a port.
    EXPECT_FALSE(placeholder->inputPort("in" + std::to_string(kPorts)));
}

TEST(QCComposition, BadConnectionsAreDropped) {
    QuartzComposition file;
    QuartzPatch &root = file.rootPatch();
    QuartzPatch &a = root.addPatchWithClass("QCSplitter", Value(D{{"portClass", Value("QCNumberPort")}}));
    QuartzPatch &b = root.addPatchWithClass("QCSplitter", Value(D{{"portClass", Value("QCNumberPort")}}));
    QuartzPatch &c = root.addPatchWithClass("QCSplitter", Value(D{{"portClass", Value("QCNumberPort")}}));
    root.addConnectionFromComponent(a.key(), "output", b.key(), "input");       // kept
    root.addConnectionFromComponent(b.key(), "output", a.key(), "input");       // closes the cycle
    root.addConnectionFromComponent(c.key(), "output", b.key(), "input");       // second into one input
    root.addConnectionFromComponent("QCMissing_1", "output", c.key(), "input"); // missing node
    root.addConnectionFromComponent(a.key(), "outputNope", c.key(), "input");   // missing port
    root.addConnectionFromComponent(c.key(), "output", c.key(), "input");       // onto itself
    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    const QCPatch &graph = renderer->composition().rootPatch();
    // Six connections less the one kept. The order decides which: the first takes the input of b,
    // so the later one from c finds it occupied, and the way back from b to a would close a loop.
    EXPECT_EQ(renderer->composition().droppedConnections(), 5u);
    EXPECT_EQ(&graph.nodeForKey(b.key())->inputPort("input")->source()->owner(), graph.nodeForKey(a.key()));
    EXPECT_EQ(graph.nodeForKey(a.key())->inputPort("input")->source(), nullptr);
    EXPECT_EQ(graph.nodeForKey(c.key())->inputPort("input")->source(), nullptr);
    // Nothing is compared here; the render shows that what remains of the graph can be run.
    renderer->renderAtTime(0, Value());
}

TEST(QCComposition, WhatIsNoCompositionIsRefused) {
    std::string error;
    // Three dictionaries or values of the wrong shape: no root patch, a root patch that is a
    // string, and an array in place of the file's dictionary.
    EXPECT_FALSE(QCComposition::compositionWithDictionary(Value(D{{"name", Value("x")}}), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(QCComposition::compositionWithDictionary(Value(D{{"rootPatch", Value("QCPatch")}})));
    EXPECT_FALSE(QCComposition::compositionWithDictionary(Value(A{})));
    EXPECT_FALSE(QCComposition::compositionWithData(Value::Data{'x', 'y'}));

    // Macros nested one deeper than the limit.
    Value patch(D{{"class", Value("QCPatch")}, {"key", Value("m")}, {"state", Value(D{})}});
    // Each round wraps the patch in another macro, starting from one without nodes, so the root
    // ends up kMaximumMacroDepth + 1 levels above the innermost patch.
    for (int i = 0; i < QCComposition::kMaximumMacroDepth + 1; ++i)
        patch = Value(D{{"class", Value("QCPatch")}, {"key", Value("m")}, {"state", Value(D{{"nodes", Value(A{patch})}})}});
    EXPECT_FALSE(QCComposition::compositionWithDictionary(Value(D{{"rootPatch", patch}}), &error));
    // Looks at the reason too, so a refusal for something else does not pass as the depth check.
    EXPECT_NE(error.find("deeper"), std::string::npos);
    // Takes off the outermost macro, which leaves exactly the permitted depth. This has to load,
    // proving that the limit itself is allowed.
    const Value::Array inner = *patch["state"]["nodes"].array();
    EXPECT_TRUE(QCComposition::compositionWithDictionary(Value(D{{"rootPatch", inner[0]}, {"name", Value("Deep")}})));
    EXPECT_EQ(QCComposition::compositionWithDictionary(Value(D{{"rootPatch", inner[0]}, {"name", Value("Deep")}}))->name(), "Deep");
}

// A patch class that counts the patches made of it.
std::atomic<size_t> g_countedPatches{0};
class CountedPatch : public QCPatch {
  public:
    explicit CountedPatch(const Value &state) : QCPatch("TestCounted", state) {
        // Counts constructions and is not lowered on destruction, so even a patch made and thrown
        // away during a refused load would be seen.
        ++g_countedPatches;
        addInput("input", QCPortType::Number, Value(0.0));
        addOutput("output", QCPortType::Number, Value(0.0));
    }
};

TEST(QCComposition, AFileOverTheLimitsIsRefusedBeforeAnyPatchIsMade) {
    // The registry lasts for the whole process, so the class may already be there when the test is
    // run again.
    QCPatchRegistry::shared().registerClassIfNew({"TestCounted", "Counted", QCExecutionMode::Processor, QCTimeMode::None,
                                                  [](const Value &state) { return std::make_unique<CountedPatch>(state); }});
    std::string error;
    // Cleared because an earlier run in the same process may have left its count here.
    g_countedPatches = 0;
    // The generator counts the root among the patches, so this file has the root and kMaximumNodes
    // children, one patch more than allowed.
    EXPECT_FALSE(QCComposition::compositionWithDictionary(
        test::generatedComposition(QCComposition::kMaximumNodes + 1, {true, false, "TestCounted"}), &error));
    EXPECT_EQ(error, "more than 100000 patches");
    // Zero shows that the size is checked before the first patch is built, not noticed midway.
    EXPECT_EQ(g_countedPatches, 0u);

    // Connections over their limit, among a few patches (what they name is never read).
    Value file = test::generatedComposition(3, {true, true, "TestCounted"});
    // Points into the file value, so the entries added below go straight into the composition that
    // is then loaded.
    Value::Dictionary &connections = *file["rootPatch"]["state"]["connections"].dictionary();
    // Counting up to and including the limit already makes one too many, on top of the single
    // connection between the two children. The added numbers all have seven digits, so the names
    // rise in text order and the end remains the right hint.
    for (size_t i = 0; i <= QCComposition::kMaximumConnections; ++i)
        connections.emplace_hint(connections.end(), "connection_9" + std::to_string(1000000 + i), Value());
    EXPECT_FALSE(QCComposition::compositionWithDictionary(file, &error));
    EXPECT_EQ(error, "more than 400000 connections");
    EXPECT_EQ(g_countedPatches, 0u);

    // At the limit it loads, its chain connected.
    const auto composition = QCComposition::compositionWithDictionary(
        test::generatedComposition(QCComposition::kMaximumNodes, {true, true, "TestCounted"}), &error);
    ASSERT_TRUE(composition) << error;
    // The root is counted by the limit but is not among its own children, hence one less.
    EXPECT_EQ(composition->rootPatch().nodes().size(), QCComposition::kMaximumNodes - 1);
    EXPECT_EQ(composition->droppedConnections(), 0u);
    const QCPatch *last = composition->rootPatch().nodeForKey("s99999");
    ASSERT_TRUE(last);
    // The end of the chain has its source, so the connections were made all the way to the last
    // patch.
    EXPECT_EQ(last->inputPort("input")->source()->owner().key(), "s99998");
}

TEST(QCComposition, PatchesWithoutKeysGetKeysNoOtherPatchHas) {
    // A null key leaves the entry out altogether, which is different from an empty key.
    auto patch = [](const char *key) {
        D dictionary{{"class", Value("QCSplitter")}, {"state", Value(D{{"portClass", Value("QCNumberPort")}})}};
        if (key) dictionary["key"] = Value(key);
        return Value(dictionary);
    };
    auto connection = [](const char *from, const char *to) {
        return Value(D{{"sourceNode", Value(from)}, {"sourcePort", Value("output")},
                       {"destinationNode", Value(to)}, {"destinationPort", Value("input")}});
    };
    // Keys the runtime would make come later in the file, and one key twice.
    const Value file(D{{"rootPatch", Value(D{{"class", Value("QCPatch")},
                                              {"state", Value(D{{"nodes", Value(A{patch(nullptr), patch("QCSplitter_1"),
                                                                                  patch(nullptr), patch("QCSplitter_3"),
                                                                                  patch("QCSplitter_1")})},
                                                                {"connections", Value(D{{"connection_1", connection("QCSplitter_1", "QCSplitter_3")}})}})}})}});
    std::string error;
    const auto composition = QCComposition::compositionWithDictionary(file, &error);
    ASSERT_TRUE(composition) << error;
    std::vector<std::string> keys;
    for (const auto &node : composition->rootPatch().nodes()) keys.push_back(node->key());
    // The file's own keys are reserved first: _1 and _3 are taken, so the patches without keys get
    // _2 and _4. Of the two patches called _1 the first keeps the name, and the repeated one gets
    // _5.
    EXPECT_EQ(keys, (std::vector<std::string>{"QCSplitter_2", "QCSplitter_1", "QCSplitter_4", "QCSplitter_3", "QCSplitter_5"}));
    // The file's own QCSplitter_1 feeds its QCSplitter_3.
    const QCPatch &root = composition->rootPatch();
    // Compared by address with the second node, because a made key that clashed with the file's _1
    // would send the connection to the wrong patch.
    EXPECT_EQ(&root.nodeForKey("QCSplitter_3")->inputPort("input")->source()->owner(), root.nodes()[1].get());

    // Made keys go on from the highest one made, and a new key is found by it.
    auto renderer = std::make_shared<QCRenderer>(composition);
    // The load made keys up to _5, so a patch added afterwards continues with _6.
    EXPECT_EQ(renderer->rootPatch().addNode(renderer->makePatch("QCSplitter")).key(), "QCSplitter_6");
    QCPatch &renamed = *renderer->rootPatch().nodes()[0];
    // Renaming has to update the lookup as well: the node is found under the new key and no longer
    // under the old one.
    renamed.setKey("first");
    EXPECT_EQ(renderer->rootPatch().nodeForKey("first"), &renamed);
    EXPECT_EQ(renderer->rootPatch().nodeForKey("QCSplitter_2"), nullptr);
}

TEST(QCComposition, OnlyTheConnectionThatClosesACycleIsDropped) {
    QuartzComposition file;
    QuartzPatch &root = file.rootPatch();
    std::vector<std::string> keys;
    for (int i = 0; i < 5; ++i)
        keys.push_back(root.addPatchWithClass("QCSplitter", Value(D{{"portClass", Value("QCNumberPort")}})).key());
    root.addConnectionFromComponent(keys[0], "output", keys[1], "input");
    root.addConnectionFromComponent(keys[1], "output", keys[2], "input");
    // Patches 0, 1 and 2 are already in a row, so this is the connection that would feed patch 0
    // from its own result.
    root.addConnectionFromComponent(keys[2], "output", keys[0], "input"); // closes the ring of three
    root.addConnectionFromComponent(keys[3], "output", keys[4], "input"); // apart from the ring
    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    const QCPatch &graph = renderer->composition().rootPatch();
    EXPECT_EQ(renderer->composition().droppedConnections(), 1u);
    // The input at the dropped connection is left without a source, while the two connections that
    // formed the row stay.
    EXPECT_EQ(graph.nodeForKey(keys[0])->inputPort("input")->source(), nullptr);
    EXPECT_EQ(&graph.nodeForKey(keys[2])->inputPort("input")->source()->owner(), graph.nodeForKey(keys[1]));
    // Listed after the dropped connection, yet kept: dropping one does not affect those that
    // follow.
    EXPECT_EQ(&graph.nodeForKey(keys[4])->inputPort("input")->source()->owner(), graph.nodeForKey(keys[3]));
}

// A patch with four number inputs and one output.
class FourInputsPatch : public QCPatch {
  public:
    explicit FourInputsPatch(const Value &state) : QCPatch("TestFourInputs", state) {
        // Several inputs let a patch have several sources, so the random graphs can branch and
        // join and are not just chains.
        for (int i = 0; i < 4; ++i) addInput("in" + std::to_string(i), QCPortType::Number, Value(0.0));
        addOutput("out", QCPortType::Number, Value(0.0));
    }
};

TEST(QCComposition, ConnectionsAreDroppedAsOneByOneInTheirOrder) {
    QCPatchRegistry::shared().registerClassIfNew({"TestFourInputs", "Four Inputs", QCExecutionMode::Processor,
                                                  QCTimeMode::None,
                                                  [](const Value &state) { return std::make_unique<FourInputsPatch>(state); }});
    // A fixed seed, and the standard fixes the sequence of mt19937, so a failing trial comes up
    // again with the same number.
    std::mt19937 random(191);
    for (int trial = 0; trial < 300; ++trial) {
        // Gives 2 to 12 patches and 0 to 39 connections, so the trials range from graphs with no
        // connections to crowded ones with many clashes.
        const int patches = 2 + int(random() % 11), connections = int(random() % 40);
        A nodes;
        for (int i = 0; i < patches; ++i)
            nodes.push_back(Value(D{{"class", Value("TestFourInputs")}, {"key", Value("n" + std::to_string(i))}}));
        // Made one by one: a connection goes when it reaches an input that has
        // one, its own patch, or a patch it is fed by.
        D stated;
        std::map<std::pair<int, int>, int> expected; // (patch, input) -> source patch
        // Walks from the second patch back through its sources and tells whether the first is
        // among them, or is the same patch.
        const auto reaches = [&](int from, int to) {
            std::vector<int> pending{to};
            std::set<int> seen;
            while (!pending.empty()) {
                const int at = pending.back();
                pending.pop_back();
                if (at == from) return true;
                // A patch can be reached by several routes, since it may feed more than one input;
                // each is followed once.
                if (!seen.insert(at).second) continue;
                for (const auto &[input, source] : expected)
                    if (input.first == at) pending.push_back(source);
            }
            return false;
        };
        size_t dropped = 0;
        for (int c = 0; c < connections; ++c) {
            const int from = int(random() % patches), to = int(random() % patches), input = int(random() % 4);
            // By text "connection_10" comes before "connection_2". The expected result follows the
            // numbers, so the load has to take connections in numeric order to match it.
            stated["connection_" + std::to_string(c + 1)] =
                Value(D{{"sourceNode", Value("n" + std::to_string(from))}, {"sourcePort", Value("out")},
                        {"destinationNode", Value("n" + std::to_string(to))},
                        {"destinationPort", Value("in" + std::to_string(input))}});
            // The source is searched for the destination. With n0 into n1 kept, n1 into n0 asks
            // reaches(0, 1): n1 is fed by n0, so the connection would close a loop and is dropped.
            if (from == to || expected.count({to, input}) || reaches(to, from)) ++dropped;
            else expected[{to, input}] = from;
        }
        const Value file(D{{"rootPatch", Value(D{{"class", Value("QCPatch")},
                                                  {"state", Value(D{{"nodes", Value(nodes)}, {"connections", Value(stated)}})}})}});
        const auto composition = QCComposition::compositionWithDictionary(file);
        ASSERT_TRUE(composition);
        EXPECT_EQ(composition->droppedConnections(), dropped) << "trial " << trial;
        for (int i = 0; i < patches; ++i)
            for (int input = 0; input < 4; ++input) {
                const QCPort *port = composition->rootPatch().nodeForKey("n" + std::to_string(i))->inputPort("in" + std::to_string(input));
                // No entry means that no connection to this input was kept, which must appear as a
                // port without a source.
                const auto found = expected.find({i, input});
                const std::string source = port->source() ? port->source()->owner().key() : "none";
                EXPECT_EQ(source, found == expected.end() ? "none" : "n" + std::to_string(found->second))
                    << "trial " << trial << ", patch " << i << ", input " << input;
            }
    }
}

TEST(QCComposition, BadExpressionGivesZeroAndOneLogLine) {
    LogCapture log;
    QuartzComposition file;
    // The bracket is never closed, so the expression cannot be parsed. The patch still loads and
    // publishes its result.
    QuartzPatch &expression = file.rootPatch().addPatchWithClass("QCExpression", Value(D{{"expression", Value("a * (2 +")}}));
    expression.publishOutputPort("outputResult", "result");
    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    // Rendering three times shows that the message belongs to the expression and is not repeated
    // for each frame.
    for (double at : {0.0, 1.0, 2.0}) {
        renderer->renderAtTime(at, Value());
        EXPECT_EQ(renderer->valueForOutputKey("result"), Value(0.0));
    }
    EXPECT_EQ(log.count("Bad expression \"a * (2 +\""), 1u);
}

// An idle patch that asks to run again one second after its last run.
class EverySecondPatch : public QCPatch {
  public:
    explicit EverySecondPatch(const Value &state) : QCPatch("TestEverySecond", state) {
        setModes(QCExecutionMode::Processor, QCTimeMode::Idle);
        addOutput("outputRuns", QCPortType::Index, Value(0));
    }

  protected:
    bool execute(double time) override {
        // Sets the next due time from the time of the actual run, so a late run moves all later
        // ones with it.
        next_ = time + 1;
        return true;
    }
    // Starts at 0, which makes the patch due at the first render at time 0.
    std::optional<double> executionTimeForTime(double) override { return next_; }
    double next_ = 0;
};

TEST(QCComposition, IdlePatchesRunWhenTheirTimeIsDue) {
    QCPatchRegistry::shared().registerClass({"TestEverySecond", "Every Second", QCExecutionMode::Processor, QCTimeMode::Idle,
                                             [](const Value &state) { return std::make_unique<EverySecondPatch>(state); }});
    QuartzComposition file;
    const std::string key = file.rootPatch().addPatchWithClass("TestEverySecond").key();
    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    const QCPatch *idle = renderer->rootPatch().nodeForKey(key);
    ASSERT_TRUE(idle);
    std::vector<uint64_t> runs;
    for (double at : {0.0, 0.5, 0.99, 1.0, 1.5, 2.25, 2.5, 3.2}) {
        renderer->renderAtTime(at, Value());
        runs.push_back(idle->executions());
    }
    // The runs are at 0, 1.0 and 2.25. The last one was late and sets the next to 3.25, so the
    // render at 3.2 comes too early and the count stays at 3.
    EXPECT_EQ(runs, (std::vector<uint64_t>{1, 1, 1, 2, 2, 3, 3, 3}));
    EXPECT_DOUBLE_EQ(idle->lastTime(), 2.25);
}

TEST(QCComposition, DesignerEditsARunningGraph) {
    QuartzComposition file;
    file.rootPatch().addPatchWithClass("QCTime").publishOutputPort("outputTime", "t");
    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    QCPatch &root = renderer->rootPatch();
    // A node added to a live graph is given its key on being added, here the first one for its
    // class.
    QCPatch &expression = root.addNode(renderer->makePatch("QCSplitter"));
    EXPECT_EQ(expression.key(), "QCSplitter_1");
    QCPatch *time = root.nodeForKey("QCTime_1");
    ASSERT_TRUE(time);
    EXPECT_TRUE(root.canConnect(*time->outputPort("outputTime"), *expression.inputPort("input")));
    EXPECT_TRUE(root.connect(*time->outputPort("outputTime"), *expression.inputPort("input")));
    // The same pair is refused the second time because the input now has a source.
    EXPECT_FALSE(root.canConnect(*time->outputPort("outputTime"), *expression.inputPort("input")));
    // The time patch already feeds the splitter, so even a connection to its "_enable" input would
    // make a loop.
    EXPECT_FALSE(root.canConnect(*expression.outputPort("output"), *time->inputPort("_enable"))); // a cycle
    // Removing the node also clears the connection into the splitter. The pointer held in time
    // must not be used after this.
    EXPECT_TRUE(root.removeNode("QCTime_1"));
    EXPECT_EQ(expression.inputPort("input")->source(), nullptr);
    // The key is gone, so a second removal reports that there was nothing to remove.
    EXPECT_FALSE(root.removeNode("QCTime_1"));
    renderer->renderAtTime(0, Value());
}

TEST(QCComposition, RegistryNamesItsClasses) {
    EXPECT_EQ(QCPatchRegistry::shared().displayNameForClass("QCExpression"), "Mathematical Expression");
    EXPECT_FALSE(QCPatchRegistry::shared().displayNameForClass("QCUnheardOfPatch"));
    auto colour = QCPatchRegistry::shared().makePatch("QCColorFromComponents", Value());
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->inputPort("inputAlpha")->value(), Value(1.0));
    // Made from a null state, the time line has no curves but still has its time input.
    EXPECT_TRUE(QCPatchRegistry::shared().makePatch("QCTimeLine", Value())->inputPort("_time"));
    // A class that the runtime does not run gives a placeholder here, not a null pointer.
    EXPECT_TRUE(QCPatchRegistry::shared().makePatch("QCJavaScript", Value())->isPlaceholder());
}

TEST(QCRenderer, InputsSetFromAnotherThreadAreAppliedAtTheNextRender) {
    QuartzComposition file;
    QuartzPatch &root = file.rootPatch();
    QuartzPatch &expression = root.addPatchWithClass("QCExpression", Value(D{{"expression", Value("a * 2")}}));
    expression.publishPort("a", "a", std::nullopt);
    expression.publishOutputPort("outputResult", "twice");
    auto renderer = rendererFor(file);
    ASSERT_TRUE(renderer);
    // Taken on the thread that renders, so the observer can tell whether it was called from the
    // setter instead.
    const std::thread::id renderingThread = std::this_thread::get_id();
    // Atomic because the test has to stay well defined even if the observer is called on the other
    // thread, which is the very thing it looks for.
    std::atomic<bool> observedElsewhere{false};
    std::atomic<int> observed{0};
    renderer->addOutputObserver("twice", [&](const std::string &, const Value &) {
        if (std::this_thread::get_id() != renderingThread) observedElsewhere = true;
        ++observed;
    });
    std::atomic<bool> done{false};
    std::thread setter([&] {
        // Setting and reading overlap with rendering on purpose. Which values are rendered in
        // between depends on timing, so only the last one is compared.
        for (int i = 1; i <= 2000; ++i) {
            renderer->setValue(Value(i), "a");
            renderer->valueForInputKey("a");
            renderer->valueForOutputKey("twice");
        }
        done = true;
    });
    // Goes on until the setter has finished and for at least 10 frames, so a very quick setter
    // still leaves some renders.
    for (int frame = 0; !done || frame < 10; ++frame) renderer->renderAtTime(frame / 25.0, Value());
    setter.join();
    // Comes after the join, so the last value set is sure to be waiting: this render takes up 2000
    // and gives 4000.
    renderer->renderAtTime(1000, Value());
    EXPECT_EQ(renderer->valueForInputKey("a"), Value(2000.0));
    EXPECT_EQ(renderer->valueForOutputKey("twice"), Value(4000.0));
    // At least one call is certain: if no earlier frame saw a change, the final render did.
    EXPECT_GT(observed.load(), 0);
    EXPECT_FALSE(observedElsewhere.load());
}

} // namespace
