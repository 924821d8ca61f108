#include "apps/zuvgk2convert/tests/ConverterRun.h"
#include "apps/zuvgk2convert/zuvgk2convert.h"

#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <filesystem>

namespace {

using zuvgk2test::classesByID;
using zuvgk2test::linesContaining;
using zuvgk2test::runConverter;
using Classes = std::map<std::string, std::string>;

// A main menu, a context menu, a panel with a plain toolbar and a textured
// window with a toolbar, and buttons of the application's own and of the kit.
const char *kInterface = R"(<?xml version="1.0" encoding="UTF-8"?>
<document type="com.apple.InterfaceBuilder3.Cocoa.XIB" version="3.0">
  <objects>
    <customObject id="-2" userLabel="File's Owner" customClass="AppController"/>
    <menu title="Main" systemMenu="main" id="m1">
      <items>
        <menuItem title="File" id="m2">
          <menu key="submenu" title="File" id="m3"><items><menuItem title="Open" id="m4"/></items></menu>
        </menuItem>
      </items>
    </menu>
    <menu title="Context" id="c1">
      <items><menuItem title="Copy" id="c2"/><menuItem title="Paste" id="c3"/></items>
    </menu>
    <window title="Inspector" id="w1" customClass="NSPanel">
      <windowStyleMask key="styleMask" titled="YES" texturedBackground="NO"/>
      <view key="contentView" id="v1">
        <subviews>
          <button id="b1"><buttonCell key="cell" title="OK" id="b1c"/></button>
          <button id="b2" customClass="AppButton"/>
          <button id="b3" customClass="ZUVGK2Button"/>
        </subviews>
      </view>
      <toolbar key="toolbar" id="t1">
        <allowedToolbarItems>
          <toolbarItem implicitItemIdentifier="NSToolbarFlexibleSpaceItem" id="t2"/>
          <toolbarItem implicitItemIdentifier="5A1B" id="t3"><button key="view" id="t3b"/></toolbarItem>
        </allowedToolbarItems>
      </toolbar>
    </window>
    <window title="Main" id="w2">
      <windowStyleMask key="styleMask" texturedBackground="YES"/>
      <toolbar key="toolbar" id="t4">
        <allowedToolbarItems>
          <toolbarItem implicitItemIdentifier="9C2D" id="t5"><button key="view" id="t5b"/></toolbarItem>
        </allowedToolbarItems>
      </toolbar>
    </window>
  </objects>
</document>
)";

const Classes kConverted = {
    {"-2", "AppController"}, {"m1", "-"}, {"m2", "-"}, {"m3", "-"}, {"m4", "-"},
    {"c1", "ZUVGK2Menu"}, {"c2", "ZUVGK2MenuItem"}, {"c3", "ZUVGK2MenuItem"},
    {"w1", "ZUVGK2Panel"}, {"w2", "ZUVGK2Window"}, {"v1", "-"},
    {"b1", "ZUVGK2Button"}, {"b1c", "ZUVGK2ButtonCell"}, {"b2", "AppButton"}, {"b3", "ZUVGK2Button"},
    {"t1", "ZUVGK2Toolbar"}, {"t2", "-"}, {"t3", "ZUVGK2ToolbarItem"}, {"t3b", "-"},
    {"t4", "ZUVGK2Toolbar"}, {"t5", "ZUVGK2ToolbarItem"}, {"t5b", "ZUVGK2Button"},
};

zuv::XMLNodePtr readDocument(const std::string &path) {
    std::string error;
    zuv::XMLNodePtr document = zuv::parseXML(zuv::test::readFile(path), &error);
    EXPECT_TRUE(document) << path << ": " << error;
    return document ? document : zuv::XMLNode::element("empty");
}

TEST(Zuvgk2Convert, ConvertsEveryTableElementOutsideTheMainMenuAndPlainToolbars) {
    zuv::test::TempFolder folder;
    const std::string xib = folder.file("Inspector.xib");
    ASSERT_TRUE(zuv::test::writeFile(xib, kInterface));
    const auto run = runConverter({xib});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(linesContaining(run.errors, "zuvgk2convert starting file: file://" + xib + "\n"), 1u) << run.errors;
    // One warning for the application's own class, none for the kit's.
    EXPECT_EQ(linesContaining(run.errors, "Warning: did not replace custom class"), 1u) << run.errors;
    EXPECT_EQ(linesContaining(run.errors, "Warning: did not replace custom class AppButton with ZUVGK2Button\n"), 1u)
        << run.errors;
    const std::string converted = zuv::test::readFile(xib);
    EXPECT_EQ(classesByID(readDocument(xib)), kConverted);

    // A second run changes nothing more.
    EXPECT_EQ(runConverter({xib}).status, 0);
    EXPECT_EQ(zuv::test::readFile(xib), converted);
}

