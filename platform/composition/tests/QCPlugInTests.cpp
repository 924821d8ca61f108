// Plug-in patches: ports from the class's table and at run time, settings
// through the file, the execution calls and the context's user information,
// file location and image providers; loading bundles.
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQCPlugIn.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace zuv;
using D = Value::Dictionary;
using A = Value::Array;

// What the test plug-ins did, in order.
std::vector<std::string> &calls() {
    // The list lives for the whole process and any test that renders a summing patch adds to it,
    // so a test that compares it has to clear it first.
    static std::vector<std::string> list;
    return list;
}

// A patch whose "portCount" setting makes that many inputs "inputValue_<n>";
// it outputs their sum and the inputs that changed since its last execution.
class SummingPlugIn : public QCPlugIn {
  public:
    static QCPlugInClass plugInClass() {
        QCPlugInClass c;
        c.name = "TestSummingPlugIn";
        c.attributes = {{QCPlugInAttributeNameKey, Value("Summing")},
                        {QCPlugInAttributeDescriptionKey, Value("Sums")}};
        c.executionMode = QCPlugInExecutionMode::Processor;
        c.timeMode = QCPlugInTimeMode::TimeBase;
        c.ports = {{"inputLabel", QCPortType::String, {{QCPortAttributeNameKey, Value("Label")}}},
                   {"inputMode",
                    QCPortType::Index,
                    {{QCPortAttributeNameKey, Value("Mode")},
                     {QCPortAttributeDefaultValueKey, Value(1)},
                     {QCPortAttributeMaximumValueKey, Value(1)},
                     {QCPortAttributeMenuItemsKey, Value(A{Value("Off"), Value("On")})}}},
                   {"outputSum", QCPortType::Number, {{QCPortAttributeNameKey, Value("Sum")}}},
                   {"outputChanged", QCPortType::String, {{QCPortAttributeNameKey, Value("Changed")}}}};
        // Only inputMode is named here, which puts it ahead of inputLabel although the port table
        // declares inputLabel first.
        c.sortedPropertyPortKeys = {"inputMode"};
        // Both names are offered as settings, but only portCount has a case in valueForKey and
        // setValueForKey; note falls through to the base class, which gives the settings test a
        // key without a value.
        c.plugInKeys = std::vector<std::string>{"portCount", "note"};
        c.create = [] { return std::make_unique<SummingPlugIn>(); };
        return c;
    }
    Value valueForKey(const std::string &key) const override {
        if (key == "portCount") return Value(int64_t(count_));
        return QCPlugIn::valueForKey(key);
    }
    // Brings the run-time ports in line with the new count by touching only the difference. Going
    // from 3 to 2 removes inputValue_2 and adds nothing; going from 0 to 3 adds inputValue_0 to
    // inputValue_2. Ports that stay keep their values, and at most one of the two loops runs. Keys
    // other than portCount are ignored.
    void setValueForKey(const Value &value, const std::string &key) override {
        if (key != "portCount") return;
        // The clamp works on the 64-bit value before the narrowing to int, so -1 becomes 0 and 100
        // becomes 16.
        const int count = int(std::clamp<int64_t>(value.toInteger(), 0, 16));
        for (int i = count; i < count_; ++i)
            removeInputPortForKey("inputValue_" + std::to_string(i));
        for (int i = count_; i < count; ++i)
            addInputPortWithType(QCPortType::Number, "inputValue_" + std::to_string(i),
                                 {{QCPortAttributeNameKey, Value("Value " + std::to_string(i))}});
        // Stored last, because both loops need the old count to know which ports exist.
        count_ = count;
    }
    bool startExecution(QCPlugInContext &context) override {
        calls().push_back("start");
        // Publishes the count as it is at start, so a test can tell from the user information that
        // the settings were applied before execution began.
        context.setUserInfoValue(Value(int64_t(count_)), "test.count");
        return true;
    }
    void enableExecution(QCPlugInContext &) override { calls().push_back("enable"); }
    void disableExecution(QCPlugInContext &) override { calls().push_back("disable"); }
    void stopExecution(QCPlugInContext &) override { calls().push_back("stop"); }
    // Adds up the run-time inputs and lists the changed keys in a fixed order: label, mode, then
    // the values by index. Each key is followed by a space, so a change of inputValue_1 alone
    // gives "inputValue_1 " and no change gives an empty string. The label and the mode are
    // reported but don't enter the sum.
    bool execute(QCPlugInContext &context, double, const Value &arguments) override {
        double sum = 0;
        std::string changed;
        for (const std::string &key : {std::string("inputLabel"), std::string("inputMode")})
            if (didValueForInputKeyChange(key)) changed += key + " ";
        for (int i = 0; i < count_; ++i) {
            const std::string key = "inputValue_" + std::to_string(i);
            sum += valueForInputKey(key).toReal();
            if (didValueForInputKeyChange(key)) changed += key + " ";
        }
        // The arguments are those handed to renderAtTime, and the entry is optional: inputs of 1.5
        // and 0 with an add of 10 give 11.5.
        if (const Value *add = arguments.find("add")) sum += add->toReal();
        setValueForOutputKey(Value(sum), "outputSum");
        setValueForOutputKey(Value(changed), "outputChanged");
        // Kept in a member because the context is only at hand during execution; the location test
        // reads it after rendering a frame. It stays empty when the composition has no location.
        lastURL = context.compositionURL();
        return true;
    }
    std::optional<std::string> lastURL;

