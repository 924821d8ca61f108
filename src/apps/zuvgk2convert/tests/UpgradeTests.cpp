#include "apps/zuvgk2convert/tests/ConverterRun.h"
#include "apps/zuvgk2convert/zuvgk2upgrade.h"

#include "platform/testsupport/ZUVTestSupport.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

using zuvgk2test::classesByID;
using zuvgk2test::linesContaining;
using zuvgk2test::runConverter;

// A document of the first kit: custom views that become controls, class-name
// strings, archived objects the second kit has no class for, custom objects
// with source files beside the document, and runtime attributes.
const char *kLegacy = R"(<?xml version="1.0" encoding="UTF-8"?>
<document type="com.apple.InterfaceBuilder3.Cocoa.XIB" version="3.0">
  <objects>
    <customObject id="-2" userLabel="File's Owner" customClass="AppInspector"/>
    <customObject id="-3" customClass="ZUVOldController"/>
    <customObject id="-4" customClass="../Outside"/>
    <customView id="p1" customClass="ZUVPopUpButton"><rect key="frame" x="0" y="0" width="100" height="20"/></customView>
    <customView id="l1" customClass="ZUVTextLabel">
      <userDefinedRuntimeAttributes>
        <userDefinedRuntimeAttribute type="string" keyPath="label"><string key="value">Name:</string></userDefinedRuntimeAttribute>
      </userDefinedRuntimeAttributes>
    </customView>
    <customView id="l2" customClass="ZUVTextLabel">
      <userDefinedRuntimeAttributes>
        <userDefinedRuntimeAttribute type="string" keyPath="label" value="Size:"/>
        <userDefinedRuntimeAttribute type="number" keyPath="tag" value="3"/>
      </userDefinedRuntimeAttributes>
    </customView>
    <customView id="l3" customClass="ZUVTextLabel"/>
    <customView id="k1" customClass="ZUVCheckbox"/>
    <customView id="s1" customClass="ZUVStatusBar"/>
    <customView id="x1" customClass="ZUVDatePicker"/>
    <customView id="g1" customClass="ZUVGK2DockableView"/>
    <object class="NSMutableArray" id="a1">
      <string key="NSClassName">ZUVStatusBar</string>
      <string key="NSClassName">ZUVDatePicker</string>
      <string key="NSClassName">ZUVGK2GK2DockableView</string>
      <string key="NSClassName">Unlisted</string>
      <string key="NSOther">ZUVStatusBar</string>
    </object>
    <object class="ZUVTableHeaderCell" id="h1"/>
    <object class="ZUVCornerView" id="k'1&quot;"/>
    <object class="ZUVSomethingElse" id="z1"/>
    <reference ref="k'1&quot;" key="cornerView"/>
    <reference ref="h1" key="headerCell"/>
  </objects>
</document>
)";

const char *kHeader = "#import \"ZUVInspectorView.h\"\n"
                      "@interface AppInspector : ZUVInspectorView {\n"
                      "    ZUVTextLabel *label; ZUVCheckbox *box; ZUVTokenFieldCell *cell; ZUVInspectorGroup *group;\n"
                      "    ZUVAlertPanel *alert; ZUVScrollView *scroll; ZUVOutlineTextFieldCell *outline; // \xC3\xA9t\xC3\xA9\n"
                      "}\n";
const char *kUpgradedHeader =
    "#import \"ZUVGK2InspectorView.h\"\n"
    "@interface AppInspector : ZUVGK2InspectorView {\n"
    "    ZUVGK2TextField *label; ZUVGK2Button *box; ZUVGK2TokenFieldCell *cell; ZUVGK2InspectorGroup *group;\n"
    "    ZUVGK2Alert *alert; ZUVGK2ScrollView *scroll; ZUVGK2OutlineTextFieldCell *outline; // \xC3\xA9t\xC3\xA9\n"
    "}\n";

