// Bindings: what a binding records, key-path writes, and writing a value back
// through a binding with and without value transformers.
#include "platform/gui/ZUVBindings.h"

#include <gtest/gtest.h>

#include <memory>

using zuv::gui::BindingOptions;
using zuv::gui::Bindings;
using zuv::gui::ValueTransformer;

namespace {

// The MEMBER properties let name and child be reached by property name, and child gives a key path
// another object to step into.
class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QObject *child MEMBER child)
  public:
    QString name;
    QObject *child = nullptr;
};

// Upper-cases on the way out, lower-cases on the way back when it may.
class CaseTransformer : public ValueTransformer {
  public:
    // The flag changes only what allowsReverseTransformation answers. The reverse method
    // lower-cases either way, so a model that receives "Value" and not "value" shows that the
    // caller heeded the flag.
    explicit CaseTransformer(bool reverses) : reverses_(reverses) {}
    bool allowsReverseTransformation() const override { return reverses_; }
    QVariant transformedValue(const QVariant &value) const override { return value.toString().toUpper(); }
    QVariant reverseTransformedValue(const QVariant &value) const override { return value.toString().toLower(); }

  private:
    bool reverses_;
};

// Part of the expected log text and compared character for character, spacing around & included.
// If the function text in the logged messages changes, this must change with it.
const char *const Function = "static void zuv::gui::Bindings::propagateValue(QObject&, const QVariant&, const std::string&)";

} // namespace

TEST(Bindings, RecordWhatTheyAreBoundToAndWhatClassesExpose) {
    QObject view;
    Model model;
    EXPECT_FALSE(Bindings::infoForBinding(view, "value"));
    Bindings::bind(view, "value", &model, "name");
    auto info = Bindings::infoForBinding(view, "value");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->observedObject, &model);
    EXPECT_EQ(info->observedKeyPath, "name");
    // Binding without options leaves the optional empty instead of holding default options.
    EXPECT_FALSE(info->options);
    Bindings::unbind(view, "value");
    EXPECT_FALSE(Bindings::infoForBinding(view, "value"));

    // Names are exposed per class, and a subclass also answers those of its base: a Model gives
    // name and value, a plain QObject only value. The vectors are compared in order. This test
    // does not take the exposures back.
    Bindings::exposeBinding(QObject::staticMetaObject, "value");
    Bindings::exposeBinding(Model::staticMetaObject, "name");
    EXPECT_EQ(Bindings::exposedBindings(model), (std::vector<std::string>{"name", "value"}));
    EXPECT_EQ(Bindings::exposedBindings(view), (std::vector<std::string>{"value"}));
}

TEST(Bindings, KeyPathWritesFollowObjectProperties) {
    Model top, inner;
    top.child = &inner;
    // The path is walked step by step: child leads from top to inner, and name is then written on
    // inner.
    EXPECT_TRUE(Bindings::setValueForKeyPath(top, "child.name", QString("deep")));
    EXPECT_EQ(inner.name, "deep");
    EXPECT_TRUE(Bindings::setValueForKeyPath(top, "name", QString("top")));
    EXPECT_EQ(top.name, "top");
    // A missing step or key writes nothing and makes no new property.
    EXPECT_FALSE(Bindings::setValueForKeyPath(top, "nothing.name", QString("x")));
    EXPECT_FALSE(Bindings::setValueForKeyPath(top, "missing", QString("x")));
    // QObject::setProperty creates a dynamic property when the name is unknown, so a false answer
    // alone would not prove that nothing was added.
    EXPECT_FALSE(top.property("missing").isValid());
    // The path that worked above now fails, because its first step leads to no object.
    top.child = nullptr;
    EXPECT_FALSE(Bindings::setValueForKeyPath(top, "child.name", QString("x")));
}

// Each row sends "Value" through a fresh view and model. A model left with "value" shows that the
// reverse transformation ran, "Value" that the value passed unchanged, and an empty name that
// nothing was written.
TEST(Bindings, PropagateValueWritesThroughTheBindingOrSaysWhyNot) {
    // Registered for the row that names its transformer; the row with "Nobody" relies on that name
    // being unregistered.
    ValueTransformer::setValueTransformer(std::make_shared<CaseTransformer>(true), "Lower");
    struct Case {
        const char *what;
        bool bound;
        bool observed;
        std::string keyPath;
        std::optional<BindingOptions> options;
        QString written;
        std::string logged;
    };
    // A warning does not stop the write: its row still expects "Value" in the model. The two ERROR
    // rows expect no write.
    const std::string warning = std::string("WARNING: binding \"value\" has value transformer, but it doesn't allow "
                                            "reverse transformations in ") + Function + "\n";
    const Case cases[] = {
        {"not bound", false, true, "name", {}, "", ""},
        {"plain", true, true, "name", {}, "Value", ""},
        {"reversing transformer", true, true, "name", BindingOptions{std::make_shared<CaseTransformer>(true), {}}, "value", ""},
        {"transformer by name", true, true, "name", BindingOptions{nullptr, "Lower"}, "value", ""},
        {"unknown transformer name", true, true, "name", BindingOptions{nullptr, "Nobody"}, "Value", ""},
        {"transformer that cannot reverse", true, true, "name",
         BindingOptions{std::make_shared<CaseTransformer>(false), {}}, "Value", warning},
        {"no observed object", true, false, "name", {}, "",
         std::string("ERROR: NSObservedObjectKey was nil for binding \"value\" in ") + Function + "\n"},
        {"no key path", true, true, "", {}, "",
         std::string("ERROR: NSObservedKeyPathKey was nil for binding \"value\" in ") + Function + "\n"},
    };
    for (const Case &c : cases) {
        QObject view;
        Model model;
        // A row that is not bound skips this and expects silence, while a binding to a null object
        // is recorded and reported when used.
        if (c.bound) Bindings::bind(view, "value", c.observed ? &model : nullptr, c.keyPath, c.options);
        // The capture covers only the call under test, and reading it back ends it, so each round
        // needs its own start.
        testing::internal::CaptureStderr();
        Bindings::propagateValue(view, QString("Value"), "value");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.logged) << c.what;
        // A model never written to holds a null QString, which Qt compares equal to the empty
        // string in the table.
        EXPECT_EQ(model.name, c.written) << c.what;
    }
    // Registering null under a name withdraws it, which keeps the transformer from outliving this
    // test.
    ValueTransformer::setValueTransformer(nullptr, "Lower");
    EXPECT_EQ(ValueTransformer::valueTransformerForName("Lower"), nullptr);
}

TEST(Bindings, GoWithTheirObjectAndForgetADestroyedObservedObject) {
    QObject view;
    auto model = std::make_unique<Model>();
    Bindings::bind(view, "value", model.get(), "name");
    // The model dies while still bound. The binding must then act as if it had no observed object
    // and log the error, not follow the old pointer.
    model.reset();
    testing::internal::CaptureStderr();
    Bindings::propagateValue(view, QString("x"), "value");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NSObservedObjectKey was nil"), std::string::npos);
}

#include "BindingsTests.moc"