  private:
    int count_ = 0;
};

// A patch that hands out an 8 x 1 image, four blue pixels, then four red:
// over a BGRA buffer, or over a texture of the context.
class ImagePlugIn : public QCPlugIn {
  public:
    // Counts the release callbacks of both variants together. It is static so that the callbacks,
    // which capture nothing, can reach it; a test sets it back to 0 before each variant.
    static int released;
    explicit ImagePlugIn(bool texture) : texture_(texture) {}
    static QCPlugInClass plugInClass(bool texture) {
        QCPlugInClass c;
        c.name = texture ? "TestTextureImagePlugIn" : "TestImagePlugIn";
        c.attributes = {{QCPlugInAttributeNameKey, Value("Image")}};
        c.executionMode = QCPlugInExecutionMode::Provider;
        c.ports = {{"outputImage", QCPortType::Image, {{QCPortAttributeNameKey, Value("Image")}}}};
        // The flag is captured by value because the factory is called long after plugInClass has
        // returned.
        c.create = [texture] { return std::make_unique<ImagePlugIn>(texture); };
        return c;
    }
    bool execute(QCPlugInContext &context, double, const Value &) override {
        // The image is handed over once and stays on the output. Without this check every further
        // execution would make another buffer or texture, and the release count would no longer be
        // 1. A failed hand-over leaves the flag false, so the next execution tries again.
        if (valueSet_) return true;
        if (texture_) {
            uint8_t rgba[32];
            for (int x = 0; x < 8; ++x) {
                const uint8_t pixel[4] = {uint8_t(x < 4 ? 0 : 255), 0, uint8_t(x < 4 ? 255 : 0), 255};
                std::copy(pixel, pixel + 4, rgba + 4 * x);
            }
            // Needs a current GL context. The texture isn't deleted here; that is left to the
            // release callback below.
            const GLuint name = test::makeTexture(GL_TEXTURE_2D, 8, 1, rgba);
            auto image = context.outputImageProviderFromTexture(
                name, GL_TEXTURE_2D, 8, 1, false,
                [](const void *address, void *) {
                    ++released;
                    // For a texture the address argument carries the texture's name as a number,
                    // so it is cast back and never dereferenced.
                    const GLuint texture = GLuint(reinterpret_cast<uintptr_t>(address));
                    glDeleteTextures(1, &texture);
                },
                nullptr, context.colorSpace(), false);
            return valueSet_ = setImageForOutputKey(image, "outputImage");
        }
        // The pixels are on the heap because the provider refers to them after this method has
        // returned; the release callback frees them with the matching delete[]. The size is one
        // row of 8 pixels at 4 bytes, which is also the 32 bytes per row passed below.
        auto *pixels = new uint8_t[32];
        for (int x = 0; x < 8; ++x) {
            // The bytes are in B, G, R, A order, so 255 in the first place is blue and in the
            // third place red, the reverse of the texture branch.
            const uint8_t bgra[4] = {uint8_t(x < 4 ? 255 : 0), 0, uint8_t(x < 4 ? 0 : 255), 255};
            std::copy(bgra, bgra + 4, pixels + 4 * x);
        }
        auto image = context.outputImageProviderFromBuffer(
            QCPlugInContext::PixelFormat::BGRA8, 8, 1, pixels, 32,
            [](const void *address, void *) {
                ++released;
                delete[] static_cast<const uint8_t *>(address);
            },
            nullptr, context.colorSpace(), true);
        valueSet_ = setImageForOutputKey(image, "outputImage");
        return valueSet_;
    }

