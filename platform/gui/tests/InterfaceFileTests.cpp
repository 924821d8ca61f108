// Interface files: objects of registered classes, outlets and actions the
// owner declares connected before the first awakeFromNib(), bad files refused.
#include "platform/base/ZUVBundle.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "platform/gui/ZUVInterfaceFile.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace zuv;
using namespace zuv::gui;

namespace {
// Shared by the whole test program: any TestButton that wakes adds a line, so a test that reads
// the log must clear it first.
std::vector<std::string> awakeLog;

// The class needs its meta-object for the invokable methods and for qobject_cast. As it is
// declared in a .cpp file, the .moc include at the end of the file has to stay.
class TestButton : public QPushButton, public ActionSender {
    Q_OBJECT
  public:
    // The connection is only stored, not tied to the button's click, so a test sends it by hand
    // and can inspect its target.
    void setTargetAction(TargetAction ta) override { targetAction = std::move(ta); }
    TargetAction targetAction;
    QPointer<QObject> partner;
    // Writes down which connections exist at the moment of waking, for example "ok target partner"
    // for a button with both and "cancel target" for one without a partner.
    Q_INVOKABLE void awakeFromNib() {
        // Every connection is made before the first object wakes.
        awakeLog.push_back(objectName().toStdString() + (targetAction.target ? " target" : "") +
                           (partner ? " partner" : ""));
    }
    // Gives "cancel" something to call on another button, so that an action can target an object
    // of the file and not just the owner.
    Q_INVOKABLE void toggle(QObject *) {}
};

class TestOwner : public QObject {
    Q_OBJECT
  public:
    QPointer<QWidget> window;
    QObject *lastSender = nullptr;
    Q_INVOKABLE void press(QObject *sender) { lastSender = sender; }
    // Callable by name, yet left out of the actions the Fixture declares. A file naming it must be
    // refused: being invokable is not enough for a method of the owner.
    Q_INVOKABLE void secret(QObject *) {}
};

// Built on the first call and never deleted, so the registered functions stay valid for every
// test. Keeping it apart from ClassRegistry::shared() means these test classes are known only to
// loads that are handed this registry.
ClassRegistry &testRegistry() {
    static ClassRegistry *registry = [] {
        auto *r = new ClassRegistry;
        r->registerClass("View", [](const Coder &c) {
            auto *w = new QWidget;
            w->setObjectName(QString::fromStdString(c.decodeString("name")));
            return w;
        });
        r->registerClass("Object", [](const Coder &) { return new QObject; });
        // The third argument maps outlet names to setters. The static_cast in it relies on the
        // setter being run only for objects that this registration created.
        r->registerClass("Button", [](const Coder &c) {
            auto *b = new TestButton;
            b->setObjectName(QString::fromStdString(c.decodeString("name")));
            b->setText(QString::fromStdString(c.decodeLocalizedString("title")));
            return b;
        }, {{"partner", [](QObject *self, QObject *other) { static_cast<TestButton *>(self)->partner = other; }}});
        return r;
    }();
    return *registry;
}

// What a load needs from the owner's side. The declaration points at owner and its outlet setter
// captures this, so a Fixture must outlive the load and cannot be moved about; the QObject member
// prevents copies.
struct Fixture {
    TestOwner owner;
    InterfaceOwner declared;
    Fixture() {
        declared.object = &owner;
        // The qobject_cast leaves the window null if the file connects something that is not a
        // widget.
        declared.outlets["window"] = [this](QObject *o) { owner.window = qobject_cast<QWidget *>(o); };
        declared.actions = {"press"};
    }
};

// The name serves as id and object name alike. The extra entries are written last, so they win
// over the three defaults when a key occurs twice.
Value button(const char *name, Value::Dictionary extra = {}) {
    Value::Dictionary d{{"class", "Button"}, {"id", name}, {"name", name}};
    for (auto &[k, v] : extra) d[k] = v;
    return Value(d);
}

// The id "win" is the one that file() connects to the owner's window outlet, so the two have to
// change together.
Value window(Value::Array subviews) {
    return Value(Value::Dictionary{{"class", "View"}, {"id", "win"}, {"name", "win"},
                                   {"frame", Value(Value::Array{10, 20, 300, 200})}, {"subviews", Value(subviews)}});
}

// Pass false for ownerOutlet when no object has the id "win"; otherwise the file would also hold
// an outlet to an unknown id, and a test could fail for the wrong reason.
std::string file(Value::Array objects, bool ownerOutlet = true) {
    Value::Dictionary root{{"objects", Value(objects)}};
    if (ownerOutlet)
        root["owner"] = Value(Value::Dictionary{{"outlets", Value(Value::Dictionary{{"window", "win"}})}});
    return *writeXMLPropertyList(Value(root));
}

// A list with one connection; the target is either an object's id or the word "owner".
Value action(const char *name, const char *target) {
    return Value(Value::Array{Value(Value::Dictionary{{"action", name}, {"target", target}})});
}
} // namespace

