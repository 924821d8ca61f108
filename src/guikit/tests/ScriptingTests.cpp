// The scripting hooks: registration with the default scripter, the
// application delegate's scripter, and running a widget's script.
#include "guikit/ZUVBaseView.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "guikit/ZUVGUIKitScriptableObject.h"
#include "platform/base/ZUVPropertyList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Logs the calls as strings in the order they come, so a test can compare the whole exchange with
// one vector. Registering and unregistering log the record's variable, executing logs its
// function, so a mix-up of the two names would show.
struct RecordingScripter : ZUVGUIKitScripter {
    std::vector<std::string> calls;
    // Returned by the execute call; a test flips it to prove that the result of sendAction is the
    // scripter's own answer.
    bool answer = true;
    void registerScriptableObject(ZUVGUIKitScriptableObject &record) override {
        calls.push_back("register " + record.variable());
    }
    void unregisterScriptableObject(ZUVGUIKitScriptableObject &record) override {
        calls.push_back("unregister " + record.variable());
    }
    bool executeFunctionForScriptableObject(ZUVGUIKitScriptableObject &record) override {
        calls.push_back("execute " + record.function());
        return answer;
    }
};

// Delegate and scripter provider in one object, so handing it to setDelegate is enough to make the
// provider reachable.
struct ProvidingDelegate : zuv::gui::ApplicationDelegate, ZUVGUIKitScripterProvider {
    std::shared_ptr<ZUVGUIKitScripter> provided;
    // Counts the requests, which shows whether a record asks the delegate again after it has been
    // answered.
    int asked = 0;
    std::shared_ptr<ZUVGUIKitScripter> ZUVGUIKitDefaultScripter() override {
        ++asked;
        return provided;
    }
};

// Q_OBJECT in a source file needs the moc output included at the end of this file, or the
// meta-object has no definition. Q_INVOKABLE makes didPress findable by its name.
class PressOwner : public QObject {
    Q_OBJECT
  public:
    Q_INVOKABLE void didPress(QObject *) {}
};

// Every test starts without a default scripter and without a delegate.
class Scripting : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The default scripter and the application are shared by the tests of the process. The
    // delegates are locals of the test bodies, so the application must not keep their addresses
    // from one test to the next.
    static void reset() {
        ZUVGUIKitScriptableObject::setDefaultScripter(nullptr);
        zuv::gui::Application::shared()->setDelegate(nullptr);
    }
    // A base view as an interface file would give it: the hook's names archived.
    static std::unique_ptr<ZUVBaseView> decodedView(const std::string &variable, const std::string &function) {
        // The value has to start as a dictionary; writing through the subscripts then builds the
        // nested one, giving {scriptable: {variable, function}}.
        zuv::Value archive{zuv::Value::Dictionary{}};
        archive["scriptable"]["variable"] = variable;
        archive["scriptable"]["function"] = function;
        return std::make_unique<ZUVBaseView>(zuv::gui::Coder(archive));
    }
};

} // namespace

TEST_F(Scripting, ARecordWithBothNamesRegistersOnAwakeAndAnswersWithTheScripter) {
    auto scripter = std::make_shared<RecordingScripter>();
    ZUVGUIKitScriptableObject::setDefaultScripter(scripter);
    auto view = decodedView("playButton", "onPlay");
    EXPECT_EQ(view->scriptable()->representedObject(), view.get());
    // Registration waits for this call; decoding alone has linked the record to its view but sent
    // nothing.
    view->awakeFromNib();
    EXPECT_TRUE(view->scriptable()->isRegisteredWithScripter());
    EXPECT_TRUE(view->sendAction());
    scripter->answer = false;
    EXPECT_FALSE(view->sendAction());
    // The log can still be read afterwards because the test holds its own reference to the
    // scripter.
    view.reset(); // the record unregisters when it goes
    EXPECT_EQ(scripter->calls, (std::vector<std::string>{"register playButton", "execute onPlay", "execute onPlay",
                                                         "unregister playButton"}));
}

TEST_F(Scripting, AFunctionWithoutAVariableNeverReachesTheScripter) {
    auto scripter = std::make_shared<RecordingScripter>();
    ZUVGUIKitScriptableObject::setDefaultScripter(scripter);
    // The scripter would answer true, so the false from sendAction below shows that the empty
    // variable stops the call before it gets there.
    auto view = decodedView("", "onPlay");
    view->awakeFromNib();
    EXPECT_FALSE(view->scriptable()->isRegisteredWithScripter());
    EXPECT_FALSE(view->sendAction());
    EXPECT_TRUE(scripter->calls.empty());
}

TEST_F(Scripting, WithoutAnyScripterRegistrationMarksTheRecordAndSendsNothing) {
    ProvidingDelegate delegate; // provides none
    zuv::gui::Application::shared()->setDelegate(&delegate);
    auto record = ZUVGUIKitScriptableObject::initWithVariable("v", "f", nullptr);
    record->registerWithScripter();
    // The flag says that registration has run, not that a scripter knows the record: here it is
    // set although nobody was found.
    EXPECT_TRUE(record->isRegisteredWithScripter());
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_FALSE(record->executeScript());
    EXPECT_EQ(record->scripter(), nullptr);
}