  private:
    bool texture_;
    bool valueSet_ = false;
};
int ImagePlugIn::released = 0;

// The static's initializer runs on the first call only, so every test can call this without
// registering a class twice. The two image variants have different names and therefore become
// separate entries in the registry.
void registerTestClasses() {
    static const bool once = [] {
        registerPlugInClass(QCPatchRegistry::shared(), SummingPlugIn::plugInClass());
        registerPlugInClass(QCPatchRegistry::shared(), ImagePlugIn::plugInClass(false));
        registerPlugInClass(QCPatchRegistry::shared(), ImagePlugIn::plugInClass(true));
        return true;
    }();
    (void)once;
}

// Makes the patch through the registry, as loading a file does, with the given state dictionary.
// The cast is unchecked and relies on the identifier being registered through registerPlugInClass;
// if no patch is made, the result is null.
std::unique_ptr<QCPlugInPatch> makeSumming(const Value &state = Value(D{})) {
    registerTestClasses();
    std::unique_ptr<QCPatch> patch = QCPatchRegistry::shared().makePatch("TestSummingPlugIn", state);
    return std::unique_ptr<QCPlugInPatch>(static_cast<QCPlugInPatch *>(patch.release()));
}

// A composition of one plug-in patch (from its file dictionary) whose outputs are published.
Value compositionWith(const Value &patch, const std::vector<std::string> &outputs) {
    // Each output is published under its own port key, so valueForOutputKey takes the port's name.
    // The node is always "p", which means the patch's dictionary must carry that key, as
    // patchDictionary("p") gives it.
    A published;
    for (const std::string &key : outputs)
        published.push_back(Value(D{{"key", Value(key)}, {"node", Value("p")}, {"port", Value(key)}}));
    return Value(D{{"rootPatch", Value(D{{"class", Value("QCPatch")},
                                         {"state", Value(D{{"nodes", Value(A{patch})},
                                                           {"publishedOutputPorts", Value(published)}})}})}});
}

TEST(QCPlugIn, PortsComeFromTheClassTableInTheSortedOrderWithTheirAttributes) {
    auto patch = makeSumming();
    ASSERT_TRUE(patch);
    std::vector<std::string> inputs;
    for (const auto &port : patch->inputs())
        inputs.push_back(port->key());
    // _enable and _time are not in the class's table; the patch places them around the property
    // ports.
    EXPECT_EQ(inputs, (std::vector<std::string>{"_enable", "inputMode", "inputLabel", "_time"}));
    const QCPort *mode = patch->inputPort("inputMode");
    EXPECT_EQ(mode->value(), Value(int64_t(1)));
    EXPECT_EQ(mode->description.name, "Mode");
    EXPECT_EQ(mode->description.maximum, 1.0);
    EXPECT_EQ(mode->description.menuItems, (std::vector<std::string>{"Off", "On"}));
    // The table gives this port no default, so a string port starts out empty.
    EXPECT_EQ(patch->inputPort("inputLabel")->value(), Value(""));
    EXPECT_EQ(patch->outputPort("outputSum")->description.name, "Sum");
    const QCPlugInClass &c = patch->plugInClass();
    // The lookup covers the ports of the class's table only; a port added at run time is not found
    // there.
    EXPECT_TRUE(c.attributesForPropertyPortWithKey("outputSum"));
    EXPECT_FALSE(c.attributesForPropertyPortWithKey("inputValue_0"));
    EXPECT_EQ(QCPatchRegistry::shared().displayNameForClass("TestSummingPlugIn"), "Summing");
    EXPECT_EQ(patch->executionMode(), QCExecutionMode::Processor);
    EXPECT_EQ(patch->timeMode(), QCTimeMode::TimeBase);
    // A class registered twice keeps its first registration.
    QCPlugInClass second = SummingPlugIn::plugInClass();
    // The class name stays the same and only the display name differs, so the name read back shows
    // which registration was kept.
    second.attributes[QCPlugInAttributeNameKey] = Value("Other");
    EXPECT_FALSE(registerPlugInClass(QCPatchRegistry::shared(), second));
    EXPECT_EQ(QCPatchRegistry::shared().displayNameForClass("TestSummingPlugIn"), "Summing");
}

