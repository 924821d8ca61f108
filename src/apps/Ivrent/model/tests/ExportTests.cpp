// The export of a designer document to one composition file: the patches,
// connections, published ports and port values it writes, read back from
// the file, and the file played by the composition runtime on a real Mesa
// context, read by pixels (halting at a stop frame until "trigger").
#include "apps/Ivrent/model/tests/ComponentFiles.h"
#include "apps/Ivrent/model/tests/ExportFixture.h"

#include "platform/composition/ZUVCompositionFile.h"
#include "platform/composition/ZUVQCComposition.h"
#include "platform/composition/ZUVQCOfflineRenderer.h"
#include "platform/composition/ZUVQuartzCompositionModel.h"
#include "model/ZUVQTZReader.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace componentfiles;
using zuv::QuartzComposition;
using zuv::QuartzPatch;

namespace {

// Pins down the frame that the other exports build on: a clear, the scaler, the clock and the stop
// frame plug-in, with no component in the document.
TEST(CompositionExport, AnEmptyCompositionHasItsClockAndNothingElse) {
    ExportDocument d;
    auto file = d.exported();
    ASSERT_TRUE(file);
    // The vectors are compared in order. The clear has to come first, because patches draw in file
    // order and a later clear would wipe what was drawn before it.
    EXPECT_EQ(nodeKeys(*file), (std::vector<std::string>{"QCClear_1", "Scaler", "stopframetimer", "QCPlugInPatch_1"}));
    // The timer feeds the plug-in's time, and other patches take their time from the plug-in. That
    // is how a halt reaches the whole composition.
    EXPECT_EQ(connections(*file), (Connections{{"stopframetimer", "outputTime", "QCPlugInPatch_1", "_time"}}));
    EXPECT_EQ(publishedNames(*file, false), (std::vector<std::string>{"clear_enable"}));
    // "active" is published even without stop frames, while "waitingForTrigger" appears only once
    // there is one, as the next test shows.
    EXPECT_EQ(publishedNames(*file, true), (std::vector<std::string>{"active"}));
    EXPECT_EQ(file->inputParameterForKey("clear_enable"), Value(true));

    const QuartzPatch &clear = *node(*file, "QCClear_1");
    EXPECT_EQ(clear.position(), (zuv::QuartzPoint{500, 400}));
    EXPECT_EQ(at(clear.state(), "clearColorBuffer"), Value(true));
    // The clear's colour takes effect: transparent black.
    EXPECT_EQ(at(clear.state(), "ivarInputPortStates", "inputColor", "value", "alpha").toReal(), 0.0);

    const QuartzPatch &stops = *node(*file, "QCPlugInPatch_1");
    EXPECT_EQ(at(stops.data(), "identifier"), Value("ZUVStopframesPlugIn"));
    // An external timebase makes a patch take its time from its "_time" port. Without it the
    // connection checked above would have no effect.
    EXPECT_EQ(stops.timebase(), "external");
    EXPECT_EQ(at(stops.state(), "plugInState", "enableStopframesInZUVApps"), Value(true)) << "the players read its length";
    // at() gives null for a missing key as well as for a null one, so this accepts either.
    EXPECT_TRUE(at(stops.state(), "plugInState", "stopframes").isNull());
    EXPECT_EQ(at(stops.state(), "plugInState", "compositionDuration").toReal(), 10.0);
    EXPECT_EQ(at(node(*file, "stopframetimer")->data(), "identifier"), Value("ZUVPatchTimePlugIn"));
    EXPECT_EQ(node(*file, "stopframetimer")->name(), "Stop Frame Timer");
    // PAL stores 720 pixels for a 4:3 picture of 576 lines. In square pixels that is 576 * 4 / 3 =
    // 768, so the scaler gets 768 and not 720.
    EXPECT_EQ(node(*file, "Scaler")->portValueForKey("compositionWidth").toReal(), 768.0) << "square pixels";
    EXPECT_EQ(node(*file, "Scaler")->portValueForKey("compositionHeight").toReal(), 576.0);
}

// One stop frame adds an input and an output to those of the empty composition. "trigger" follows
// "clear_enable", and "waitingForTrigger" comes before "active".
TEST(CompositionExport, AStopFramePublishesTheTriggerAndItsWaiting) {
    ExportDocument d;
    d.stopFrame(4, "Go");
    auto file = d.exported();
    ASSERT_TRUE(file);
    EXPECT_EQ(publishedNames(*file, false), (std::vector<std::string>{"clear_enable", "trigger"}));
    EXPECT_EQ(publishedNames(*file, true), (std::vector<std::string>{"waitingForTrigger", "active"}));
    const Value state = at(node(*file, "QCPlugInPatch_1")->state(), "plugInState");
    EXPECT_EQ(at(state, "enableStopframesInZUVApps"), Value(true));
    // The name is the text given to stopFrame(), and the time is written as a real number of
    // seconds, even for a whole value.
    EXPECT_EQ(at(state, "stopframes"), Value(Value::Array{Value(D{{"name", Value("Go")}, {"time", Value(4.0)}})}));
}

// The exported file on its own tells the players its length, with or without stop frames.
TEST(CompositionExport, TheExportedFileAloneAirsForTheCompositionsDuration) {
    // Both passes use a fresh document, so the stop frame of the second can't affect the first.
    for (const bool stopFrame : {false, true}) {
        SCOPED_TRACE(stopFrame ? "a stop frame" : "no stop frame");
        ExportDocument d;
        if (stopFrame) d.stopFrame(4, "Go");
        ASSERT_TRUE(d.exported());
        // The reader gets only the path of the file that exported() has just written, and nothing
        // from the document in memory.
        const auto reader = ZUVQTZReader::readerWithFile(d.folder.file("Export.qtz"), nullptr);
        ASSERT_TRUE(reader->duration());
        // The length is held as a time of day, so 10 s reads as ten seconds after midnight.
        EXPECT_DOUBLE_EQ(reader->duration()->secondsSinceMidnight(), 10.0);
        // An exported file without stop frames still has to give a list, an empty one. A missing
        // list would fail here.
        const std::optional<Value::Array> stops = reader->stopframes();
        ASSERT_TRUE(stops);
        ASSERT_EQ(stops->size(), stopFrame ? 1u : 0u);
        if (stopFrame) EXPECT_EQ(ZUVQTZReader::stopframeTime(stops->front()), 4.0);
    }
}

// Follows two components made from the same file with the same title, which forces the export to
// keep their patches and published names apart.
TEST(CompositionExport, ComponentsAreDrawnByTheirRenderersInRowsWithUniqueEnableNames) {
    ExportDocument d;
    // With this default set, labels are joined by underscores, which gives the names "Logo_Enable"
    // and "Logo_Enable_1" used below.
    d.defaults("avoidSpacesInPortLabels", true);
    QuartzComponent *first = d.add("Logo.qtz");
    QuartzComponent *second = d.add("Logo.qtz");
    ASSERT_TRUE(first && second);
    // Published names are built from the title, so equal titles are what makes the names collide.
    first->setValue(Value("Logo"), "title");
    second->setValue(Value("Logo"), "title");
    auto file = d.exported();
    ASSERT_TRUE(file);
    for (int n : {1, 2}) {
        // Rows are 250 apart: the first component lies at y = 750, the second at 1000. Along a row
        // come the enabler at x = 250, its logic at 400, the component at 500 and the renderer at
        // 750.
        const double y = 500 + 250 * n;
        const std::string renderer = "Renderer_" + std::to_string(n);
        const std::string component = "Component_" + std::to_string(n);
        for (const std::string &key : {component, renderer, "enabler_" + renderer, "enablelogic_" + renderer})
            ASSERT_TRUE(node(*file, key)) << key;
        EXPECT_EQ(node(*file, component)->position(), (zuv::QuartzPoint{500, y}));
        EXPECT_EQ(node(*file, component)->name(), "Logo");
        EXPECT_EQ(node(*file, renderer)->position(), (zuv::QuartzPoint{750, y}));
        EXPECT_EQ(node(*file, renderer)->name(), "Renderer " + std::to_string(n));
        EXPECT_EQ(node(*file, "enabler_" + renderer)->position(), (zuv::QuartzPoint{250, y}));
        EXPECT_EQ(node(*file, "enablelogic_" + renderer)->position(), (zuv::QuartzPoint{400, y}));
        // Only the listed connections are required, and others may exist. The enabler compares the
        // stop frame clock with the component's span, and the logic patch, not the enabler itself,
        // drives the renderer's "_enable".
        const Connections c = connections(*file);
        for (const Connection &expected : Connections{{component, "outputImage", renderer, "image"},
                                                      {"Scaler", "widthScalingFactor", renderer, "scaleFactorWidth"},
                                                      {"Scaler", "renderHeight", renderer, "renderHeight"},
                                                      {"QCPlugInPatch_1", "outputTime", "enabler_" + renderer, "patchTime"},
                                                      {"enablelogic_" + renderer, "outputResult", renderer, "_enable"}})
            EXPECT_TRUE(c.count(expected)) << std::get<0>(expected) << "." << std::get<1>(expected);
    }
    // The published switches lead to the second input of the logic patch in their own row. The
    // colliding name gets "_1", and the first keeps the plain one.
    const Value *enable1 = file->rootPatch().infoForPublishedInputPortWithName("Logo_Enable");
    const Value *enable2 = file->rootPatch().infoForPublishedInputPortWithName("Logo_Enable_1");
    ASSERT_TRUE(enable1 && enable2);
    EXPECT_EQ(at((*enable1), "node"), Value("enablelogic_Renderer_1"));
    EXPECT_EQ(at((*enable2), "node"), Value("enablelogic_Renderer_2"));
    EXPECT_EQ(at((*enable2), "port"), Value("inputValue2"));
    // A component is switched on in a fresh export, so a player that never sets the input still
    // shows it.
    EXPECT_EQ(file->inputParameterForKey("Logo_Enable_1"), Value(true));
    // The later component's renderer comes later, so it draws over the earlier one.
    const auto keys = nodeKeys(*file);
    // Both keys were asserted in the loop, so neither search ends at keys.end() and the comparison
    // really is one of positions.
    EXPECT_LT(std::find(keys.begin(), keys.end(), "Renderer_1"), std::find(keys.begin(), keys.end(), "Renderer_2"));
}

// The image goes from the component through the margin patch, if there is one, then through the
// filter to the renderer. Both forms of the chain are checked link by link.
TEST(CompositionExport, FiltersAndMarginsAreChainedBetweenComponentAndRenderer) {
    for (bool withMargin : {false, true}) {
        SCOPED_TRACE(withMargin ? "with a margin" : "without margins");
        ExportDocument d;
        QuartzComponent *c = d.add("A.qtz");
        ASSERT_TRUE(c);
        // The identifier returned is the key to expect for the filter's patch in the file.
        const std::string filter = d.addFilter(*c, "Monochrome");
        ASSERT_FALSE(filter.empty());
        if (withMargin) c->setMarginX(8);
        auto file = d.exported();
        ASSERT_TRUE(file);
        const Connections found = connections(*file);
        ASSERT_TRUE(node(*file, filter));
        // One filter sits halfway between the component at x = 500 and the renderer at 750, which
        // is 625, in the first row.
        EXPECT_EQ(node(*file, filter)->position(), (zuv::QuartzPoint{625, 750}));
        EXPECT_TRUE(found.count({filter, "output", "Renderer_1", "image"}));
        // The direct link has to be gone, because an input port takes its value from one source
        // only.
        EXPECT_FALSE(found.count({"Component_1", "outputImage", "Renderer_1", "image"}));
        if (withMargin) {
            ASSERT_TRUE(node(*file, "Margin_Component_1"));
            EXPECT_EQ(node(*file, "Margin_Component_1")->portValueForKey("marginX").toReal(), 8.0);
            EXPECT_TRUE(found.count({"Component_1", "outputImage", "Margin_Component_1", "inputImage"}));
            // The margin comes before the filter, so the filter works on the image with its margin
            // already added.
            EXPECT_TRUE(found.count({"Margin_Component_1", "output", filter, "inputImage"}));
        } else {
            EXPECT_FALSE(node(*file, "Margin_Component_1"));
            EXPECT_TRUE(found.count({"Component_1", "outputImage", filter, "inputImage"}));
        }
    }
}

// The counterpart of the test above: the same margin of 8, but no filter. The margin patch depends
// on both, so the component stays linked straight to the renderer.
TEST(CompositionExport, AMarginWithoutAFilterAddsNoMarginPatch) {
    ExportDocument d;
    QuartzComponent *c = d.add("A.qtz");
    ASSERT_TRUE(c);
    c->setMarginX(8);
    auto file = d.exported();
    ASSERT_TRUE(file);
    EXPECT_FALSE(node(*file, "Margin_Component_1"));
    EXPECT_TRUE(connections(*file).count({"Component_1", "outputImage", "Renderer_1", "image"}));
}

TEST(CompositionExport, ATimeBasedComponentRunsOnTheStopFrameClockCutToTheDuration) {
    ExportDocument d;
    // The patch in this image has a timebase of its own, which is what makes the component time
    // based and gives it a timer patch.
    QuartzComponent *c = d.add("Timed.qtz", timedImage());
    ASSERT_TRUE(c);
    c->setValue(Value(3.0), "startTime");
    // The end lies beyond the 10 s of the document on purpose, so the export has to write 10 and
    // not 20.
    c->setValue(Value(20.0), "endTime");
    auto file = d.exported();
    ASSERT_TRUE(file);
    const QuartzPatch *timer = node(*file, "timer_Renderer_1");
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->position(), (zuv::QuartzPoint{250, 750}));
    // The span is written to two patches: the timer uses it for the component's own time, the
    // enabler for showing and hiding. They have to agree, or the component would be visible while
    // its time stands outside the span.
    for (const QuartzPatch *patch : {timer, node(*file, "enabler_Renderer_1")}) {
        EXPECT_EQ(patch->portValueForKey("startTime").toReal(), 3.0);
        EXPECT_EQ(patch->portValueForKey("endTime").toReal(), 10.0) << "cut to the duration";
    }
    // The component has to be external, or it would run on its own time and ignore what the timer
    // sends to "_time".
    EXPECT_EQ(node(*file, "Component_1")->timebase(), "external");
    EXPECT_EQ(node(*file, "enabler_Renderer_1")->timebase(), "external");
    const Connections found = connections(*file);
    // Time goes from the stop frame plug-in to the timer and on to the component, so a halt at a
    // stop frame holds the component's animation too.
    EXPECT_TRUE(found.count({"QCPlugInPatch_1", "outputTime", "timer_Renderer_1", "patchTime"}));
    EXPECT_TRUE(found.count({"timer_Renderer_1", "time", "Component_1", "_time"}));
}