struct Fixture {
    zuv::test::TempFolder root;
    std::string folder = root.file("project");
    std::string xib = folder + "/Inspector.xib";
    std::string record = root.file("ibtool.txt");
    zuvgk2test::RunSettings settings;

    // A stand-in for the Interface Builder tool that records its arguments.
    explicit Fixture(const std::string &document = kLegacy) {
        EXPECT_TRUE(zuv::test::writeFile(xib, document));
        const std::string tool = root.file("ibtool");
        EXPECT_TRUE(zuv::test::writeFile(tool, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record + "'\n"));
        chmod(tool.c_str(), 0755);
        settings.environment["ZUV_IBTOOL"] = tool;
    }
    std::string file(const std::string &name) const { return folder + "/" + name; }
};

zuv::XMLNodePtr one(const zuv::XMLNodePtr &document, const std::string &path) {
    const auto found = document->nodesForXPathFromDocument(path);
    EXPECT_EQ(found.size(), 1u) << path;
    return found.empty() ? zuv::XMLNode::element("missing") : found.front();
}

std::string attributeOf(const zuv::XMLNodePtr &element, const char *name) {
    const std::string *value = element->attribute(name);
    return value ? *value : "(none)";
}

TEST(Zuvgk2Upgrade, FirstKitViewsBecomeControlsWithTheirCells) {
    Fixture f;
    const auto run = runConverter({"-upgrade", f.xib}, f.settings);
    ASSERT_EQ(run.status, 0) << run.errors;
    const zuv::XMLNodePtr document = zuv::parseXML(zuv::test::readFile(f.xib));
    ASSERT_TRUE(document);

    // The pop-up button: its cell is its last child and holds font, behaviour and an empty menu.
    const zuv::XMLNodePtr popUp = one(document, "//*[@id='p1']");
    EXPECT_EQ(popUp->name(), "popUpButton");
    EXPECT_EQ(attributeOf(popUp, "customClass"), "ZUVGK2PopUpButton");
    const zuv::XMLNodePtr cell = popUp->children().back();
    EXPECT_EQ(cell->XMLString(),
              "<popUpButtonCell id=\"p1-cell\" customClass=\"ZUVGK2PopUpButtonCell\" key=\"cell\" title=\"\" "
              "type=\"push\" bezelStyle=\"rounded\" borderStyle=\"borderAndBezel\" imageScaling=\"proportionallyDown\" "
              "inset=\"2\" alignment=\"left\" lineBreakMode=\"truncatingTail\">"
              "<font key=\"font\" metaFont=\"system\"/>"
              "<behavior key=\"behavior\" lightByBackground=\"YES\" lightByGray=\"YES\"/>"
              "<menu id=\"p1-cell-menu\" key=\"menu\" customClass=\"ZUVGK2Menu\"><items/></menu>"
              "</popUpButtonCell>");

    // Text labels take their title from either form of their label, or none.
    struct Label {
        const char *id, *title;
    };
    for (const Label &label : {Label{"l1", "Name:"}, Label{"l2", "Size:"}, Label{"l3", ""}}) {
        const zuv::XMLNodePtr field = one(document, std::string("//*[@id='") + label.id + "']");
        EXPECT_EQ(field->name(), "textField");
        const zuv::XMLNodePtr fieldCell = field->firstElementForName("textFieldCell");
        ASSERT_TRUE(fieldCell) << label.id;
        EXPECT_EQ(attributeOf(fieldCell, "title"), label.title);
        EXPECT_EQ(attributeOf(fieldCell, "customClass"), "ZUVGK2TextFieldCell");
        EXPECT_EQ(fieldCell->XMLString().substr(fieldCell->XMLString().find("<font")),
                  "<font key=\"font\" metaFont=\"system\"/>"
                  "<color catalog=\"System\" colorSpace=\"catalog\" key=\"textColor\" name=\"labelColor\"/>"
                  "<color catalog=\"System\" colorSpace=\"catalog\" key=\"backgroundColor\" name=\"controlColor\"/>"
                  "</textFieldCell>");
    }
    const zuv::XMLNodePtr checkbox = one(document, "//*[@id='k1']");
    EXPECT_EQ(checkbox->name(), "button");
    EXPECT_EQ(attributeOf(checkbox->firstElementForName("buttonCell"), "type"), "check");
    EXPECT_TRUE(document->nodesForXPathFromDocument("//userDefinedRuntimeAttributes").empty());
    // Custom views of other classes stay custom views.
    std::vector<std::string> views;
    for (const auto &view : document->nodesForXPathFromDocument("//customView")) views.push_back(attributeOf(view, "id"));
    EXPECT_EQ(views, (std::vector<std::string>{"s1", "x1", "g1"}));
}