TEST(QCPlugIn, SettingsMakePortsAndTravelThroughTheFileWithTheInputValues) {
    auto patch = makeSumming();
    // Setting the count to 3 adds inputValue_0 to inputValue_2, so index 2 is the last port and
    // the one that goes when the count drops to 2.
    patch->plugIn().setSerializedValue(Value(3), "portCount");
    ASSERT_TRUE(patch->inputPort("inputValue_2"));
    EXPECT_EQ(patch->inputPort("inputValue_2")->description.name, "Value 2");
    // inputValue_1 is left alone on purpose of the check below, where it is stored with its
    // initial 0.0.
    patch->inputPort("inputValue_0")->setValue(Value(1.5));
    patch->inputPort("inputValue_2")->setValue(Value(4.0));
    patch->inputPort("inputLabel")->setValue(Value("sum"));
    // Fewer ports remove the last ones; a property port is never removed.
    patch->plugIn().setSerializedValue(Value(2), "portCount");
    EXPECT_FALSE(patch->inputPort("inputValue_2"));
    patch->plugIn().removeInputPortForKey("inputLabel");
    EXPECT_TRUE(patch->inputPort("inputLabel"));

    // The state has three parts: plugInState for the settings, customInputPortStates for the ports
    // made at run time, and ivarInputPortStates for those of the class's table.
    const Value stored = patch->plugIn().patchDictionary("p");
    EXPECT_EQ(*stored.find("class"), Value("QCPlugInPatch"));
    EXPECT_EQ(*stored.find("identifier"), Value("TestSummingPlugIn"));
    const Value &state = *stored.find("state");
    // "note" has no value and is not stored.
    EXPECT_EQ(*state.find("plugInState"), Value(D{{"portCount", Value(int64_t(2))}}));
    EXPECT_EQ(*state.find("customInputPortStates"),
              Value(D{{"inputValue_0", Value(D{{"value", Value(1.5)}})},
                      {"inputValue_1", Value(D{{"value", Value(0.0)}})}}));
    EXPECT_EQ(state.find("ivarInputPortStates")->find("inputLabel")->find("value")->toString(), "sum");

    // Loading re-creates the ports through the setting before the values are applied.
    std::string error;
    auto composition =
        QCComposition::compositionWithDictionary(compositionWith(stored, {"outputSum"}), &error);
    ASSERT_TRUE(composition) << error;
    EXPECT_TRUE(composition->unknownClasses().empty());
    QCRenderer renderer(composition);
    // The sum is 1.5 + 0.0 from the stored inputs plus 10.0 from the arguments, so it comes out
    // right only if the values reached the re-created ports.
    ASSERT_TRUE(renderer.renderAtTime(0, Value(D{{"add", Value(10.0)}})));
    EXPECT_EQ(renderer.valueForOutputKey("outputSum"), Value(11.5));
}