TEST(CompositionExport, WithoutTheRendererResourceNothingIsWritten) {
    ExportDocument d;
    zuv::test::TempFolder empty;
    // This has to follow the construction of the document, which sets the folder itself. The empty
    // folder has no Renderer file, and the document's destructor puts the setting back.
    Composition::setStandardComponentsFolder(empty.path());
    const std::string path = d.folder.file("Out.qtz");
    // The old content shows whether a failed export touches its target. It has to be unchanged
    // afterwards, not truncated or removed.
    ASSERT_TRUE(zuv::test::writeFile(path, "before"));
    std::string error;
    EXPECT_FALSE(d.composition->exportToPath(path, false, compositionDocumentKeyForComponent, &error));
    // The message has to name the resource that could not be found.
    EXPECT_NE(error.find("Renderer"), std::string::npos) << error;
    EXPECT_EQ(zuv::readFileBytes(path).value_or(""), "before");
}

TEST(CompositionExport, BackgroundsOnlyWhenIncluded) {
    // Mode 1 is a colour and mode 2 a movie or an image. Mode 0 has no background, even when one
    // is asked for, and a background that is not included is left out whatever the mode.
    const struct {
        int64_t mode;
        std::string movie;
        bool include;
        std::string port; // the background's port set, or none
    } cases[] = {{1, "", true, "backgroundColor"},
                 {2, "/movies/loop.mov", true, "Filename"},
                 {2, "", true, "backgroundImage"},
                 {1, "", false, ""},
                 {0, "", true, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.movie + (c.include ? " included" : ""));
        ExportDocument d;
        d.composition->setValue(Value(c.mode), "backgroundMode");
        // The colour and the image are set in all cases, so it is the mode that selects and not
        // the mere presence of a value. In the movie case the image is set as well, and the movie
        // has to win.
        d.composition->setBackgroundColor(ivrent::colorValue(0, 0, 1, 1));
        // An empty string in the table stands for no movie and is stored as null. That leads mode
        // 2 to the image.
        d.composition->setValue(Value(c.movie.empty() ? Value() : Value(c.movie)), "backgroundMovie");
        d.composition->setValue(Value(Value::Data{1, 2, 3}), "backgroundImage");
        auto file = d.exported(c.include);
        ASSERT_TRUE(file);
        // Found by name, because the colour and image background and the movie background come
        // from different files that both call their patch "Background".
        const QuartzPatch *background = file->rootPatch().patchWithName("Background");
        // A case without a port expects no background patch at all.
        EXPECT_EQ(background != nullptr, !c.port.empty());
        if (background) {
            EXPECT_FALSE(background->portValueForKey(c.port).isNull()) << c.port;
        }
    }
}

