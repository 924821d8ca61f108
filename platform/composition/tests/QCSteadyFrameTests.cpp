// Once its textures and buffers exist, a steady frame of the drawing built-ins
// allocates no heap memory: counted by replacing the program's operator new,
// only on the thread that renders and only while the frames run.
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "platform/composition/ZUVQCComposition.h"
#include "platform/composition/ZUVQCPlugIn.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {
// Both variables have constant initialisers, so operator new may read them at any moment, even
// before main, without running an initialiser that could itself allocate.
thread_local bool t_counting = false;
// Grows only while t_counting is set on the same thread. A test zeroes it just before it starts to
// count.
thread_local size_t t_allocations = 0;
} // namespace

// Every form of operator new and delete is replaced, so that all of them
// pair with each other.
namespace {
// Common core of the replaced forms. An alignment of 0 stands for a plain request, and a null
// result is left for the caller to handle. The attempt is counted before the memory is asked for,
// so a failed one counts too.
void *counted(size_t size, size_t alignment = 0) {
    if (t_counting) ++t_allocations;
    // malloc(0) may return null, which countedOrThrow would take for a failure, so a request for
    // nothing asks for one byte.
    size = size ? size : 1;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: 40
    // bytes at alignment 32 give (40 + 31) / 32 * 32 = 64. Smaller alignments are already met by
    // malloc.
    if (alignment > alignof(std::max_align_t)) return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    return std::malloc(size);
}
// The throwing forms must not return null, so a failed allocation turns into bad_alloc here.
void *countedOrThrow(size_t size, size_t alignment = 0) {
    if (void *block = counted(size, alignment)) return block;
    throw std::bad_alloc();
}
} // namespace