TEST(InterfaceFile, ConnectsOutletsAndActionsBeforeTheFirstAwake) {
    // Loads in other tests may have left lines behind, whatever order the tests run in.
    awakeLog.clear();
    Fixture f;
    InterfaceFile interface;
    std::string error;
    // The references cross on purpose: "ok" names "cancel" as partner before that button appears
    // in the list, and "cancel" targets "ok". Both can be resolved only once all the objects
    // exist.
    const auto bytes = file({window({button("ok", {{"title", "OK"},
                                                   {"frame", Value(Value::Array{5, 6, 70, 24})},
                                                   {"actions", action("press", "owner")},
                                                   {"outlets", Value(Value::Dictionary{{"partner", "cancel"}})}}),
                                     button("cancel", {{"actions", action("toggle", "ok")}})})});
    ASSERT_TRUE(interface.load(bytes, f.declared, &error, testRegistry())) << error;
    ASSERT_TRUE(f.owner.window);
    EXPECT_EQ(f.owner.window->geometry(), QRect(10, 20, 300, 200));
    auto *ok = qobject_cast<TestButton *>(interface.objectWithId("ok"));
    auto *cancel = qobject_cast<TestButton *>(interface.objectWithId("cancel"));
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->parentWidget(), f.owner.window);
    EXPECT_EQ(ok->geometry(), QRect(5, 6, 70, 24));
    EXPECT_EQ(ok->text(), "OK");
    // The buttons wake in file order, and the first line already has the partner that stands later
    // in the file. Connecting and waking each object in a single pass would lose that word.
    EXPECT_EQ(awakeLog, (std::vector<std::string>{"ok target partner", "cancel target"}));
    // The argument travels through the connection as the sender, which press() keeps.
    EXPECT_TRUE(ok->targetAction.send(ok));
    EXPECT_EQ(f.owner.lastSender, ok);
    EXPECT_EQ(cancel->targetAction.target, ok);
}

TEST(InterfaceFile, BadFilesAreRefusedWithTheReason) {
    // Each row breaks one rule and gives a fragment of the message expected. The rows that pass
    // false to file() contain no object with the id "win", so the standard outlet must be left out
    // for the intended reason to be the one reported.
    const struct {
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"not a plist", "not a property list"},
        {file({Value(Value::Dictionary{{"class", "QProcess"}})}, false), "unknown class \"QProcess\""},
        {file({window({button("ok", {{"actions", action("secret", "owner")}})})}), "does not take the action \"secret\""},
        {file({window({button("ok", {{"actions", action("nothing", "win")}})})}), "has no action \"nothing\""},
        {file({window({button("ok", {{"outlets", Value(Value::Dictionary{{"window", "win"}})}})})}),
         "no class declares the outlet \"window\""},
        {file({window({button("ok", {{"outlets", Value(Value::Dictionary{{"partner", "nobody"}})}})})}),
         "no object has the id \"nobody\""},
        {file({window({button("ok"), button("ok")})}), "used twice"},
        {file({Value(Value::Dictionary{{"class", "View"},
                                       {"subviews", Value(Value::Array{Value(Value::Dictionary{{"class", "Object"}})})}})},
              false),
         "is not a view"},
    };
    for (const auto &c : cases) {
        // A new owner and loader for each row, so nothing set by an earlier row can hide or fake a
        // result.
        Fixture f;
        InterfaceFile interface;
        std::string error;
        EXPECT_FALSE(interface.load(c.bytes, f.declared, &error, testRegistry())) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(f.owner.window) << "a refused file sets no outlet: " << c.reason;
        // Refusal is all or nothing: objects created before the error was found must not be left
        // in the list.
        EXPECT_TRUE(interface.topLevelObjects().empty());
    }
}

TEST(InterfaceFile, NestingAndObjectCountAreCapped) {
    Value nested = window({});
    // The loop wraps the window MaxDepth + 1 times, giving MaxDepth + 2 views inside one another,
    // which is past the cap whether or not the outermost is counted.
    for (int i = 0; i < InterfaceFile::MaxDepth + 1; ++i)
        nested = Value(Value::Dictionary{{"class", "View"}, {"subviews", Value(Value::Array{nested})}});
    Fixture f;
    InterfaceFile interface;
    std::string error;
    EXPECT_FALSE(interface.load(file({nested}), f.declared, &error, testRegistry()));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    // One object over the cap, all side by side, so the depth limit cannot be what refuses them.
    // The parentheses matter: they ask for that many copies of one value.
    Value::Array many(InterfaceFile::MaxObjects + 1, Value(Value::Dictionary{{"class", "View"}}));
    EXPECT_FALSE(interface.load(file(many, false), f.declared, &error, testRegistry()));
    EXPECT_NE(error.find("too many objects"), std::string::npos) << error;
}