TEST(CompositionExport, KeyCharactersOtherThanLettersDigitsAndUnderscoreBecomeOneUnderscoreEach) {
    const std::pair<std::string, std::string> cases[] = {
        {"Logo Enable", "Logo_Enable"}, {"a-b.c", "a_b_c"}, {"x_1", "x_1"}, {"Größe", "Gr__e"}, {"", ""}, {"€ 5", "__5"}};
    // The count goes by characters, not by UTF-8 bytes. The ö and the ß take two bytes each and
    // still give "Gr__e", and the euro sign and the space before the 5 give "__5".
    for (const auto &[in, out] : cases) EXPECT_EQ(Composition::stringByTrimmingInvalidKeyCharacters(in), out) << in;
}

// ---- attributes and key frames -----------------------------------------------------------------

TEST(CompositionExport, AnAnimatedNumberAndOpacityMakeOneTimelineOfGreenAndRedCurves) {
    ExportDocument d;
    QuartzComponent *c = d.add("A.qtz");
    ASSERT_TRUE(c);
    // The two attributes end at different patches, the width at the component and the opacity at
    // its renderer, yet they have to share the component's single timeline.
    d.animate(*c->attributeForKey("inputWidth"), {{0, Value(100.0)}, {2, Value(200.0)}});
    d.animate(*c->attributeForKey("opacity"), {{0, Value(0.0)}, {1, Value(1.0)}});
    auto file = d.exported();
    ASSERT_TRUE(file);
    const QuartzPatch *timeline = node(*file, "TimeLine_Component_1");
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->patchClass(), "QCTimeLine");
    // The timeline lies in the component's row at 750, moved by 100.
    EXPECT_EQ(timeline->position(), (zuv::QuartzPoint{250, 850}));
    EXPECT_EQ(timeline->timebase(), "external");
    const Value lines = at(timeline->state(), "timeLines", "timeLines");
    ASSERT_EQ(lines.size(), 2u);
    // Curves are listed in a fixed order and port numbers count from 1. Number n belongs to the
    // output port "output_n", so index 0 is number 1 and drives "output_1".
    EXPECT_EQ(at(lines, 0, "identifier"), Value("inputWidth"));
    EXPECT_EQ(at(lines, 0, "portNumber").toInteger(), 1);
    EXPECT_EQ(curveColour(at(lines, 0)), "green");
    EXPECT_EQ(at(lines, 1, "identifier"), Value("opacity"));
    EXPECT_EQ(at(lines, 1, "portNumber").toInteger(), 2);
    EXPECT_EQ(curveColour(at(lines, 1)), "red");
    const Connections found = connections(*file);
    EXPECT_TRUE(found.count({"TimeLine_Component_1", "output_1", "Component_1", "inputWidth"}));
    EXPECT_TRUE(found.count({"TimeLine_Component_1", "output_2", "Renderer_1", "opacity"}));
    // The timeline is external and runs on the stop frame clock, so key frames stand still while
    // the composition waits for its trigger.
    EXPECT_TRUE(found.count({"QCPlugInPatch_1", "outputTime", "TimeLine_Component_1", "_time"}));
}

