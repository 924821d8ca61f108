// The renderer registry: providers asked in order under the context's lock,
// none taken means no renderer; observers of a renderer's outputs.
#include "platform/composition/ZUVCompositionRenderer.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// A composition with one input "in" and one output "out" = in * 2 after a render.
class DoublingRenderer : public CompositionRenderer {
  public:
    std::vector<std::string> inputKeys() const override { return {"in"}; }
    std::vector<std::string> outputKeys() const override { return {"out"}; }
    // A refused value leaves in_ as it was; the next render then finds nothing changed.
    bool setValue(const Value &value, const std::string &key) override {
        if (key != "in" || !value.isNumber()) return false;
        in_ = value.toReal();
        return true;
    }
    Value valueForInputKey(const std::string &key) const override { return key == "in" ? Value(in_) : Value(); }
    Value valueForOutputKey(const std::string &key) const override { return key == "out" ? Value(out_) : Value(); }
    bool renderAtTime(double, const Value &) override {
        // Observers are told only of a change. Both fields start at 0, so a render before any
        // input is set tells them nothing.
        if (out_ != in_ * 2) {
            out_ = in_ * 2;
            outputChanged("out", out_);
        }
        return true;
    }

  private:
    double in_ = 0, out_ = 0;
};

// Takes files and data that start with its tag; records whether the context was locked when asked.
class TagProvider : public CompositionRendererProvider {
  public:
    explicit TagProvider(std::string tag) : tag_(std::move(tag)) {}
    std::shared_ptr<CompositionRenderer> rendererForFile(const std::string &path, GLContext &context) override {
        return make(path, context);
    }
    std::shared_ptr<CompositionRenderer> rendererForData(const Value::Data &data, GLContext &context) override {
        return make(std::string(data.begin(), data.end()), context);
    }
    int asked = 0;
    bool askedUnlocked = false;
    std::string tag_;

  private:
    std::shared_ptr<CompositionRenderer> make(const std::string &what, GLContext &context) {
        ++asked;
        // Accumulated with |=, so one unlocked call stays on record whatever the later calls look
        // like.
        askedUnlocked |= !context.isLockedByCurrentThread();
        // A null result is the refusal that sends the registry on to the next provider.
        return what.starts_with(tag_) ? std::make_shared<DoublingRenderer>() : nullptr;
    }
};

class Registry : public testing::Test {
  protected:
    void SetUp() override {
        context = GLContext::create(&error);
        ASSERT_TRUE(context) << error;
    }
    void TearDown() override {
        // The registry outlives the fixture, so providers left in it would be asked in later
        // tests. One that a test has already removed is unregistered here a second time.
        for (auto &p : registered) CompositionRendererRegistry::unregisterProvider(p);
    }
    std::shared_ptr<TagProvider> add(const std::string &tag) {
        auto p = std::make_shared<TagProvider>(tag);
        CompositionRendererRegistry::registerProvider(p);
        registered.push_back(p);
        return p;
    }
    std::string error;
    std::shared_ptr<GLContext> context;
    std::vector<std::shared_ptr<TagProvider>> registered;
};

} // namespace

TEST_F(Registry, WithoutProvidersThereIsNoRenderer) {
    EXPECT_EQ(CompositionRendererRegistry::rendererForFile("/tmp/a.qtz", *context), nullptr);
    EXPECT_EQ(CompositionRendererRegistry::rendererForData(Value::Data{1, 2, 3}, *context), nullptr);
}

TEST_F(Registry, AsksProvidersInOrderUnderTheLockUntilOneTakesIt) {
    auto first = add("a"), second = add("b");
    // The first provider refuses "b.qtz" and the second takes it, so each has been asked once.
    EXPECT_TRUE(CompositionRendererRegistry::rendererForFile("b.qtz", *context));
    EXPECT_EQ(first->asked, 1);
    EXPECT_EQ(second->asked, 1);
    // The bytes spell "ax", which matches the first provider's tag "a", so the second one's count
    // stays at 1.
    EXPECT_TRUE(CompositionRendererRegistry::rendererForData(Value::Data{'a', 'x'}, *context));
    EXPECT_EQ(first->asked, 2);
    EXPECT_EQ(second->asked, 1); // the first took it
    // Neither tag fits, so both providers are asked before the answer is null; the counts are 3
    // and 2 after this.
    EXPECT_FALSE(CompositionRendererRegistry::rendererForFile("c.qtz", *context));
    EXPECT_FALSE(first->askedUnlocked || second->askedUnlocked);
    EXPECT_FALSE(context->isLockedByCurrentThread());

    CompositionRendererRegistry::unregisterProvider(second);
    // The first provider is still registered but refuses "b.qtz", so without the second no
    // renderer is found.
    EXPECT_FALSE(CompositionRendererRegistry::rendererForFile("b.qtz", *context));
}

TEST(CompositionRenderer, ObserversHearTheirOutputUntilRemoved) {
    DoublingRenderer renderer;
    std::vector<double> heard;
    const uint64_t token =
        renderer.addOutputObserver("out", [&](const std::string &key, const Value &v) {
            EXPECT_EQ(key, "out");
            heard.push_back(v.toReal());
        });
    int otherKey = 0;
    // An observer under a key this renderer does not report; its count would show keys being mixed
    // up.
    renderer.addOutputObserver("other", [&](const std::string &, const Value &) { ++otherKey; });
    EXPECT_NE(token, 0u);
    // Both refusals leave the input at 0: the first for its type, the second for its key.
    EXPECT_FALSE(renderer.setValue(Value("x"), "in"));
    EXPECT_FALSE(renderer.setValue(Value(1.0), "missing"));
    ASSERT_TRUE(renderer.setValue(Value(1.5), "in"));
    // The input 1.5 turns the output from 0 to 3, which is the one value the observer hears.
    renderer.renderAtTime(0, Value());
    renderer.renderAtTime(0.04, Value()); // unchanged: nothing heard
    renderer.removeOutputObserver(token);
    renderer.setValue(Value(4.0), "in");
    // The output goes to 8 here, but with the token removed heard keeps its single 3.0.
    renderer.renderAtTime(0.08, Value());
    EXPECT_EQ(heard, std::vector<double>{3.0});
    EXPECT_EQ(otherKey, 0);
    EXPECT_EQ(renderer.valueForOutputKey("out").toReal(), 8.0);
}