TEST(Zuvgk2Convert, RevertTakesEverySecondKitClassOutAndLogsThem) {
    zuv::test::TempFolder folder;
    const std::string xib = folder.file("Inspector.xib");
    ASSERT_TRUE(zuv::test::writeFile(xib, kInterface));
    ASSERT_EQ(runConverter({xib}).status, 0);
    const auto run = runConverter({"-revert", xib});
    EXPECT_EQ(run.status, 0) << run.errors;
    Classes reverted;
    for (const auto &[id, customClass] : kConverted) reverted[id] = customClass.starts_with("ZUVGK2") ? "-" : customClass;
    reverted["w1"] = "NSPanel";
    EXPECT_EQ(classesByID(readDocument(xib)), reverted);
    EXPECT_EQ(linesContaining(run.errors, "{button = (ZUVGK2Button); buttonCell = (ZUVGK2ButtonCell); menu = (ZUVGK2Menu); "
                                          "menuItem = (ZUVGK2MenuItem); toolbar = (ZUVGK2Toolbar); "
                                          "toolbarItem = (ZUVGK2ToolbarItem); window = (ZUVGK2Window);}\n"),
              1u)
        << run.errors;
    // Nothing left to take out: the map is logged empty.
    EXPECT_EQ(linesContaining(runConverter({"-revert", xib}).errors, ": {}\n"), 1u);
}