TEST(CompositionExport, AnAnimatedColourMakesThreeCurvesAndOneColourMaker) {
    ExportDocument d;
    // wrapped() publishes "Tint" from the clear's colour input up to the root, and the component
    // then has an attribute of that name.
    QuartzComponent *c = d.add("Tinted.qtz", wrapped(A{patch("Clear_1", "QCClear")}, {{"Tint", "Clear_1", "inputColor", color(1, 0, 0)}}));
    ASSERT_TRUE(c);
    Attribute *tint = c->attributeForKey("Tint");
    ASSERT_TRUE(tint);
    d.animate(*tint, {{0, color(1, 0, 0)}, {2, color(0, 0, 1)}});
    auto file = d.exported();
    ASSERT_TRUE(file);
    const Value lines = at(node(*file, "TimeLine_Component_1")->state(), "timeLines", "timeLines");
    // A curve carries a single number, so a colour needs one for red, green and blue each. There
    // is none for alpha.
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(at(lines, i, "identifier"), Value(std::string("Tint_") + (i == 0 ? "red" : i == 1 ? "green" : "blue")));
        EXPECT_EQ(at(lines, i, "portNumber").toInteger(), int64_t(i + 1));
        // The colour of the curve says nothing about the component it carries: the green and the
        // blue curves are stored as red too.
        EXPECT_EQ(curveColour(at(lines, i)), "red");
    }
    const QuartzPatch *maker = node(*file, "ColorMaker_Tint");
    ASSERT_TRUE(maker);
    EXPECT_EQ(at(maker->data(), "identifier"), Value("rgb"));
    // With no curve for alpha, the maker's own input has to hold it at 1, or the colour could come
    // out transparent.
    EXPECT_EQ(at(maker->state(), "ivarInputPortStates", "inputAlpha", "value").toReal(), 1.0);
    // The comparison adds 1 for a matching patch. Three curves have to share one maker and not get
    // one each.
    int makers = 0;
    for (const auto &child : file->rootPatch().nodes()) makers += child->patchClass() == "QCColorFromComponents";
    EXPECT_EQ(makers, 1);
    const Connections found = connections(*file);
    // Outputs 1 to 3 go to the inputs with the same numbers. Swapped links would give a wrong
    // colour, although every patch would be there.
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(found.count({"TimeLine_Component_1", "output_" + std::to_string(i), "ColorMaker_Tint",
                                 "input" + std::to_string(i)}));
    EXPECT_TRUE(found.count({"ColorMaker_Tint", "outputColor", "Component_1", "Tint"}));
}

