// The document's commands: transport over the editor time, stop frames and
// the poster frame, the export command's names, and the clipboard's copy
// forms, images and strings.
#include "apps/Ivrent/model/tests/ExportFixture.h"

#include <gtest/gtest.h>

using namespace componentfiles;
using zuv::QuartzComposition;

namespace {

// An empty SD PAL document of 10 seconds. The tests rely on that length for the end of the time
// range and on the 0.04 s frame for the steps.
struct CommandDocument {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    CompositionDocument document;

    CommandDocument() {
        Composition::setStandardComponentsFolder(standardComponentsFolder());
        document.emptyDocumentWithResolution(VideoResolution::videoResolutionForBroadcastMode("SD PAL"));
        composition().setDuration(10);
    }
    // Components are cleaned up before the members are destroyed, while the document that holds
    // them is still there.
    ~CommandDocument() {
        if (Composition *c = document.composition())
            for (QuartzComponent *component : c->componentArray()) component->cleanUp();
    }
    Composition &composition() { return *document.composition(); }
    // The caller chooses the file name as well as the contents, because the export treats a
    // component by the name of its file. A file that does not load gives null.
    QuartzComponent *add(const std::string &name, const Value &file) {
        auto made = QuartzComponent::componentWithQuartzCompositionFile(write(folder.file(name), file), composition(),
                                                                        nullptr, nullptr);
        if (!made) return nullptr;
        composition().addComponent(*made);
        return made.get();
    }
    // Titles come from the lowest to the highest level. A test that does not care about the layers
    // sorts them first.
    std::vector<std::string> titles() {
        std::vector<std::string> all;
        for (QuartzComponent *c : composition().componentsSortedByZLevel()) all.push_back(c->title());
        return all;
    }
};

TEST(DocumentCommands, StopFramesAreAddedOnceAndToggledAway) {
    CommandDocument d;
    d.composition().setEditorTimepoint(2);
    d.document.addStopFrame();
    // A second stop frame at the same time adds nothing, so the list still has the single entry at
    // 2.0.
    d.document.addStopFrame();
    EXPECT_EQ(d.composition().stopFrameTimepoints(), std::vector<double>{2.0});
    d.document.toggleStopframe();
    EXPECT_TRUE(d.composition().stopFrames().empty());
    // This toggle puts the one at 2 back. The next, at 4, finds none there and adds a second,
    // which shows that toggling looks only at the editor time.
    d.document.toggleStopframe();
    d.composition().setEditorTimepoint(4);
    d.document.toggleStopframe();
    EXPECT_EQ(d.composition().stopFrameTimepoints(), (std::vector<double>{2.0, 4.0}));
}

TEST(DocumentCommands, ThePosterFrameIsAlwaysSetToTheEditorTime) {
    CommandDocument d;
    // The repeated 3.0 is the case that matters: despite the name, toggling at the present poster
    // time leaves it set instead of clearing it.
    for (double t : {3.0, 3.0, 1.0}) {
        d.composition().setEditorTimepoint(t);
        d.document.togglePosterframe();
        EXPECT_EQ(d.composition().posterFrameTimepoint(), t);
    }
}

TEST(DocumentCommands, FrameStepsStopAtTheEndsAndKeyFrameJumpsFollowTheSelection) {
    CommandDocument d;
    d.document.jumpToEnd();
    EXPECT_EQ(d.composition().editorTimepoint(), 10);
    // At the end a step forward stays at 10. A step back is one frame of 1/25 s, giving 9.96, and
    // is compared with a tolerance because of rounding.
    d.document.jumpToNextFrame();
    EXPECT_EQ(d.composition().editorTimepoint(), 10);
    d.document.jumpToPreviousFrame();
    EXPECT_NEAR(d.composition().editorTimepoint(), 9.96, 1e-6);
    // Nothing selected: forward stays, back goes to 0.
    d.document.jumpToNextKeyframe();
    EXPECT_NEAR(d.composition().editorTimepoint(), 9.96, 1e-6);
    d.document.jumpToPreviousKeyframe();
    EXPECT_EQ(d.composition().editorTimepoint(), 0);
}

TEST(DocumentCommands, SpaceTogglesPlaybackAndTheBeginningKeepsItRunning) {
    CommandDocument d;
    // Starting in the middle makes the jump to the beginning visible.
    d.composition().setEditorTimepoint(5);
    // The result tells whether the key was used. The space bar is taken, while the letter A
    // further down is refused.
    EXPECT_TRUE(d.document.keyDown(0x20));
    EXPECT_TRUE(d.composition().playMode());
    d.document.jumpToBeginning();
    EXPECT_TRUE(d.composition().playMode());
    // Playback goes on after the jump, so the time may already have left 0; being under 1 shows
    // that it did not continue from 5.
    EXPECT_LT(d.composition().editorTimepoint(), 1);
    EXPECT_FALSE(d.document.keyDown('A'));
    EXPECT_TRUE(d.document.keyDown(0x20));
    EXPECT_FALSE(d.composition().playMode());
}

TEST(DocumentCommands, CopiedComponentsPasteAsNewOnesAndOtherDataPastesNothing) {
    CommandDocument d;
    QuartzComponent *a = d.add("A.qtz", plainImage());
    QuartzComponent *b = d.add("B.qtz", plainImage(color(1, 0, 0)));
    ASSERT_TRUE(a && b);
    a->setValue(Value("Left"), "title");
    b->setValue(Value("Right"), "title");
    d.composition().clearSelection();
    // With nothing selected there are no copy forms at all, rather than an empty list.
    EXPECT_FALSE(d.document.copyFormsOfSelection());
    d.composition().selectAllComponents();
    const std::optional<std::string> forms = d.document.copyFormsOfSelection();
    ASSERT_TRUE(forms);
    ASSERT_TRUE(d.document.pasteCopyForms(*forms));
    std::vector<std::string> titles = d.titles();
    // The order of the pasted components is not tested, only that each title is now there twice.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Left", "Left", "Right", "Right"}));

    // Text that is no property list, a list whose entry is not a component, and an empty list are
    // all refused, and the count below stays at 4.
    for (const std::string &junk : {std::string("Text"), std::string("<plist><array><string>x</string></array></plist>"),
                                   std::string("<plist><array/></plist>")})
        EXPECT_FALSE(d.document.pasteCopyForms(junk)) << junk;
    EXPECT_EQ(d.composition().componentArray().size(), 4u);

    // Cut copies and removes the selection.
    d.composition().clearSelection();
    // Only one of the four is selected, so cutting leaves three.
    a->setSelected(true);
    ASSERT_TRUE(d.document.cutSelection());
    EXPECT_EQ(d.composition().componentArray().size(), 3u);
}

TEST(DocumentCommands, APastedStringBecomesATextComponentWithThatText) {
    CommandDocument d;
    QuartzComponent *text = d.document.pasteString("Breaking news");
    ASSERT_TRUE(text);
    // The component comes from the standard TextComponent.qtz and the pasted text goes into its
    // Text input. It is also left selected, ready for editing.
    EXPECT_EQ(text->compositionFilename(), standardComponentsFolder() + "/TextComponent.qtz");
    ASSERT_TRUE(text->attributeForKey("Text"));
    EXPECT_EQ(text->attributeForKey("Text")->currentValue(), Value("Breaking news"));
    EXPECT_TRUE(d.composition().isComponentSelected(*text));
}

TEST(DocumentCommands, ATextComponentIsCreatedAtTheSizeOfItsTextAndCentred) {
    CommandDocument d;
    // The component sets its text at 36 points: one line some 45 pixels high.
    QuartzComponent *shorter = d.document.pasteString("News");
    QuartzComponent *longer = d.document.pasteString("Breaking news tonight");
    ASSERT_TRUE(shorter && longer);
    // The bounds are wide because the exact height depends on the font; they only exclude a
    // default size unrelated to the text.
    EXPECT_GT(shorter->height(), 30.f);
    EXPECT_LT(shorter->height(), 80.f);
    EXPECT_GT(shorter->width(), shorter->height()) << "four letters are wider than high";
    // The longer text has 21 characters against 4, so more than three times the width is a
    // cautious limit. A width that ignored the text would fail it.
    EXPECT_GT(longer->width(), 3 * shorter->width());
    EXPECT_FLOAT_EQ(longer->height(), shorter->height()) << "one line either way";
    // The centre is that of the square-pixel picture, 768 by 576, so 384 and 288, and not half of
    // the stored width of 720.
    EXPECT_FLOAT_EQ(longer->centerH(), 768 / 2.f);
    EXPECT_FLOAT_EQ(longer->centerV(), 576 / 2.f);
}

TEST(DocumentCommands, APastedImageBecomesAnImageComponentOfItsSize) {
    CommandDocument d;
    zuv::Image picture;
    picture.width = 40;
    picture.height = 20;
    // Four bytes for each of the 800 pixels, 3200 in all. The buffer has to match the width and
    // height set above.
    picture.bgra.assign(40 * 20 * 4, 200);
    QuartzComponent *image = d.document.pasteImage(ivrent::imageValue(picture));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->compositionFilename(), standardComponentsFolder() + "/ImageComponent.qtz");
    EXPECT_EQ(image->width(), 40);
    EXPECT_EQ(image->height(), 20);
}