void *operator new(size_t size) { return countedOrThrow(size); }
void *operator new[](size_t size) { return countedOrThrow(size); }
// The nothrow forms report failure by null, so they call counted directly.
void *operator new(size_t size, const std::nothrow_t &) noexcept { return counted(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return counted(size); }
void *operator new(size_t size, std::align_val_t alignment) { return countedOrThrow(size, size_t(alignment)); }
void *operator new[](size_t size, std::align_val_t alignment) { return countedOrThrow(size, size_t(alignment)); }
void *operator new(size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return counted(size, size_t(alignment));
}
void *operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t &) noexcept {
    return counted(size, size_t(alignment));
}
// Blocks from malloc and from aligned_alloc are both released by free, which needs neither size
// nor alignment, so the delete forms all have the same body. Releases are not counted.
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, size_t) noexcept { std::free(block); }
void operator delete[](void *block, size_t) noexcept { std::free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete(void *block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void *block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void *block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void *block, size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void *block, std::align_val_t, const std::nothrow_t &) noexcept { std::free(block); }
void operator delete[](void *block, std::align_val_t, const std::nothrow_t &) noexcept { std::free(block); }

namespace {

using namespace zuv;
using D = Value::Dictionary;
using A = Value::Array;

// Builds one patch in its file form. Each input is wrapped in a dictionary of its own:
// {"inputWidth", 32} ends up as state / ivarInputPortStates / inputWidth / value = 32.
Value node(const std::string &key, const std::string &className, D inputs = {}, D state = {}, A nodes = {}) {
    D ports;
    for (auto &[port, value] : inputs) ports[port] = Value(D{{"value", value}});
    // Written even without inputs, as an empty dictionary, and it replaces an entry of that name
    // in the given state.
    state["ivarInputPortStates"] = Value(std::move(ports));
    // A patch without children gets no "nodes" entry at all.
    if (!nodes.empty()) state["nodes"] = Value(std::move(nodes));
    return Value(D{{"key", Value(key)}, {"class", Value(className)}, {"state", Value(std::move(state))}});
}

// Image_1 renders a red sprite into a 32 by 32 image that feeds both a billboard and a dimensions
// patch, while the root draws a clear and a sprite of its own. Three frames set everything up,
// then 47 more are counted.
TEST(QCSteadyFrame, TheDrawingBuiltInsAllocateNothingOnceSetUp) {
    const Value red(D{{"red", Value(1.0)}, {"green", Value(0.0)}, {"blue", Value(0.0)}, {"alpha", Value(1.0)}});
    const Value connection(D{{"sourceNode", Value("Image_1")},
                             {"sourcePort", Value("outputImage")},
                             {"destinationNode", Value("Billboard_1")},
                             {"destinationPort", Value("inputImage")}});
    const Value connection2(D{{"sourceNode", Value("Image_1")},
                              {"sourcePort", Value("outputImage")},
                              {"destinationNode", Value("Dimensions_1")},
                              {"destinationPort", Value("inputImage")}});
    const Value file(D{{"rootPatch",
                        Value(D{{"class", Value("QCPatch")},
                                {"state", Value(D{{"nodes", Value(A{node("Clear_1", "QCClear"),
                                                                     node("Image_1", "QCRenderInImage",
                                                                          D{{"inputWidth", Value(32)}, {"inputHeight", Value(32)}}, {},
                                                                          A{node("Clear_2", "QCClear"),
                                                                            node("Sprite_2", "QCSprite", D{{"inputColor", red}})}),
                                                                     node("Billboard_1", "QCBillboard"),
                                                                     node("Sprite_1", "QCSprite", D{{"inputColor", red}}),
                                                                     node("Dimensions_1", "QCImageDimensions"),
                                                                     node("Viewport_1", "QCRenderingDimensions")})},
                                                  {"connections", Value(D{{"connection_1", connection},
                                                                          {"connection_2", connection2}})}})}})}});
    std::string error;
    auto context = GLContext::create(&error);
    ASSERT_TRUE(context) << error;
    QCComposition::Ptr composition = QCComposition::compositionWithDictionary(file, &error);
    ASSERT_TRUE(composition) << error;
    QCRenderer renderer(composition, context);
    // Held to the end of the test. The target is declared after the lock and so is destroyed
    // before the lock is released.
    GLContext::Lock lock(*context);
    test::GLTarget target(64, 64);
    // Built once, outside the counted span, so that making the dictionary cannot add to the count.
    const Value arguments(D{});
    // The set-up frames, at times 0, 1 and 2. The counted ones use frame / 25.0 and so start at 3
    // / 25 = 0.12.
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(renderer.renderAtTime(frame, arguments));
    t_allocations = 0;
    // Only the render call runs while counting is on. A failing gtest check would build its
    // message on the heap and be counted as well, so the checks wait until counting is off.
    t_counting = true;
    for (int frame = 3; frame < 50; ++frame) renderer.renderAtTime(frame / 25.0, arguments);
    t_counting = false;
    EXPECT_EQ(t_allocations, 0u);
    // The frames did run.
    EXPECT_EQ(composition->rootPatch().nodeForKey("Sprite_1")->executions(), 50u);
    // 3 set-up frames and 47 counted ones make 50. The sprite must have run exactly that often,
    // the billboard at least that often.
    EXPECT_GE(composition->rootPatch().nodeForKey("Billboard_1")->executions(), 50u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A plug-in consumer that reads the host's arguments at every execution.
class ArgumentsReader : public QCPlugIn {
  public:
    // Describes the plug-in for the registry. The name is what a patch gives as its "identifier",
    // and create makes a fresh instance through the factory.
    static QCPlugInClass plugInClass() {
        QCPlugInClass c;
        c.name = "TestSteadyArgumentsReader";
        c.executionMode = QCPlugInExecutionMode::Consumer;
        c.timeMode = QCPlugInTimeMode::None;
        c.ports = {{"inputWidth", QCPortType::Number, {}}, {"inputColor", QCPortType::Color, {}}};
        c.create = [] { return std::make_unique<ArgumentsReader>(); };
        return c;
    }
    // Runs inside the counted frames, so the lookup and the conversion have to manage without the
    // heap too. A missing key gives a null pointer and leaves the counter alone; only a
    // textureTarget of 7 raises it, which shows that the host's arguments arrived.
    bool execute(QCPlugInContext &, double, const Value &arguments) override {
        const Value *target = arguments.find("textureTarget");
        seen += target && target->toInteger() == 7 ? 1 : 0;
        return true;
    }
    // Static because the instances come from the factory and the test holds none of them.
    static inline int seen = 0;
};

// A host's frame: its arguments handed to a plug-in, its inputs set again
// to the values they have, a colour passed from patch to patch.
TEST(QCSteadyFrame, AHostsFrameThroughPlugInPatchesAllocatesNothingOnceSetUp) {
    // Registered before the file that names the class is loaded.
    registerPlugInClass(QCPatchRegistry::shared(), ArgumentsReader::plugInClass());
    const Value toReader(D{{"sourceNode", Value("Color_1")},
                           {"sourcePort", Value("outputColor")},
                           {"destinationNode", Value("Reader_1")},
                           {"destinationPort", Value("inputColor")}});
    // Publishes the reader's inputWidth at the root as "width", the key that the test passes to
    // setValue.
    const Value published(D{{"key", Value("width")}, {"node", Value("Reader_1")}, {"port", Value("inputWidth")}});
    // node() has no parameter for the identifier, which belongs beside "key" and "class" rather
    // than inside the state, so it is added to the finished dictionary.
    Value reader = node("Reader_1", "QCPlugInPatch");
    (*reader.dictionary())["identifier"] = Value("TestSteadyArgumentsReader");
    const Value file(D{{"rootPatch", Value(D{{"class", Value("QCPatch")},
                                             {"state", Value(D{{"nodes", Value(A{node("Color_1", "QCColorFromComponents",
                                                                                      D{{"inputRed", Value(1.0)}}),
                                                                                 reader})},
                                                               {"connections", Value(D{{"connection_1", toReader}})},
                                                               {"publishedInputPorts", Value(A{published})}})}})}});
    std::string error;
    auto context = GLContext::create(&error);
    ASSERT_TRUE(context) << error;
    QCComposition::Ptr composition = QCComposition::compositionWithDictionary(file, &error);
    ASSERT_TRUE(composition) << error;
    QCRenderer renderer(composition, context);
    GLContext::Lock lock(*context);
    test::GLTarget target(64, 64);
    // Keys and texts longer than a string keeps in place.
    const Value arguments(D{{"textureTarget", Value(7)},
                            {"glCoordPerYPixel", Value(0.001)},
                            {"currentName", Value("a clip whose name is longer than a short string")}});
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(renderer.setValue(Value(0.5), "width"));
        ASSERT_TRUE(renderer.renderAtTime(frame, arguments));
    }
    // Cleared after the set-up frames, so that it covers the same 47 frames as the allocation
    // count.
    ArgumentsReader::seen = 0;
    t_allocations = 0;
    t_counting = true;
    // The temporary Value and whatever setValue makes of the key are created inside the counted
    // span, so they must not need the heap either.
    for (int frame = 3; frame < 50; ++frame) {
        renderer.setValue(Value(0.5), "width");
        renderer.renderAtTime(frame / 25.0, arguments);
    }
    t_counting = false;
    EXPECT_EQ(t_allocations, 0u);
    // Frames 3 to 49 are 47 executions, each of which found the arguments.
    EXPECT_EQ(ArgumentsReader::seen, 47);
    EXPECT_EQ(renderer.valueForInputKey("width"), Value(0.5));
    // The 1.0 given to Color_1 as inputRed has come through the connection as the red part of the
    // reader's colour.
    EXPECT_EQ(composition->rootPatch().nodeForKey("Reader_1")->inputPort("inputColor")->value().find("red")->toReal(), 1.0);
}

} // namespace