// Text can't be interpolated between key frames. The timeline therefore animates an index, and the
// multiplexer passes on the text at that index.
TEST(CompositionExport, ATextWithThreeKeyFramesStepsThroughAMultiplexer) {
    ExportDocument d;
    QuartzComponent *c = d.add("Text.qtz", withATextInput("Headline"));
    ASSERT_TRUE(c);
    Attribute *text = c->attributeForKey("Headline");
    ASSERT_TRUE(text);
    d.animate(*text, {{0, Value("One")}, {1, Value("Two")}, {2, Value("Three")}});
    auto file = d.exported();
    ASSERT_TRUE(file);
    const QuartzPatch *multiplexer = node(*file, "Multiplexer_Headline");
    ASSERT_TRUE(multiplexer);
    // One source for each key frame. Sources count from 0, so the third text is "source_2".
    EXPECT_EQ(at(multiplexer->state(), "inputCount").toInteger(), 3);
    EXPECT_EQ(at(multiplexer->state(), "portClass"), Value("QCStringPort"));
    const Value sources = at(multiplexer->state(), "customInputPortStates");
    EXPECT_EQ(at(sources, "source_0", "value"), Value("One"));
    EXPECT_EQ(at(sources, "source_2", "value"), Value("Three"));
    const Connections found = connections(*file);
    // The timeline leads to the index and not to the text port. Only the multiplexer's output
    // reaches the component.
    EXPECT_TRUE(found.count({"TimeLine_Component_1", "output_1", "Multiplexer_Headline", "inputIndex"}));
    EXPECT_TRUE(found.count({"Multiplexer_Headline", "output", "Component_1", "Headline"}));
}