TEST_F(Scripting, TheDelegatesScripterBecomesTheDefault) {
    ProvidingDelegate delegate;
    auto scripter = std::make_shared<RecordingScripter>();
    delegate.provided = scripter;
    zuv::gui::Application::shared()->setDelegate(&delegate);
    auto record = ZUVGUIKitScriptableObject::initWithVariable("v", "f", nullptr);
    // The fixture left no default, so this call has to ask the delegate, and the scripter it gets
    // is stored as the default for later use.
    record->registerWithScripter();
    EXPECT_EQ(ZUVGUIKitScriptableObject::defaultScripter(), scripter);
    EXPECT_EQ(delegate.asked, 1); // kept, not asked again
    EXPECT_TRUE(record->executeScript());
    EXPECT_EQ(scripter->calls, (std::vector<std::string>{"register v", "execute f"}));
}

TEST_F(Scripting, SetScripterMovesTheRegistrationOnlyWhenItChanges) {
    auto first = std::make_shared<RecordingScripter>(), second = std::make_shared<RecordingScripter>();
    auto record = ZUVGUIKitScriptableObject::initWithVariable("v", "f", nullptr);
    // Setting a scripter registers the record by itself, without registerWithScripter. The second
    // call with the same scripter must add nothing to the log.
    record->setScripter(first);
    record->setScripter(first);
    EXPECT_EQ(first->calls, (std::vector<std::string>{"register v"}));
    record->setScripter(second);
    EXPECT_EQ(first->calls, (std::vector<std::string>{"register v", "unregister v"}));
    EXPECT_EQ(second->calls, (std::vector<std::string>{"register v"}));
    // Setting null unregisters from the old scripter and clears the flag, unlike registering while
    // no scripter exists, which sets it.
    record->setScripter(nullptr);
    EXPECT_EQ(second->calls, (std::vector<std::string>{"register v", "unregister v"}));
    EXPECT_FALSE(record->isRegisteredWithScripter());
}

TEST_F(Scripting, AViewDecodedWithoutTheKeyGetsAnEmptyHookAndRegistersNothing) {
    auto scripter = std::make_shared<RecordingScripter>();
    ZUVGUIKitScriptableObject::setDefaultScripter(scripter);
    zuv::Value archive{zuv::Value::Dictionary{}};
    // The braces matter: with parentheses this line would declare a function taking a Coder named
    // archive.
    ZUVBaseView view{zuv::gui::Coder(archive)};
    // The hook exists even when the archive has no key for it, so callers may use it without a
    // null check. With a default scripter set, the empty log below is due to the missing names.
    ASSERT_NE(view.scriptable(), nullptr);
    EXPECT_EQ(view.scriptable()->representedObject(), &view);
    view.awakeFromNib();
    EXPECT_FALSE(view.scriptable()->isRegisteredWithScripter());
    EXPECT_TRUE(scripter->calls.empty());
}

TEST_F(Scripting, TheHookSurvivesArchiving) {
    auto view = decodedView("clock", "tick");
    zuv::Value archive{zuv::Value::Dictionary{}};
    view->encodeWithCoder(archive);
    // Encoded by a base view and decoded by a base control: both read the same key. The
    // represented object comes from the decoding object, so it is the control and not the old
    // view.
    ZUVBaseControl control{zuv::gui::Coder(archive)};
    EXPECT_EQ(control.scriptable()->variable(), "clock");
    EXPECT_EQ(control.scriptable()->function(), "tick");
    EXPECT_EQ(control.scriptable()->representedObject(), &control);
    EXPECT_NE(control.scriptable()->description().find("variable: 'clock' function: 'tick'"), std::string::npos);
}

// Loaded from an interface file, a kit view registers its hook once awoken,
// and a control's action is connected to its own target.
TEST_F(Scripting, InterfaceFilesRegisterHooksAndConnectActions) {
    auto scripter = std::make_shared<RecordingScripter>();
    ZUVGUIKitScriptableObject::setDefaultScripter(scripter);
    // A registry of its own, so the class names in the file resolve to these two factories.
    zuv::gui::ClassRegistry registry;
    registry.registerClass("ZUVBaseView", [](const zuv::gui::Coder &c) { return new ZUVBaseView(c); });
    registry.registerClass("ZUVBaseControl", [](const zuv::gui::Coder &c) { return new ZUVBaseControl(c); });
    using zuv::Value;
    const Value hooked(Value::Dictionary{{"variable", "clock"}, {"function", "tick"}});
    const Value view(Value::Dictionary{{"class", "ZUVBaseView"}, {"id", "view"}, {"scriptable", hooked}});
    const Value plain(Value::Dictionary{{"class", "ZUVBaseView"}, {"id", "plain"}});
    const Value control(Value::Dictionary{
        {"class", "ZUVBaseControl"},
        {"id", "control"},
        {"actions", Value(Value::Array{Value(Value::Dictionary{{"action", "didPress"}, {"target", "owner"}})})}});
    const Value root(Value::Dictionary{{"objects", Value(Value::Array{view, plain, control})}});

    PressOwner owner;
    zuv::gui::InterfaceOwner interfaceOwner{&owner, {}, {"didPress"}};
    zuv::gui::InterfaceFile file;
    std::string error;
    // The tree is written as an XML property list and read back, so the test covers the file
    // format too. Loading also awakens the views, as the test makes no such call itself.
    ASSERT_TRUE(file.load(*zuv::writeXMLPropertyList(root), interfaceOwner, &error, registry)) << error;
    // One entry for three objects: the plain view and the control carry no names to register.
    EXPECT_EQ(scripter->calls, std::vector<std::string>{"register clock"});
    // The cast gives null for a missing object as well as for one of another class.
    auto *loaded = qobject_cast<ZUVBaseControl *>(file.objectWithId("control"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->target(), &owner);
    EXPECT_EQ(loaded->action(), "didPress");
}

#include "ScriptingTests.moc"