TEST(InterfaceFile, CoderReadsAbsentAndMistypedKeysAsZero) {
    // The types are mismatched on purpose: "flag" is a string where a bool is read, "title" a
    // number where a string is read, and the third entry of "frame" is no number.
    const Value object(Value::Dictionary{{"flag", "yes"}, {"count", 7}, {"ratio", 0.5}, {"title", 3},
                                         {"frame", Value(Value::Array{1, 2, "x", 4})}, {"color", "#ff000080"}});
    const Coder coder(object);
    EXPECT_FALSE(coder.decodeBool("flag"));
    EXPECT_FALSE(coder.decodeBool("absent"));
    EXPECT_EQ(coder.decodeInteger("count"), 7);
    EXPECT_EQ(coder.decodeInteger("title"), 3);
    EXPECT_EQ(coder.decodeInteger("flag"), 0);
    EXPECT_EQ(coder.decodeDouble("ratio"), 0.5);
    EXPECT_EQ(coder.decodeString("title"), "");
    // One bad entry voids the whole rectangle; it does not become 1, 2, 0, 4.
    EXPECT_TRUE(coder.decodeRect("frame").isNull());
    // The last two hex digits are the alpha: 80 is 128, so 128/255. An absent colour, unlike an
    // absent number, comes back as no value at all.
    EXPECT_EQ(coder.decodeColor("color")->alpha, 128.0f / 255.0f);
    EXPECT_FALSE(coder.decodeColor("absent"));
}

class TestController : public WindowController {
  public:
    using WindowController::WindowController;
    int loads = 0;

  protected:
    void windowDidLoad() override { ++loads; }
};

TEST(WindowController, LoadsItsWindowFromTheMainBundleOnce) {
    test::TempFolder folder;
    // The controller is given no registry, so the class has to be in the shared one. This
    // registration remains for later tests in the same process.
    ClassRegistry::shared().registerClass("View", [](const Coder &) { return new QWidget; });
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the controller reads it.
    std::ofstream(folder.path() + "/Panel.interface") << file({window({})});
    setenv("ZUV_MAIN_BUNDLE", folder.path().c_str(), 1);
    auto bundle = Bundle::open(folder.path());
    TestController controller("Panel", bundle.get());
    // Constructing the controller reads nothing; the first call of window() does the loading.
    EXPECT_FALSE(controller.isWindowLoaded());
    ASSERT_NE(controller.window(), nullptr) << controller.loadError();
    EXPECT_EQ(controller.window()->geometry(), QRect(10, 20, 300, 200));
    // window() has been called several times by now, so a count of 1 shows that later calls return
    // the window already loaded.
    EXPECT_EQ(controller.loads, 1);
    TestController missing("Absent", bundle.get());
    EXPECT_EQ(missing.window(), nullptr);
    EXPECT_NE(missing.loadError().find("Absent"), std::string::npos);
    // The variable belongs to the process and would otherwise point later tests at a folder that
    // is removed with this one.
    unsetenv("ZUV_MAIN_BUNDLE");
}

TEST(Bundles, NamedImagesAndTexts) {
    test::TempFolder main, kit;
    std::filesystem::create_directories(kit.path() + "/Contents/Resources");
    // The sizes tell the sources apart: 2 is the image set by the program, 3 the main bundle's, 4
    // the kit's.
    QImage red(2, 2, QImage::Format_ARGB32), blue(3, 3, QImage::Format_ARGB32), green(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    green.fill(Qt::green);
    ASSERT_TRUE(blue.save(QString::fromStdString(main.path() + "/Shared.png")));
    ASSERT_TRUE(green.save(QString::fromStdString(kit.path() + "/Contents/Resources/Shared.png")));
    ASSERT_TRUE(green.save(QString::fromStdString(kit.path() + "/Contents/Resources/KitOnly.png")));
    // Only "!Quit" is translated here. That gives the three steps checked below: the main bundle's
    // text, then the English table, then the key itself.
    std::ofstream(main.path() + "/Localizable.strings") << "\"!Quit\" = \"Leave\";\n";
    setenv("ZUV_MAIN_BUNDLE", main.path().c_str(), 1);
    auto kitBundle = Bundle::open(kit.path());
    ASSERT_TRUE(kitBundle);
    EXPECT_EQ(namedImage("Shared", kitBundle.get()).size(), QSize(3, 3)) << "the main bundle comes before the kit";
    // The name may carry its extension; the main folder has no such image, so the kit's is found.
    EXPECT_EQ(namedImage("KitOnly.png", kitBundle.get()).size(), QSize(4, 4));
    setImageName("Shared", red);
    EXPECT_EQ(namedImage("Shared", kitBundle.get()).size(), QSize(2, 2)) << "names the program set come first";
    setImageName("Shared", QImage());
    EXPECT_TRUE(namedImage("Nothing", kitBundle.get()).isNull());
    const std::map<std::string, std::string> english{{"!Quit", "Quit"}, {"!Cancel", "Cancel"}};
    EXPECT_EQ(localizedString("!Quit", &english), "Leave");
    EXPECT_EQ(localizedString("!Cancel", &english), "Cancel");
    EXPECT_EQ(localizedString("!Other", &english), "!Other");
    unsetenv("ZUV_MAIN_BUNDLE");
    // A library's bundle is found beside it: this test links no library with one.
    EXPECT_EQ(libraryBundle(reinterpret_cast<const void *>(&namedImage)), nullptr);
}

#include "InterfaceFileTests.moc"