// Two components share the input key "Headline", and a third has a video input. The test runs with
// both label separators, because they change the label but not the port's key.
TEST(CompositionExport, ChangeableValuesArePublishedUnderUniqueNamesAndVideoInputsAlways) {
    for (const char *separator : {"_", " "}) {
        SCOPED_TRACE(std::string("separator '") + separator + "'");
        ExportDocument d;
        d.defaults("avoidSpacesInPortLabels", std::string(separator) == "_");
        QuartzComponent *first = d.add("Text.qtz", withATextInput("Headline"));
        QuartzComponent *second = d.add("Text.qtz", withATextInput("Headline"));
        QuartzComponent *video = d.add("Video.qtz", withATextInput("Camera"));
        ASSERT_TRUE(first && second && video);
        for (QuartzComponent *c : {first, second}) {
            // This permission is what makes the value an input of the exported file. Without it
            // the value is only set on the patch.
            c->attributeForKey("Headline")->setValue(Value(true), "permissionToChange");
            c->attributeForKey("Headline")->setCurrentValue(Value("News"));
        }
        Attribute *camera = video->attributeForKey("Camera");
        // No permission is set for the camera, so its type alone has to get it published.
        camera->setValue(Value(int64_t(Attribute::kVideoInputImage)), "type");
        camera->setCurrentValue(Value("input"));
        // Everything else is fixed: set on the patches, never published.
        auto sameBase = [](const AbstractComponent &, const std::string &, const std::string &key) { return key; };
        auto file = d.exported(false, sameBase);
        ASSERT_TRUE(file);
        const Value *one = file->rootPatch().infoForPublishedInputPortWithName("Headline");
        // The key factory returns the bare key and ignores the component, so both headlines ask
        // for the same name. The second becomes "Headline_1" and still leads to its own component.
        const Value *two = file->rootPatch().infoForPublishedInputPortWithName("Headline_1");
        ASSERT_TRUE(one && two);
        EXPECT_EQ(at((*one), "node"), Value("Component_1"));
        EXPECT_EQ(at((*two), "node"), Value("Component_2"));
        // The key keeps its underscore in both passes, while the label follows the setting:
        // "Headline_1" or "Headline 1".
        EXPECT_EQ(portLabel(*two), std::string("Headline") + separator + "1");
        EXPECT_EQ(file->inputParameterForKey("Headline_1"), Value("News"));
        EXPECT_TRUE(file->rootPatch().infoForPublishedInputPortWithName("Camera")) << "a video input is always published";
        EXPECT_FALSE(file->rootPatch().infoForPublishedInputPortWithName("originX")) << "fixed geometry is not";
        // A fixed value is not lost: it is written on the renderer's port, where only a new export
        // changes it.
        EXPECT_EQ(node(*file, "Renderer_1")->portValueForKey("originX").toReal(), first->originX());
    }
}

// ---- the standard components ------------------------------------------------------------------