TEST(Zuvgk2Upgrade, ClassNamesTakeTheSecondKitsNamesAndArchivedLeftoversGo) {
    Fixture f;
    ASSERT_EQ(runConverter({"-upgrade", f.xib}, f.settings).status, 0);
    const zuv::XMLNodePtr document = zuv::parseXML(zuv::test::readFile(f.xib));
    ASSERT_TRUE(document);
    const auto classes = classesByID(document);
    EXPECT_EQ(classes.at("s1"), "ZUVGK2StatusBar");
    EXPECT_EQ(classes.at("x1"), "ZUVGK2DatePicker");
    EXPECT_EQ(classes.at("g1"), "ZUVGK2DockableView");
    EXPECT_EQ(classes.at("-2"), "AppInspector");
    EXPECT_EQ(classes.at("-3"), "ZUVGK2OldController");
    std::vector<std::string> strings;
    for (const auto &s : one(document, "//*[@id='a1']")->children()) strings.push_back(s->stringValue());
    EXPECT_EQ(strings, (std::vector<std::string>{"ZUVGK2BackgroundView", "ZUVGK2DatePickerCustom",
                                                 "ZUVGK2DockableView", "Unlisted", "ZUVStatusBar"}));
    EXPECT_EQ(attributeOf(one(document, "//*[@id='h1']"), "class"), "NSTableHeaderCell");
    EXPECT_EQ(attributeOf(one(document, "//*[@id='z1']"), "class"), "ZUVSomethingElse");
    // The corner view went with its reference; other references stay.
    EXPECT_TRUE(document->nodesForXPathFromDocument("//object[@class='ZUVCornerView']").empty());
    const auto references = document->nodesForXPathFromDocument("//reference");
    ASSERT_EQ(references.size(), 1u);
    EXPECT_EQ(attributeOf(references[0], "ref"), "h1");
}

TEST(Zuvgk2Upgrade, SourceFilesOfCustomObjectsAreUpgradedOnceUnderTheirNewNames) {
    Fixture f;
    const std::string outside = f.root.file("Outside.h");
    const struct {
        std::string path;
        std::string before, after;
    } files[] = {
        {f.file("AppInspector.h"), kHeader, kUpgradedHeader},
        {f.file("AppInspector.m"), kHeader, kUpgradedHeader},
        {f.file("ZUVGK2OldController.h"), "@interface ZUVGK2OldController : ZUVButton\n",
         "@interface ZUVGK2OldController : ZUVGK2Button\n"},
        // Under the name before the upgrade, or outside the document's folder: untouched.
        {f.file("ZUVOldController.h"), "ZUVButton\n", "ZUVButton\n"},
        {outside, "ZUVButton\n", "ZUVButton\n"},
        // Not UTF-8 text: left as it is.
        {f.file("ZUVGK2OldController.m"), "ZUVButton \xFF\n", "ZUVButton \xFF\n"},
    };
    for (const auto &file : files) ASSERT_TRUE(zuv::test::writeFile(file.path, file.before));
    ASSERT_EQ(runConverter({"-upgrade", f.xib}, f.settings).status, 0);
    for (const auto &file : files) EXPECT_EQ(zuv::test::readFile(file.path), file.after) << file.path;

    // A second upgrade changes nothing more in them.
    ASSERT_EQ(runConverter({"-upgrade", f.xib}, f.settings).status, 0);
    for (const auto &file : files) EXPECT_EQ(zuv::test::readFile(file.path), file.after) << file.path;
}