TEST(Zuvgk2Convert, IgnoredIdentifiersShieldTheirElementsAndEverythingBelow) {
    zuv::test::TempFolder folder;
    const std::string xib = folder.file("Views.xib");
    ASSERT_TRUE(zuv::test::writeFile(xib, R"(<document><objects>
        <view id="a" identifier="left"><subviews><button id="a1"/><textField id="a2"/></subviews></view>
        <view id="b" identifier="right"><subviews><box id="b1"><button id="b2"/></box></subviews></view>
        <view id="c" identifier="other"><subviews><button id="c1"/></subviews></view>
        <button id="d" identifier="right"/>
        <button id="e" identifier="l&#xE9;ft"/>
      </objects></document>)"));
    const auto run = runConverter({"-ignore", "left", "-ignore", "right", "-ignore", "l\xC3\xA9" "ft", xib});
    EXPECT_EQ(run.status, 0) << run.errors;
    const Classes expected = {{"a", "-"}, {"a1", "-"}, {"a2", "-"},           {"b", "-"},
                              {"b1", "-"}, {"b2", "-"}, {"c", "-"},            {"c1", "ZUVGK2Button"},
                              {"d", "-"},  {"e", "-"}};
    EXPECT_EQ(classesByID(readDocument(xib)), expected);
}

TEST(Zuvgk2Convert, CommandLinesTakeTheLastArgumentAsTheFile) {
    zuv::test::TempFolder folder;
    const std::string xib = folder.file("A.XIB");
    ASSERT_TRUE(zuv::test::writeFile(xib, kInterface));
    const std::string other = folder.file("notes.txt");
    ASSERT_TRUE(zuv::test::writeFile(other, kInterface));

    struct Case {
        std::vector<std::string> arguments;
        int status;
        bool xibChanged;
        std::string errors; // expected in standard error ("" for none at all)
    };
    const Case cases[] = {
        {{}, 0, false, ""},
        {{xib, "-revert"}, 0, false, "starting file: file://" + std::filesystem::current_path().string() + "/-revert"},
        {{"-upgrade", "-revert", "-unknown", other}, 0, false, "starting file: file://" + other},
        {{"-revert", "-ignore", xib}, 255, false, "error: no file given\n"},
        {{xib}, 0, true, "starting file: file://" + xib},
    };
    for (const Case &c : cases) {
        const auto run = runConverter(c.arguments);
        EXPECT_EQ(run.status, c.status) << run.errors;
        if (c.errors.empty()) EXPECT_EQ(run.errors, "");
        else EXPECT_EQ(linesContaining(run.errors, c.errors), 1u) << run.errors;
        EXPECT_EQ(zuv::test::readFile(xib) != kInterface, c.xibChanged) << c.errors;
        EXPECT_EQ(zuv::test::readFile(other), kInterface);
    }
}

TEST(Zuvgk2Convert, FilesThatCannotBeReadOrWrittenFailAndStayAsTheyWere) {
    zuv::test::TempFolder folder;
    const std::string broken = folder.file("Broken.xib");
    ASSERT_TRUE(zuv::test::writeFile(broken, "<document><objects>"));
    const std::string entity = folder.file("Entity.xib");
    const std::string entityText = "<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><document>&e;</document>";
    ASSERT_TRUE(zuv::test::writeFile(entity, entityText));
    const std::string nib = folder.file("Broken.nib");
    ASSERT_TRUE(zuv::test::writeFile(nib, "bplist00 not really"));
    const std::string xib = folder.file("Inspector.xib");
    ASSERT_TRUE(zuv::test::writeFile(xib, kInterface));

    struct Case {
        std::string path, content, message;
        zuvgk2test::RunSettings settings;
    };
    zuvgk2test::RunSettings tinyFiles;
    tinyFiles.fileSizeLimit = 64;
    const Case cases[] = {
        {broken, "<document><objects>", "error: could not read xib " + broken + "\n", {}},
        {entity, entityText, "error: could not read xib " + entity + "\n", {}},
        {folder.file("Missing.xib"), "", "error: could not read xib " + folder.file("Missing.xib") + "\n", {}},
        {nib, "bplist00 not really", "error: could not read nib " + nib + "\n", {}},
        {xib, kInterface, "error: could not write xib " + xib + "\n", tinyFiles},
    };
    for (const Case &c : cases) {
        const auto run = runConverter({c.path}, c.settings);
        EXPECT_EQ(run.status, 255) << c.path;
        EXPECT_EQ(linesContaining(run.errors, c.message), 1u) << run.errors;
        EXPECT_EQ(zuv::test::readFile(c.path), c.content);
    }
    // Nothing but the document is left in its folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(folder.path())) ++files;
    EXPECT_EQ(files, 4u);
}

TEST(Zuvgk2Convert, CompiledDocumentsComeBackWithTheSameContentInTheSameForm) {
    zuv::Value archive;
    archive["$archiver"] = "NSKeyedArchiver";
    archive["$top"]["IB.objectdata"] = zuv::Value(zuv::Value::Dictionary{{"CF$UID", zuv::Value(1)}});
    archive["$objects"].append("$null");
    archive["$objects"].append(zuv::Value(zuv::Value::Dictionary{{"NSClassName", zuv::Value("NSButton")},
                                                                  {"$class", zuv::Value(zuv::Value::Dictionary{
                                                                                 {"CF$UID", zuv::Value(300)}})}}));
    archive["$objects"].append(zuv::Value(zuv::Value::Data{0, 1, 2}));
    archive["$objects"].append(2.5);
    archive["$version"] = int64_t(100000);

    zuv::test::TempFolder folder;
    for (const auto form : {zuv::PropertyListFormat::XML, zuv::PropertyListFormat::Binary}) {
        for (const std::vector<std::string> &options :
             std::vector<std::vector<std::string>>{{}, {"-revert"}, {"-ignore", "x", "-upgrade"}}) {
            const std::string nib = folder.file("keyedobjects.nib");
            ASSERT_TRUE(zuv::test::writeFile(nib, *zuv::writePropertyList(archive, form)));
            std::vector<std::string> arguments = options;
            arguments.push_back(nib);
            zuvgk2test::RunSettings settings;
            settings.environment["ZUV_IBTOOL"] = folder.file("no-such-tool"); // with "-upgrade": never started
            const auto run = runConverter(arguments, settings);
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(linesContaining(run.errors, "could not start"), 0u) << run.errors;
            zuv::PropertyListFormat stored = zuv::PropertyListFormat::XML;
            const auto back = zuv::parsePropertyList(zuv::test::readFile(nib), stored);
            ASSERT_TRUE(back);
            EXPECT_EQ(*back, archive);
            EXPECT_EQ(stored, form);
        }
    }
}

TEST(Zuvgk2Convert, ArgumentsParseIntoOptions) {
    struct Case {
        std::vector<std::string> arguments;
        bool parsed, revert, upgrade;
        std::vector<std::string> ignore;
        std::string file;
    };
    const Case cases[] = {
        {{"-revert"}, true, false, false, {}, "-revert"},
        {{"-revert", "-upgrade", "f.xib"}, true, true, true, {}, "f.xib"},
        {{"-ignore", "a", "-ignore", "a", "-Revert", "f.xib"}, true, false, false, {"a", "a"}, "f.xib"},
        {{"-ignore", "-revert", "f.xib"}, true, false, false, {"-revert"}, "f.xib"},
        {{"f.xib", "-ignore"}, true, false, false, {}, "-ignore"},
        {{"-upgrade", "-ignore", "f.xib"}, false, false, false, {}, ""},
    };
    for (const Case &c : cases) {
        const auto options = zuvgk2::parseArguments(c.arguments);
        ASSERT_EQ(options.has_value(), c.parsed) << c.arguments.back();
        if (!options) continue;
        EXPECT_EQ(options->revert, c.revert);
        EXPECT_EQ(options->upgrade, c.upgrade);
        EXPECT_EQ(options->ignore, c.ignore);
        EXPECT_EQ(options->file, c.file);
    }
}

} // namespace