TEST(StandardComponents, EveryPatchAndPortTheExportUsesIsThere) {
    // Lists, by resource file and patch name, the ports the export relies on. A port renamed in a
    // resource would otherwise show up only as a lost connection in an exported file. Extend a row
    // when the export starts to use another port.
    const struct {
        const char *file, *patch;
        std::vector<std::string> inputs, outputs;
    } uses[] = {
        {"Background", "Background", {"backgroundColor", "backgroundImage"}, {}},
        {"MovieBackground", "Background", {"Filename"}, {}},
        {"Renderer", "Scaling Factor", {"compositionWidth", "compositionHeight"},
         {"widthScalingFactor", "heightScalingFactor", "renderWidth", "renderHeight"}},
        {"Renderer", "Renderer",
         {"image", "scaleFactorWidth", "scaleFactorHeight", "renderWidth", "renderHeight", "originX", "originY", "opacity",
          "zRotation", "_enable"},
         {}},
        {"Renderer", "AddMargin", {"marginX", "marginY", "inputImage"}, {"output"}},
        {"Renderer", "Timer", {"patchTime", "startTime", "endTime"}, {"time"}},
        {"Renderer", "Enabler", {"patchTime", "startTime", "endTime"}, {"outputResult"}},
        {"Renderer", "Logic_1", {"inputValue1", "inputValue2"}, {"outputResult"}},
    };
    for (const auto &use : uses) {
        SCOPED_TRACE(std::string(use.file) + " / " + use.patch);
        const std::string path = standardComponentsFolder() + "/" + use.file + ".qtz";
        auto model = QuartzComposition::compositionWithFile(path);
        ASSERT_TRUE(model);
        const QuartzPatch *patch = model->rootPatch().patchWithName(use.patch);
        ASSERT_TRUE(patch);
        // The patch as the runtime runs it: loaded alone, every port the export connects is there, and nothing was dropped.
        std::string error;
        // The smallest composition that can hold the patch: a root whose only node is the patch's
        // own file data. The patch therefore can't lean on neighbours in its resource file.
        auto loaded = zuv::QCComposition::compositionWithDictionary(
            Value(D{{"rootPatch", Value(D{{"class", Value("QCPatch")},
                                          {"state", Value(D{{"nodes", Value(A{patch->patchDataForFileData()})}})}})}}),
            &error);
        ASSERT_TRUE(loaded) << error;
        EXPECT_EQ(loaded->droppedConnections(), 0u);
        // Found by key here, because the runtime's lookup goes by key while the table goes by
        // name.
        const zuv::QCPatch *runtime = loaded->rootPatch().nodeForKey(patch->key());
        ASSERT_TRUE(runtime);
        EXPECT_FALSE(runtime->isPlaceholder());
        for (const std::string &input : use.inputs) EXPECT_TRUE(runtime->inputPort(input)) << input;
        for (const std::string &output : use.outputs) EXPECT_TRUE(runtime->outputPort(output)) << output;
    }
}

// ---- played ---------------------------------------------------------------------------------

TEST(CompositionExport, TheExportDrawsTheComponentInItsSpanAndHaltsAtTheStopFrame) {
    // At 1280 x 720 the composition and the rendered picture have the same size, so composition
    // pixels can be checked one to one.
    ExportDocument d("HD 720p50");
    QuartzComponent *c = d.addRedRectangle(200, 100, 100, 100);
    ASSERT_TRUE(c);
    // The span of 2 to 8 s encloses the stop at 4 s, so the halt happens while the rectangle is on
    // screen.
    c->setStartTime(2);
    c->setEndTime(8);
    d.stopFrame(4, "");
    const std::string path = d.folder.file("Played.qtz");
    ASSERT_TRUE(d.composition->exportToPath(path, false, compositionDocumentKeyForComponent));
    auto renderer = zuv::QCOfflineRenderer::create(path, 1280, 720);
    ASSERT_TRUE(renderer);
    // Composition pixels (origin bottom-left) of the rectangle: x 100 to 299, y 100 to 199.
    auto redAt = [&](double t, int x, int y) {
        auto picture = renderer->bitmapImageForTime(t);
        EXPECT_TRUE(picture);
        // Picture rows count from the top and composition pixels from the bottom. For a height of
        // 720, y = 150 is row 719 - 150 = 569.
        return picture && isRed(*picture, x, 719 - y);
    };
    // One renderer serves the whole sequence, and its halt depends on the times it has already
    // been asked for. The calls have to stay in rising order of time.
    EXPECT_FALSE(redAt(0, 150, 150)) << "before its start";
    EXPECT_TRUE(redAt(2.5, 150, 150));
    // The next checks stand a pixel or more inside two corners, then just beyond the right, upper
    // and left edges, which leaves room for soft edges.
    EXPECT_TRUE(redAt(2.5, 101, 101));
    EXPECT_TRUE(redAt(2.5, 298, 198));
    EXPECT_FALSE(redAt(2.5, 301, 150));
    EXPECT_FALSE(redAt(2.5, 150, 202));
    EXPECT_FALSE(redAt(2.5, 98, 150));
    EXPECT_EQ(renderer->outputValueForKey("waitingForTrigger", 4), Value(true));
    // At 12 s a running clock would be past the end at 8 and the rectangle gone. It still shows
    // because the time given to the component stays at 4.
    EXPECT_TRUE(redAt(12, 150, 150)) << "the clock holds at 4 s";
    renderer->setValue(Value(true), "trigger");
    // This frame is the one in which the trigger is seen, so the clock goes on from 4 s at 12.1 s.
    EXPECT_TRUE(redAt(12.1, 150, 150));
    // The clock has to keep running once the trigger goes back to false, which the last two checks
    // confirm.
    renderer->setValue(Value(false), "trigger");
    // 15.9 - 12.1 = 3.8, so the clock stands at 4 + 3.8 = 7.8 s, just before the end at 8. At 16.2
    // it stands at 8.1 s, just after it.
    EXPECT_TRUE(redAt(15.9, 150, 150)) << "3.8 s after the release";
    EXPECT_FALSE(redAt(16.2, 150, 150)) << "past its end, 4.1 s after the release";
}