TEST(QCPlugIn, ExecutionCallsComeInOrderAndOnlyChangedInputsReportAChange) {
    calls().clear();
    // The count arrives through the state this time, not through a call on the plug-in, so the
    // ports must exist as soon as the patch is made.
    auto patch = makeSumming(Value(D{{"plugInState", Value(D{{"portCount", Value(2)}})}}));
    auto composition = QCComposition::compositionWithDictionary(
        compositionWith(patch->plugIn().patchDictionary("p"), {"outputChanged", "outputSum"}));
    ASSERT_TRUE(composition);
    {
        // The inner block ends the renderer's life before the last comparison, because disable and
        // stop are expected when it is destroyed. The host's entry passed here and the one the
        // plug-in publishes are read back from the same user information.
        QCRenderer renderer(composition, nullptr, {{"test.host", Value(true)}});
        // Started (and its user information published) before the first frame.
        EXPECT_EQ(calls(), (std::vector<std::string>{"start", "enable"}));
        EXPECT_EQ(renderer.userInfoValue("test.count"), Value(int64_t(2)));
        EXPECT_EQ(renderer.userInfoValue("test.host"), Value(true));
        // On the first frame every input counts as changed, also those that still have their
        // default.
        ASSERT_TRUE(renderer.renderAtTime(0, Value()));
        EXPECT_EQ(renderer.valueForOutputKey("outputChanged"),
                  Value("inputLabel inputMode inputValue_0 inputValue_1 "));
        // The value is set on the renderer's own node; the patch made above served only to produce
        // the dictionary.
        renderer.rootPatch().nodeForKey("p")->inputPort("inputValue_1")->setValue(Value(2.0));
        ASSERT_TRUE(renderer.renderAtTime(0.04, Value()));
        EXPECT_EQ(renderer.valueForOutputKey("outputChanged"), Value("inputValue_1 "));
        ASSERT_TRUE(renderer.renderAtTime(0.08, Value()));
        EXPECT_EQ(renderer.valueForOutputKey("outputChanged"), Value(""));
    }
    // Three frames were rendered, yet start and enable appear once each.
    EXPECT_EQ(calls(), (std::vector<std::string>{"start", "enable", "disable", "stop"}));
}

TEST(QCPlugIn, TheCompositionsLocationIsTheHostsFileEntryElseItsOwnFile) {
    zuv::test::TempFolder folder;
    auto patch = makeSumming();
    const std::string file = folder.file("show.qtz");
    ASSERT_TRUE(
        writePropertyListFile(file, compositionWith(patch->plugIn().patchDictionary("p"), {"outputSum"})));
    auto fromFile = QCComposition::compositionWithFile(file);
    ASSERT_TRUE(fromFile);
    // Renders a frame first, since the plug-in records the location only while executing. The
    // casts rely on node "p" being a summing patch, and the result is a copy that doesn't depend
    // on the renderer.
    auto urlOf = [](QCRenderer &renderer) {
        EXPECT_TRUE(renderer.renderAtTime(0, Value()));
        auto *node = static_cast<QCPlugInPatch *>(renderer.composition().rootPatch().nodeForKey("p"));
        return static_cast<SummingPlugIn &>(node->plugIn()).lastURL;
    };
    QCRenderer own(fromFile);
    EXPECT_EQ(urlOf(own), file);
    // The composition is loaded from the same file, so its own path is available too, and the
    // host's entry has to win over it. The entry is a file URL, while the plug-in sees a plain
    // path.
    QCRenderer designer(QCComposition::compositionWithFile(file), nullptr,
                        {{kCompositionUserInfoFileKey, Value("file:///designs/show.qtz")}});
    EXPECT_EQ(urlOf(designer), "/designs/show.qtz");
    auto bytes = readFileBytes(file);
    ASSERT_TRUE(bytes);
    // The same bytes without a path leave the composition with no location, and the host gives
    // none either.
    QCRenderer fromData(QCComposition::compositionWithData(Value::Data(bytes->begin(), bytes->end())));
    EXPECT_EQ(urlOf(fromData), std::nullopt);
}