TEST(DocumentCommands, TheExportCommandPublishesATextScrollersStringsForTranslationButTheSaveDoesNot) {
    CommandDocument d;
    // Both components have the same input and differ in file name, so the different treatment
    // below can be traced to the name TextScroller.qtz.
    QuartzComponent *scroller = d.add("TextScroller.qtz", withATextInput("Strings_1Input"));
    QuartzComponent *other = d.add("Ticker.qtz", withATextInput("Strings_1Input"));
    ASSERT_TRUE(scroller && other);
    scroller->setValue(Value("Scroller"), "title");
    other->setValue(Value("Ticker"), "title");
    // Inputs are published under the component's title and the input's key once they may be
    // changed, so both need the permission before the export.
    for (QuartzComponent *c : {scroller, other})
        c->attributeForKey("Strings_1Input")->setValue(Value(true), "permissionToChange");

    const std::string exported = d.folder.file("Export.qtz");
    std::string error;
    ASSERT_TRUE(d.document.exportQuartzCompositionToPath(exported, &error)) << error;
    auto file = QuartzComposition::compositionWithFile(exported);
    ASSERT_TRUE(file);
    // For the scroller, the strings go out through the shared translation port in place of its own
    // one. The ticker keeps its own port in the same file.
    EXPECT_TRUE(file->rootPatch().infoForPublishedInputPortWithName("EAS_TRANSLATION"));
    EXPECT_FALSE(file->rootPatch().infoForPublishedInputPortWithName("Scroller_Strings_1Input"));
    EXPECT_TRUE(file->rootPatch().infoForPublishedInputPortWithName("Ticker_Strings_1Input"));

    const std::string package = d.folder.file("Show.composition");
    // Saving after the export also shows that the command leaves nothing behind in the document:
    // the package has the scroller's own port again and no translation port.
    ASSERT_TRUE(d.document.saveToURL(package, PersistentPackageDocument::SaveOperation::Save, &error)) << error;
    auto saved = QuartzComposition::compositionWithFile(package + "/Composition.qtz");
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->rootPatch().infoForPublishedInputPortWithName("EAS_TRANSLATION"));
    EXPECT_TRUE(saved->rootPatch().infoForPublishedInputPortWithName("Scroller_Strings_1Input"));
}

} // namespace