TEST(CompositionExport, AnAnimatedColourPlaysThroughItsColourMaker) {
    ExportDocument d("HD 720p50");
    QuartzComponent *c = d.add("Tinted.qtz", wrapped(A{patch("Clear_1", "QCClear")}, {{"Tint", "Clear_1", "inputColor", color(1, 0, 0)}}));
    ASSERT_TRUE(c);
    // With the origin in the lower left corner, the point checked below lies inside the component:
    // column 10 of row 710, which is 9 pixels above the bottom row.
    c->setOriginX(0);
    c->setOriginY(0);
    d.animate(*c->attributeForKey("Tint"), {{0, color(1, 0, 0)}, {2, color(0, 0, 1)}});
    const std::string path = d.folder.file("Tinted.qtz");
    ASSERT_TRUE(d.composition->exportToPath(path, false, compositionDocumentKeyForComponent));
    auto renderer = zuv::QCOfflineRenderer::create(path, 1280, 720);
    ASSERT_TRUE(renderer);
    auto early = renderer->bitmapImageForTime(0);
    // Three seconds is past the last key frame at 2, so this also checks that the curves hold
    // their final value.
    auto late = renderer->bitmapImageForTime(3);
    ASSERT_TRUE(early && late);
    EXPECT_TRUE(isRed(*early, 10, 710));
    // Row 710 of a picture 1280 wide, four bytes to a pixel in the order blue, green, red, alpha.
    // Index 0 has to be high and index 2 low.
    const uint8_t *blue = &late->bgra[(size_t(710) * 1280 + 10) * 4];
    EXPECT_GT(blue[0], 180);
    EXPECT_LT(blue[2], 70);
}

} // namespace

// A renderer's first frame may come at any time: a fade from 0 to 1 over 1 s
// shows half its red at 0.5 s and all of it at 1 s.
TEST(CompositionExport, AFreshRendererDrawsTheCompositionAtTheTimeAskedFor) {
    ExportDocument d("HD 720p50");
    QuartzComponent *c = d.addRedRectangle(200, 100, 100, 100);
    ASSERT_TRUE(c);
    // Two key frames, 0 at the start and 1 after a second, give an opacity of 0.5 halfway.
    d.animate(*c->attributeForKey("opacity"), {{0, Value(0.0)}, {1, Value(1.0)}});
    const std::string path = d.folder.file("Fade.qtz");
    ASSERT_TRUE(d.composition->exportToPath(path, false, compositionDocumentKeyForComponent));
    // Red at half opacity over a transparent black background is 0.5 * 255 = 127.5, so about 128
    // is expected, and 255 at the end of the fade.
    for (const auto &[t, red] : std::vector<std::pair<double, int>>{{0.5, 128}, {1.0, 255}}) {
        SCOPED_TRACE(t);
        // A new renderer for each time, so that its first frame is the one asked for. A shared
        // renderer would have drawn an earlier frame and hidden a wrong start.
        auto renderer = zuv::QCOfflineRenderer::create(path, 1280, 720);
        ASSERT_TRUE(renderer);
        const std::optional<zuv::Image> picture = renderer->bitmapImageForTime(t);
        ASSERT_TRUE(picture);
        // The same point as in the stop frame test, (150, 150) from the lower left, inside the
        // rectangle of x 100 to 299 and y 100 to 199.
        const uint8_t *bgra = &picture->bgra[(size_t(719 - 150) * 1280 + 150) * 4];
        // Three steps either way allow for rounding, but a fade that began late or was already
        // complete would fail.
        EXPECT_NEAR(bgra[2], red, 3);
        EXPECT_LT(bgra[1], 3);
    }
}