TEST(QCPlugIn, ImagesFromABufferOrATextureAreDrawnAndReleasedWithTheRenderer) {
    registerTestClasses();
    std::string error;
    auto context = GLContext::create(&error);
    ASSERT_TRUE(context) << error;
    // Held for the whole test, so it outlasts each renderer in the inner block and still covers
    // the glDeleteTextures call in the release callback.
    GLContext::Lock lock(*context);
    for (const char *identifier : {"TestImagePlugIn", "TestTextureImagePlugIn"}) {
        SCOPED_TRACE(identifier);
        const Value image(
            D{{"class", Value("QCPlugInPatch")}, {"identifier", Value(identifier)}, {"key", Value("p")}});
        // With identity matrices the view runs from -1 to 1 on both axes, so a sprite 2 wide and 2
        // high fills the 8 x 8 target and each image pixel is one column wide.
        const Value sprite(D{
            {"class", Value("QCSprite")},
            {"key", Value("s")},
            {"state",
             Value(D{{"ivarInputPortStates", Value(D{{"inputWidth", Value(D{{"value", Value(2.0)}})},
                                                     {"inputHeight", Value(D{{"value", Value(2.0)}})}})}})}});
        const Value connection(D{{"sourceNode", Value("p")},
                                 {"sourcePort", Value("outputImage")},
                                 {"destinationNode", Value("s")},
                                 {"destinationPort", Value("inputImage")}});
        const Value file(
            D{{"rootPatch",
               Value(D{{"class", Value("QCPatch")},
                       {"state", Value(D{{"nodes", Value(A{image, sprite})},
                                         {"connections", Value(D{{"connection_1", connection}})}})}})}});
        ImagePlugIn::released = 0;
        {
            auto composition = QCComposition::compositionWithDictionary(file, &error);
            ASSERT_TRUE(composition) << error;
            QCRenderer renderer(composition, context);
            test::GLTarget target(8, 8);
            glViewport(0, 0, 8, 8);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            // Clearing to transparent black makes a sprite that wasn't drawn show up as zeros in
            // the comparisons.
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            ASSERT_TRUE(renderer.renderAtTime(0, Value()));
            const std::vector<uint8_t> pixels = target.read();
            // Left half blue, right half red (R G B A bytes).
            EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4 * 8 * 4, pixels.begin() + 4 * 8 * 4 + 4),
                      (std::vector<uint8_t>{0, 0, 255, 255}));
            // Bytes 28 to 31 of the same row are its eighth and last pixel.
            EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4 * 8 * 4 + 28, pixels.begin() + 4 * 8 * 4 + 32),
                      (std::vector<uint8_t>{255, 0, 0, 255}));
            EXPECT_EQ(ImagePlugIn::released, 0);
        }
        // The renderer and the composition are gone here. The count must be exactly 1: 0 would
        // mean a leaked image, 2 a second release.
        EXPECT_EQ(ImagePlugIn::released, 1);
    }
}

TEST(QCPlugIn, BundlesLoadOnlyWhenTheyAreBundlesNobodyElseCanChange) {
    zuv::test::TempFolder folder;
    std::string error;
    EXPECT_FALSE(loadPlugInAtPath(QCPatchRegistry::shared(), folder.file("Missing.plugin"), &error));
    const std::string bundle = folder.file("Broken.plugin");
    // The name would lead out of the bundle's folder, and the load has to fail on the name itself,
    // as the exact message below shows.
    ASSERT_TRUE(zuv::test::writeFile(
        bundle + "/Contents/Info.plist",
        writeXMLPropertyList(Value(D{{"CFBundleExecutable", Value("../evil")}})).value()));
    EXPECT_FALSE(loadPlugInAtPath(QCPatchRegistry::shared(), bundle, &error));
    EXPECT_EQ(error, "the executable's name is not a plain name");
    // Replaces the property list with one that has a plain name, so that loading gets as far as
    // the shared object.
    ASSERT_TRUE(writePropertyListFile(bundle + "/Contents/Info.plist",
                                      Value(D{{"CFBundleExecutable", Value("Broken")}})));
    ASSERT_TRUE(zuv::test::writeFile(bundle + "/Contents/Linux/Broken.so", "not a shared object"));
    // The modes are set explicitly because the umask would otherwise decide them; 0755 leaves
    // write access to the owner alone.
    for (const std::string &path :
         {bundle, bundle + "/Contents", bundle + "/Contents/Linux", bundle + "/Contents/Linux/Broken.so"})
        chmod(path.c_str(), 0755);
    EXPECT_FALSE(loadPlugInAtPath(QCPatchRegistry::shared(), bundle, &error));
    // Only the file's name is looked for, not the whole message.
    EXPECT_NE(error.find("Broken.so"), std::string::npos) << error;
    // The folders: system root, user root, then the program's own.
    const std::vector<std::string> places = plugInFolders();
    // An assertion rather than an expectation, because the next line indexes into the list.
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[1], folders::mapLibraryPath("~/Library/Graphics/Quartz Composer Plug-Ins"));
}

} // namespace