TEST(Zuvgk2Upgrade, TheInterfaceBuilderToolRewritesTheDocumentTwice) {
    Fixture f;
    const auto run = runConverter({"-upgrade", "-revert", f.xib}, f.settings);
    EXPECT_EQ(run.status, 0) << run.errors;
    const std::string path = std::filesystem::absolute(f.xib).string();
    EXPECT_EQ(zuv::test::readFile(f.record), "--remove-plugin-dependencies\n--write\n" + path + "\n" + path + "\n" +
                                                 "--upgrade\n--write\n" + path + "\n" + path + "\n");
    // "-revert" has no effect together with "-upgrade": the conversion ran.
    const zuv::XMLNodePtr document = zuv::parseXML(zuv::test::readFile(f.xib));
    ASSERT_TRUE(document);
    EXPECT_EQ(classesByID(document).at("p1-cell-menu"), "ZUVGK2Menu");
}

TEST(Zuvgk2Upgrade, ToolsThatCannotStartAndDocumentsThatCannotBeReadAreReported) {
    {
        Fixture f;
        f.settings.environment["ZUV_IBTOOL"] = f.root.file("missing-tool");
        const auto run = runConverter({"-upgrade", f.xib}, f.settings);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(linesContaining(run.errors, "could not start " + f.root.file("missing-tool")), 2u) << run.errors;
        EXPECT_EQ(classesByID(zuv::parseXML(zuv::test::readFile(f.xib))).at("s1"), "ZUVGK2StatusBar");
    }
    {
        // Not readable after the tool: reported, the conversion is skipped, the run still succeeds.
        Fixture f("<document>");
        const auto run = runConverter({"-upgrade", f.xib}, f.settings);
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(linesContaining(run.errors, "error: could not read xib " + f.xib + "\n"), 1u) << run.errors;
        EXPECT_EQ(zuv::test::readFile(f.xib), "<document>");
        EXPECT_EQ(linesContaining(zuv::test::readFile(f.record), "--upgrade"), 1u);
    }
    {
        // Not writable: the run fails and the document stays as it was.
        Fixture f;
        f.settings.fileSizeLimit = 64;
        const auto run = runConverter({"-upgrade", f.xib}, f.settings);
        EXPECT_EQ(run.status, 255) << run.errors;
        EXPECT_EQ(linesContaining(run.errors, "error: could not write xib " + f.xib + "\n"), 1u) << run.errors;
        EXPECT_EQ(zuv::test::readFile(f.xib), kLegacy);
    }
}

TEST(Zuvgk2Upgrade, ClassNamesAreReplacedWhereverTheyOccur) {
    struct Case {
        std::string text;
        const char *name;
        std::optional<std::string_view> replacement;
        std::string after;
        size_t count;
    };
    const Case cases[] = {
        {"ZUVButton x ZUVButtonCell", "ZUVButton", std::nullopt, "ZUVGK2Button x ZUVGK2ButtonCell", 2},
        {"ZUVTextLabelZUVTextLabel", "ZUVTextLabel", "ZUVGK2TextField", "ZUVGK2TextFieldZUVGK2TextField", 2},
        {"ZUVGK2Button", "ZUVButton", std::nullopt, "ZUVGK2Button", 0},
        {"", "ZUVButton", std::nullopt, "", 0},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        EXPECT_EQ(zuvgk2::replaceClass(text, c.name, c.replacement), c.count) << c.text;
        EXPECT_EQ(text, c.after);
    }
}

} // namespace
