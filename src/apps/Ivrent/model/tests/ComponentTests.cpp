// Components made from real composition files in a temporary folder: their
// attributes, geometry and handles, drawing on a real Mesa context read back
// by pixels, filters and their spans, and the composition's editing operations.
#include "apps/Ivrent/model/tests/ComponentFiles.h"
#include "apps/Ivrent/model/tests/ModelFixture.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/QuartzComponentFilter.h"
#include "apps/Ivrent/model/RichFontValue.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/gl/testsupport/ZUVGLTestSupport.h"
#include "platform/composition/ZUVQCImageFilters.h"
#include "platform/composition/ZUVQuartzCompositionModel.h"
#include "platform/text/ZUVTextFonts.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>

namespace {

using namespace componentfiles;
using Components = std::vector<QuartzComponent *>;

// A designer document (SD PAL, 720 x 576, 10 s) without components.
struct Document {
    // Members are destroyed in reverse order, so the composition and the context go before the
    // folders that hold their files.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    // Must stand before the composition, which is inserted into it while the members are
    // initialised.
    std::unique_ptr<ZUVManagedObjectContext> context = std::make_unique<ZUVManagedObjectContext>(ivrentManagedObjectModel());
    std::shared_ptr<Composition> composition =
        std::dynamic_pointer_cast<Composition>(context->insertNewObjectForEntityForName("Composition"));
    std::vector<std::string> warnings;

    // These two settings are what the expected numbers rest on: components are centred in 768 x
    // 576 square pixels, and a new one ends at 10 s.
    Document() {
        composition->setVideoResolution(VideoResolution::videoResolutionForBroadcastMode("SD PAL"));
        composition->setDuration(10);
    }
    // The components are cleaned up before their composition, and both while the context still
    // exists, since members are destroyed after this body has run.
    ~Document() {
        for (QuartzComponent *c : composition->componentArray()) c->cleanUp();
        composition->cleanUp();
    }
    // Makes a component without adding it to the composition, so it has no place in the stack yet.
    // Warnings gather in the document's list over several calls, and inputs may stay null when no
    // starting values are wanted.
    std::shared_ptr<QuartzComponent> make(const std::string &name, const Value &file, const D *inputs = nullptr) {
        return QuartzComponent::componentWithQuartzCompositionFile(write(folder.file(name), file), *composition, inputs,
                                                                   &warnings);
    }
    // Gives back a bare pointer that does not own the component, which lives on through the
    // composition it was added to. It is null when the file did not load, so tests assert it
    // before use. Adding also selects the new component alone.
    QuartzComponent *add(const std::string &name, const Value &file = colouredImageBehindAClear(color(1, 0, 0), color(0, 0, 1))) {
        auto made = make(name, file);
        if (!made) return nullptr;
        composition->addComponent(*made);
        return made.get();
    }
};

// A set hides duplicates, so a test that cares about them compares its size with
// attributes().size() as well.
std::set<std::string> keysOf(const QuartzComponent &c) {
    std::set<std::string> keys;
    for (const Attribute *a : c.attributes()) keys.insert(a->key());
    return keys;
}

// The image of a published input through a colour filter as the composition's image.
Value imageThroughAFilter(const std::string &inputKey) {
    // The published input has no stated value, so the filter has no picture to work on until the
    // caller passes one among the input values.
    return composition(A{patch("Filter_1", "QCImageFilter", {}, D{{"filterName", Value("ColorControls")}})}, {},
                       A{published(inputKey, "Filter_1", "inputImage")},
                       A{published("outputImage", "Filter_1", "outputImage")});
}

// An image and a file path input (a string port) beside it.
Value withAFileInput(const std::string &inputKey) {
    // The splitter exists to give the string input a port to be published from. It is not
    // connected to the filter, so changing the path leaves the image alone.
    return composition(A{patch("Filter_1", "QCImageFilter", {}, D{{"filterName", Value("ColorControls")}}),
                         splitter("P", "QCStringPort")},
                       {}, A{published(inputKey, "P", "input", Value(""))},
                       A{published("outputImage", "Filter_1", "outputImage")});
}

Value whitePicture(int width, int height) {
    zuv::Image picture;
    picture.width = width;
    picture.height = height;
    // Four bytes a pixel, all 255: opaque white whatever the order of the channels.
    picture.bgra.assign(size_t(width * height * 4), 255);
    return ivrent::imageValue(picture);
}

// The width is set before the height, so this is meant for components whose proportions are not
// constrained; otherwise each size would change the other.
void place(QuartzComponent &c, float x, float y, float w, float h) {
    c.setOriginX(x);
    c.setOriginY(y);
    c.setWidth(w);
    c.setHeight(h);
}

// ---- creation --------------------------------------------------------------------------------

TEST(ComponentCreation, AFileThatDoesNotLoadGivesAWarningAndNoComponent) {
    Document d;
    const std::string path = d.folder.file("Broken.qtz");
    ASSERT_TRUE(zuv::replaceFileContents(path, "not a composition"));
    EXPECT_FALSE(QuartzComponent::componentWithQuartzCompositionFile(path, *d.composition, nullptr, &d.warnings));
    // Exactly one warning is expected; the composition's own call below has no list to add to and
    // reports the failure by returning null.
    EXPECT_EQ(d.warnings, std::vector<std::string>{"Could not load composition \"" + path + "\""});
    EXPECT_EQ(d.composition->addComponenWithQuartzCompositionFile(path, nullptr), nullptr);
    EXPECT_TRUE(d.composition->componentArray().empty());
}

TEST(ComponentCreation, ACompositionWithoutAnImageIsRenderedFromItsWrapperInTheCache) {
    Document d;
    auto c = d.make("Spinner.qtz", spriteWithoutImage());
    ASSERT_TRUE(c);
    const std::string wrapper = zuv::folders::mapLibraryPath("~/Library/Caches/com.quorvane.Ivrent") + "/Spinner-Wrapped.qtz";
    const auto bytes = zuv::readFileBytes(wrapper);
    ASSERT_TRUE(bytes) << wrapper;
    EXPECT_EQ(c->compositionFilename(), d.folder.file("Spinner.qtz"));
    // The component keeps the name of the file it was made from but holds the bytes of the
    // wrapper, so the two must not be taken for the same file.
    EXPECT_EQ(c->valueForKey("quartzCompositionData"), Value(Value::Data(bytes->begin(), bytes->end())));
    EXPECT_EQ(c->title(), "Spinner-Wrapped"); // the title of the file rendered
    // The wrapper's Render In Image carries the file's nodes and published input.
    const auto file = zuv::QuartzComposition::compositionWithFile(wrapper);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->rootPatch().nodes().size(), 1u);
    EXPECT_EQ(file->rootPatch().nodes()[0]->patchClass(), "QCRenderInImage");
    EXPECT_EQ(keysOf(*c).count("Tint"), 1u);
    // 200 x 200, centred in the composition (768 x 576: SD PAL in square pixels).
    ASSERT_EQ(d.composition->width(), 768u);
    // (768 - 200) / 2 = 284 and (576 - 200) / 2 = 188.
    EXPECT_EQ(c->drawingFrame(), (ComponentRect{284, 188, 200, 200}));
    EXPECT_EQ(c->startTime(), 0);
    EXPECT_EQ(c->endTime(), 10);
    EXPECT_TRUE(c->visibleInCompositionEditor());
}

TEST(ComponentCreation, FontsAndRichFontGroupsBecomeOneAttributeAndSizesNone) {
    Document d;
    // Each published input needs a patch behind it, so the splitters stand for ports of the wanted
    // class. The filter is there to give the file an image output, which spares it the wrapper.
    const Value file = composition(
        A{splitter("Name", "QCStringPort"), splitter("Size", "QCNumberPort"), splitter("RichName", "QCStringPort"),
          splitter("RichSize", "QCNumberPort"), splitter("RichColor", "QCColorPort"), splitter("W", "QCNumberPort"),
          splitter("H", "QCNumberPort"), splitter("Tint", "QCColorPort"),
          patch("Filter_1", "QCImageFilter", {}, D{{"filterName", Value("ColorControls")}})},
        {},
        A{published("Title_Font_Name", "Name", "input", Value("NoSuchFont-Regular")),
          published("Title_Font_Size", "Size", "input", Value(36.0)),
          published("Body_Rich_Font_Name", "RichName", "input", Value("DejaVuSans")),
          published("Body_Rich_Font_Size", "RichSize", "input", Value(20.0)),
          published("Body_Rich_Font_Color", "RichColor", "input", color(1, 1, 0)),
          published("inputWidth", "W", "input", Value(320.0)), published("inputHeight", "H", "input", Value(0.0)),
          published("CITint", "Tint", "input", color(0, 1, 0))},
        A{published("outputImage", "Filter_1", "outputImage")});
    auto c = d.make("Title.qtz", file);
    ASSERT_TRUE(c);
    // Title_Font_Size, Body_Rich_Font_Size and Body_Rich_Font_Color are missing on purpose: their
    // values went into the attribute of the font name they belong to. The other names are the
    // component's own attributes.
    const std::set<std::string> expected{"Title_Font_Name", "Body_Rich_Font_Name", "CITint", "inputWidth",
                                         "inputHeight", "originX", "originY", "opacity", "zRotation", "marginX",
                                         "marginY", "visibleInCompositionEditor"};
    EXPECT_EQ(keysOf(*c), expected);
    EXPECT_EQ(c->attributes().size(), expected.size()); // the composition's own width and height made none
    const Attribute *font = c->attributeForKey("Title_Font_Name");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->type(), Attribute::kFont);
    const auto face = zuv::text::faceForName(zuv::text::kSystemFontName);
    ASSERT_TRUE(face);
    // The name comes from the substitute face, but the size of 36 is still the one published in
    // Title_Font_Size.
    EXPECT_EQ(font->currentValue(), ivrent::fontValue(face->postScriptName, 36));
    EXPECT_EQ(d.warnings, std::vector<std::string>{"Could not find font \"NoSuchFont-Regular\", substituted with font \"" +
                                                   face->postScriptName + "\"."});
    const Attribute *rich = c->attributeForKey("Body_Rich_Font_Name");
    ASSERT_TRUE(rich);
    EXPECT_EQ(rich->type(), Attribute::kRichFont);
    const RichFontValue group = RichFontValue::fromArchive(rich->currentValue());
    // Inside the group the keys have lost their Body_ prefix, so the size is asked for as
    // Rich_Font_Size.
    EXPECT_EQ(group.valueForInputKey("Rich_Font_Size"), Value(20.0));
    EXPECT_TRUE(ivrent::isColorValue(group.color()));
    EXPECT_TRUE(c->attributeForKey("CITint")->permissionToChange());
    // The composition's own width is taken; its height of 0 falls back to 200.
    EXPECT_EQ(c->width(), 320);
    EXPECT_EQ(c->height(), 200);
}

TEST(ComponentCreation, TheInputValueImageSizesTheComponentAndCentresIt) {
    Document d;
    const D inputs{{"Image", whitePicture(120, 30)}};
    auto c = d.make("ImageComponent.qtz", imageThroughAFilter("Image"), &inputs);
    ASSERT_TRUE(c);
    // (768 - 120) / 2 = 324 and (576 - 30) / 2 = 273.
    EXPECT_EQ(c->drawingFrame(), (ComponentRect{324, 273, 120, 30}));
}

TEST(ComponentCreation, AnImageInputIsAPictureThatCannotBeAnimatedAndAFiltersNumbersAreNumbers) {
    Document d;
    const D inputs{{"Image", whitePicture(120, 30)}};
    auto c = d.make("ImageComponent.qtz", imageThroughAFilter("Image"), &inputs);
    ASSERT_TRUE(c);
    Attribute *image = c->attributeForKey("Image");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->type(), Attribute::kImage);
    EXPECT_FALSE(image->animationPossible());
    EXPECT_EQ(ivrent::imageFromValue(image->currentValue())->width, 120);

    // The runtime's Gaussian Blur publishes its radius without a stated value: a number all the same.
    const auto blur = zuv::QCCompositionRepository::compositionWithName("Gaussian Blur");
    ASSERT_TRUE(blur);
    // A filter belongs to a component, so the one made above serves as its owner here.
    auto filter = QuartzComponentFilter::filterWithComposition(*blur, *c, *d.context);
    ASSERT_TRUE(filter);
    Attribute *radius = filter->attributeForKey("inputRadius");
    ASSERT_TRUE(radius);
    EXPECT_EQ(radius->type(), Attribute::kNumber);
    EXPECT_EQ(radius->currentValue().toReal(), 10.0);
    EXPECT_TRUE(radius->animationPossible());
}

TEST(ComponentCreation, AComponentFitsItselfToTheImageItsCompositionMakes) {
    Document d;
    const Value file = imageThroughAFilter("Picture");
    const D inputs{{"Picture", whitePicture(48, 20)}};
    // ColorControls keeps the size of its input, so the image that comes out is 48 x 20 as well.
    auto c = d.make("Picture.qtz", file, &inputs);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->width(), 48);
    EXPECT_EQ(c->height(), 20);
    // Without a picture the image is empty and the component keeps 200 x 200.
    auto empty = d.make("Empty.qtz", file);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->width(), 200);
}

// ---- geometry --------------------------------------------------------------------------------

TEST(ComponentGeometry, OutlineAndHandlesLieInsideTheMargins) {
    Document d;
    QuartzComponent *c = d.add("A.qtz");
    ASSERT_TRUE(c);
    place(*c, 100, 50, 200, 100);
    c->setMarginX(10);
    c->setMarginY(5);
    // Entry 0 is the outline and entries 1 to 8 are the handles, so an index is also the handle
    // number that hit testing and resizing use.
    std::array<ComponentRect, 9> rects;
    c->getHandleRects(rects);
    // The margins widen the frame on both sides: x is 100 - 10, y is 50 - 5, the width 200 + 2 *
    // 10 and the height 100 + 2 * 5.
    EXPECT_EQ(rects[0], (ComponentRect{90, 45, 220, 110}));
    EXPECT_EQ(rects[1], (ComponentRect{90, 45, 8, 8}));
    // Handles are 8 x 8 and lie within the outline. This one is centred at x 200, so it starts at
    // 196, and it ends at the outline's upper edge: 155 - 8 = 147.
    EXPECT_EQ(rects[4], (ComponentRect{196, 147, 8, 8}));
    EXPECT_EQ(rects[8], (ComponentRect{302, 147, 8, 8}));
    // A hit answers 1 to 8 for a handle, 0 for the body including the margin, and 9 for outside.
    // The outline runs from x 90 up to but not including 310, so 89 and 310 both miss. At (95,
    // 100) the point is in handle 2, halfway up the min-X side.
    const struct {
        float x, y;
        int handle;
    } hits[] = {{91, 46, 1}, {305, 150, 8}, {95, 70, 0} /* in the margin */, {95, 100, 2}, {89, 100, 9}, {310, 100, 9}, {200, 100, 0}};
    for (const auto &hit : hits) EXPECT_EQ(c->handleIndexForLocation(hit.x, hit.y), hit.handle) << hit.x << "," << hit.y;
    c->setVisibleInCompositionEditor(false);
    // The same point gave 0 a moment ago: a hidden component answers as if each click fell
    // outside.
    EXPECT_EQ(c->handleIndexForLocation(200, 100), 9);
}

TEST(ComponentGeometry, ARotatedHandleAnswersOnlyWhereItIsDrawn) {
    Document d;
    QuartzComponent *c = d.add("A.qtz");
    ASSERT_TRUE(c);
    place(*c, 100, 50, 200, 100);
    c->setZRotation(90);
    // Handle 8's centre (296, 146) is 96, 46 from the centre (200, 100); turned by 90 degrees it lies at (154, 196).
    EXPECT_EQ(c->handleIndexForLocation(154, 196), 8);
    // Turned by 90 degrees, the frame covers x 150 to 250 and y 0 to 200, so the handle's old
    // place now lies outside.
    EXPECT_EQ(c->handleIndexForLocation(296, 146), 9);
}

TEST(ComponentGeometry, ResizingByHandles) {
    const ComponentRect start{100, 100, 200, 100};
    // Proportional resizing takes the larger of the two scales. Pulling handle 6 to (310, 70) asks
    // for 210 x 130, scales 1.05 and 1.3, so the result is 260 x 130 with its max-Y edge still at
    // 200. From the centre (200, 150) the point is 110 and 80 away, which asks for 220 x 160; 1.6
    // wins and gives 320 x 160. A side handle pulled inwards leaves the other scale at 1, so the
    // frame stays as it was.
    const struct {
        const char *what;
        int handle;
        float px, py;
        bool proportional, fromCenter;
        ComponentRect expected;
    } cases[] = {
        {"handle 6 proportional keeps the max-Y edge", 6, 310, 70, true, false, {100, 70, 260, 130}},
        {"handle 6 proportional from the centre", 6, 310, 70, true, true, {40, 70, 320, 160}},
        {"handle 8 free", 8, 320, 230, false, false, {100, 100, 220, 130}},
        {"handle 1 free moves the min corner", 1, 90, 80, false, false, {90, 80, 210, 120}},
        {"a width below 2 changes nothing", 7, 101, 150, false, false, start},
        {"a height below 2 changes nothing", 4, 200, 100.5f, false, false, start},
        {"a side handle inwards in proportional mode changes nothing", 7, 250, 150, true, false, start},
    };
    // Each case gets its own document, so no frame or selection carries over from the one before.
    for (const auto &test : cases) {
        Document d;
        QuartzComponent *c = d.add("A.qtz");
        ASSERT_TRUE(c);
        place(*c, start.x, start.y, start.width, start.height);
        // The frame at the start of the drag is passed in, and the new frame is worked out from
        // that and the pointer's position. The handle number comes back even when the resize is
        // refused.
        EXPECT_EQ(c->resizeByMovingHandle(test.handle, test.px, test.py, test.proportional, test.fromCenter, start),
                  test.handle);
        EXPECT_EQ(c->drawingFrame(), test.expected) << test.what;
    }
}

TEST(ComponentGeometry, ConstrainedProportionsRoundTheOtherSide) {
    Document d;
    QuartzComponent *c = d.add("A.qtz");
    ASSERT_TRUE(c);
    place(*c, 0, 0, 200, 100);
    c->setConstrainProportions(true);
    // The proportion is 200 : 100, so the height wanted is 301 / 2 = 150.5.
    c->setWidth(301);
    EXPECT_EQ(c->height(), 151); // 150.5 rounds away from zero
    c->setConstrainProportions(false);
    // With the constraint off, the height stays at 151. Turning it back on leaves a proportion
    // with a width of 0, and a height for the new width would need a division by it.
    c->setWidth(0);
    c->setConstrainProportions(true);
    c->setWidth(50);
    EXPECT_EQ(c->width(), 0); // no finite proportion: nothing changes
}

// ---- drawing ---------------------------------------------------------------------------------

class ComponentDrawing : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the tests can use the context
    // without checking it again.
    void SetUp() override {
        context = zuv::GLContext::create(&error);
        ASSERT_TRUE(context) << error;
    }
    // Draws the components over green in a 720 x 576 target with the drawing space's projection.
    std::vector<uint8_t> draw(const Components &components, double time, bool overlays = false) {
        // The lock is declared before the target, so it is released after the target has been
        // destroyed, and all GL calls of this function run with the context held.
        zuv::GLContext::Lock lock(*context);
        zuv::test::GLTarget target(720, 576);
        // One drawing unit falls on one pixel here, which is why tests can read a component's
        // pixels at the coordinates of its frame.
        target.setUpProjection();
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Images and overlays are drawn in two passes, so that no later component's image covers
        // the handles of an earlier one.
        for (QuartzComponent *c : components) c->renderForView(time, *context, Value(D{}));
        if (overlays)
            for (QuartzComponent *c : components) c->renderOverlaysForView(*context);
        return target.read();
    }
    // The row length of 720 must match the target in draw(). Rows count in the same direction as
    // the drawing space, so y needs no flipping. Pixel (200, 100) starts at byte (100 * 720 + 200)
    // * 4 = 288800.
    static std::array<int, 4> at(const std::vector<uint8_t> &pixels, int x, int y) {
        const uint8_t *p = pixels.data() + (size_t(y) * 720 + size_t(x)) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    std::string error;
    std::shared_ptr<zuv::GLContext> context;
};

using RGBA = std::array<int, 4>;

TEST_F(ComponentDrawing, AComponentDrawsItsImageAtItsFrameAndItsClearDoesNotClearBehindIt) {
    Document d;
    QuartzComponent *c = d.add("A.qtz", colouredImageBehindAClear(color(1, 0, 0), color(0, 0, 1)));
    ASSERT_TRUE(c);
    place(*c, 100, 50, 200, 100);
    // Set before anything is drawn, because the renderer checked below is made with the document's
    // file as it stands then.
    d.composition->setFileURL(d.folder.file("Show.composition/Composition.qtz"));
    const auto pixels = draw({c}, 0);
    // The renderer made for this context tells its plug-ins the document's file.
    auto *renderer = dynamic_cast<zuv::QCRenderer *>(c->renderer());
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->compositionPath(), d.folder.file("Show.composition/Composition.qtz"));
    // The frame covers x 100 to 300 and y 50 to 150. These three points are its middle and two
    // opposite corners, a pixel or two inside to stay clear of the edges.
    EXPECT_EQ(at(pixels, 200, 100), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(at(pixels, 101, 51), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(at(pixels, 298, 148), (RGBA{255, 0, 0, 255}));
    // Blue here would mean that the Clear in the file's root had run over the target; green is the
    // background from draw().
    for (auto [x, y] : {std::pair{50, 50}, std::pair{99, 100}, std::pair{302, 100}, std::pair{200, 152}, std::pair{600, 500}})
        EXPECT_EQ(at(pixels, x, y), (RGBA{0, 255, 0, 255})) << x << "," << y;
}

TEST_F(ComponentDrawing, OutsideItsSpanAComponentDrawsNothingEvenWhenSelected) {
    Document d;
    QuartzComponent *c = d.add("A.qtz");
    ASSERT_TRUE(c);
    place(*c, 100, 50, 200, 100);
    c->setStartTime(2);
    c->setEndTime(8);
    // Without a selection the overlay pass would have nothing to draw, and the check outside the
    // span would prove less than it says.
    ASSERT_TRUE(c->selected());
    const auto outside = draw({c}, 0, true);
    // The predicate is true for each byte, so this is the size of the buffer: 720 * 576 * 4 =
    // 1658880. The loop steps by 4 to look at whole pixels.
    const size_t green = size_t(std::count_if(outside.begin(), outside.end(), [](uint8_t) { return true; }));
    for (size_t i = 0; i < green; i += 4)
        ASSERT_EQ((RGBA{outside[i], outside[i + 1], outside[i + 2], outside[i + 3]}), (RGBA{0, 255, 0, 255})) << i / 4;
    // Inside the span: the image and, selected, the darkened handle.
    d.composition->setEditorTimepoint(3);
    // The overlay call takes no time, unlike the image's, so the composition's editor timepoint
    // has to be moved into the span as well as the time given here.
    const auto inside = draw({c}, 3, true);
    EXPECT_EQ(at(inside, 200, 100), (RGBA{255, 0, 0, 255}));
    // Handle 1 covers x 100 to 108 and y 50 to 58, so this point is inside it. The image below is
    // pure red, and a red value under 100 shows that the handle was drawn over it.
    const RGBA handle = at(inside, 103, 53);
    EXPECT_LT(handle[0], 100);
    EXPECT_LT(handle[1], 100);
}

// ---- filters ---------------------------------------------------------------------------------

TEST(ComponentFilters, SpansStayInsideTheComponentsAndFollowIt) {
    Document d;
    QuartzComponent *c = d.add("A.qtz");
    ASSERT_TRUE(c);
    c->setStartTime(2);
    c->setEndTime(8);
    const auto monochrome = zuv::QCCompositionRepository::compositionWithName("Monochrome");
    ASSERT_TRUE(monochrome);
    auto filter = QuartzComponentFilter::filterWithComposition(*monochrome, *c, *d.context);
    ASSERT_TRUE(filter);
    // A new filter takes over the whole span of its component.
    EXPECT_EQ(filter->startTime(), 2);
    EXPECT_EQ(filter->endTime(), 8);
    EXPECT_EQ(filter->identifier().rfind("Monochrome_", 0), 0u);
    // The filter's timing and its source image are not the user's to edit, so none of these inputs
    // may turn up as an attribute.
    for (const Attribute *a : filter->attributes())
        EXPECT_TRUE(a->key() != "start" && a->key() != "duration" && a->key() != "inputImage") << a->key();
    // The limits come from the component's span of 2 to 8 and a least length of 0.5: a start stays
    // within 2 to 7.5, an end within 2.5 to 8. The cases run one after another on the same filter.
    // The third gives 2.5 although the start was just left at 7.5, so the end is not limited by
    // the filter's own start.
    const struct {
        bool start;
        double set, expected;
    } clamps[] = {{true, 1, 2}, {true, 9, 7.5}, {false, 1, 2.5}, {false, 9, 8}};
    for (const auto &clamp : clamps) {
        if (clamp.start)
            filter->setStartTime(clamp.set);
        else
            filter->setEndTime(clamp.set);
        EXPECT_EQ(clamp.start ? filter->startTime() : filter->endTime(), clamp.expected) << clamp.set;
    }
    filter->setStartTime(4);
    filter->setEndTime(6);
    // The component's start moves from 2 to 3 and takes the filter's start along by the same 1 s,
    // from 4 to 5. The end remains 6, as the pasted copy shows below.
    c->setStartTime(3);
    EXPECT_EQ(filter->startTime(), 5);

    // Copied and pasted, the filter keeps its span and identifier, and the component lies over the copied one.
    const Value copy = c->dictionaryWithData();
    auto pasted = QuartzComponent::componentWithDictionaryData(copy, *d.composition);
    ASSERT_TRUE(pasted);
    // A component made from a dictionary is not part of the stack until it is added; its level can
    // be compared after this.
    d.composition->addComponent(*pasted);
    ASSERT_EQ(pasted->filters().size(), 1u);
    EXPECT_EQ(pasted->filters()[0]->startTime(), 5);
    EXPECT_EQ(pasted->filters()[0]->endTime(), 6);
    EXPECT_EQ(pasted->filters()[0]->identifier(), filter->identifier());
    EXPECT_EQ(pasted->drawingFrame(), c->drawingFrame());
    EXPECT_GT(pasted->zLevel(), c->zLevel());

    // The test still holds the filter by its shared pointer, so it can be asked whether it was
    // deleted after the component has let go of it.
    filter->removeFilterFromComponent();
    EXPECT_TRUE(c->filters().empty());
    EXPECT_TRUE(filter->isDeleted());
}

TEST_F(ComponentDrawing, AWrappedImageFilterFiltersOnlyInsideItsWindow) {
    Document d;
    const auto monochrome = zuv::QCCompositionRepository::compositionWithName("Monochrome");
    ASSERT_TRUE(monochrome);
    // Writes the wrapper file to the caches folder and returns its path; an empty path means that
    // it failed.
    const std::string wrapped = QuartzComponentFilter::wrappedFilterFromDictionary(monochrome->dictionary, "Monochrome");
    ASSERT_FALSE(wrapped.empty());
    EXPECT_EQ(wrapped, zuv::folders::mapLibraryPath("~/Library/Caches/com.quorvane.Ivrent") + "/Monochrome-Wrapped-Filter.qtz");
    // The wrapper between a red image and a sprite over the whole viewport; window 1 s to 3 s.
    auto file = zuv::QuartzComposition::compositionWithFile(wrapped);
    ASSERT_TRUE(file);
    // The wrapper's root holds the macro as its first node. The key is copied here because the new
    // connections have to name it.
    const std::string macro = file->rootPatch().nodes()[0]->key();
    Value dictionary = file->data();
    // A separate value that is edited on its own: the changes below reach the composition once it
    // is put back under rootPatch.
    Value root = file->rootPatch().patchDataForFileData();
    Value::Array &nodes = *root["state"]["nodes"].array();
    // Done before any node is added, because adding to the array may move its elements and leave
    // this reference into the first one dangling.
    for (Value &node : *nodes[0]["state"]["nodes"].array())
        if (node["class"] == Value("QCExpression")) {
            // A start of 1 s and a length of 2 s put the window's end at 3 s.
            node["state"]["customInputPortStates"]["b"]["value"] = Value(1.0);
            node["state"]["customInputPortStates"]["c"]["value"] = Value(2.0);
        }
    // The image comes from a patch beside the wrapper instead of the published input.
    std::erase_if(*root["state"]["publishedInputPorts"].array(),
                  [](const Value &entry) { return entry.find("key") && *entry.find("key") == Value("inputImage"); });
    nodes.push_back(patch("Source", "QCRenderInImage", D{{"inputWidth", Value(int64_t(16))}, {"inputHeight", Value(int64_t(16))}},
                          {}, A{patch("Clear_1", "QCClear", D{{"inputColor", color(1, 0, 0)}})}));
    // With identity matrices the viewport spans -1 to 1, so a 2 x 2 sprite at the origin covers
    // all of it.
    nodes.push_back(patch("Sprite_9", "QCSprite", D{{"inputWidth", Value(2.0)}, {"inputHeight", Value(2.0)}}));
    Value &connections = root["state"]["connections"];
    // A wrapper without any connections may have no dictionary here, and the two entries below
    // need one.
    if (!connections.isDictionary()) connections = Value(D{});
    // The macro's image port gets its picture from this connection, which is why its published
    // input had to go first.
    connections["c_source"] = connection("Source", "outputImage", macro, "inputImage");
    connections["c_sprite"] = connection(macro, "output", "Sprite_9", "inputImage");
    dictionary["rootPatch"] = root;
    std::string why;
    auto loaded = zuv::QCComposition::compositionWithDictionary(dictionary, &why);
    ASSERT_TRUE(loaded) << why;
    // A connection naming a node or port that does not exist would be dropped, and the test would
    // then fail on colours without showing why.
    EXPECT_EQ(loaded->droppedConnections(), 0u);
    auto renderer = std::make_shared<zuv::QCRenderer>(loaded, context);
    // Renders one frame into a fresh 32 x 32 target. The renderer is shared by the three calls, so
    // the times must be able to follow one another on it.
    auto colourAt = [&](double time) {
        zuv::GLContext::Lock lock(*context);
        zuv::test::GLTarget target(32, 32);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Black, so that red in the result can have come from the sprite and not from the
        // background.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_TRUE(renderer->renderAtTime(time, Value(D{})));
        const auto pixels = target.read();
        // The middle pixel: row 16, column 16, at byte (16 * 32 + 16) * 4 = 2112.
        const uint8_t *p = pixels.data() + (16 * 32 + 16) * 4;
        return RGBA{p[0], p[1], p[2], p[3]};
    };
    // One time before the window, one well inside and one after it, each at least half a second
    // from its ends.
    const RGBA before = colourAt(0.5), inside = colourAt(2), after = colourAt(3.5);
    EXPECT_EQ(before, (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(after, (RGBA{255, 0, 0, 255}));
    EXPECT_NE(inside, (RGBA{255, 0, 0, 255}));
    EXPECT_GT(inside[1] + inside[2], 0) << "monochrome red is no longer pure red";
}

// ---- editing operations ----------------------------------------------------------------------

TEST(CompositionEditing, PathsRelativeToThePackage) {
    // The base is a file, and paths are taken from its folder. From /Users/a/Docs/Show two steps
    // up lead to /Users/a, then down to Movies/clip.mov. Across volumes the path stays absolute,
    // and a path that is already relative is returned as it came.
    const struct {
        const char *path, *base, *expected;
    } cases[] = {
        {"/Users/a/Movies/clip.mov", "/Users/a/Docs/Show/Composition.qtz", "../../Movies/clip.mov"},
        {"/Users/a/Docs/Show/img.png", "/Users/a/Docs/Show/Composition.qtz", "img.png"},
        {"/Volumes/B/x.mov", "/Volumes/A/Show/Composition.qtz", "/Volumes/B/x.mov"},
        {"clip.mov", "/Users/a/Docs/Show/Composition.qtz", "clip.mov"},
        {"/Users/a/Docs/Show/Composition.qtz", "/Users/a/Docs/Show/Composition.qtz", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(pathRelativeTo(c.path, c.base), c.expected) << c.path;
}

// Three components stacked in the order a, b, c with c on top, the common start of the editing
// tests.
struct Stack {
    Document d;
    // The document must be declared first, since the three pointers are initialised by adding to
    // it, in this order.
    QuartzComponent *a = d.add("A.qtz"), *b = d.add("B.qtz"), *c = d.add("C.qtz");
    Stack() {
        // The first one added lies one above itself; a list operation closes the gap.
        EXPECT_EQ(levels(), (std::vector<unsigned>{1, 2, 3}));
        // Levels are numbered from 0 in the order of the list, so the tests begin at 0, 1, 2.
        d.composition->adjustZLevels({a, b, c});
    }
    std::vector<unsigned> levels() const { return {a->zLevel(), b->zLevel(), c->zLevel()}; }
    // Starts from an empty selection and selects in the order given, which matters wherever the
    // first selected component is the reference.
    void select(const Components &chosen) {
        d.composition->clearSelection();
        for (QuartzComponent *x : chosen) x->setSelected(true);
    }
};

// Stands in for the user interface: keeps each alert as one line of message, button and text, so a
// test can compare all three at once.
struct RecordingAlerts : CompositionAlertPresenter {
    std::vector<std::string> shown;
    void showAlert(const std::string &message, const std::string &button, const std::string &text) override {
        shown.push_back(message + "|" + button + "|" + text);
    }
};

TEST(CompositionEditing, StackingOrder) {
    Stack s;
    ASSERT_TRUE(s.a && s.b && s.c);
    EXPECT_EQ(s.levels(), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_TRUE(s.c->selected() && !s.a->selected()); // the last one added is selected alone
    s.select({s.c});
    s.d.composition->sendSelectionToBack();
    // The component sent back takes level 0, and the two it passed move up by one and keep their
    // order.
    EXPECT_EQ(s.levels(), (std::vector<unsigned>{1, 2, 0}));

    Stack t;
    t.select({t.a});
    t.d.composition->bringSelectionToFront();
    EXPECT_EQ(t.levels(), (std::vector<unsigned>{2, 0, 1}));

    Stack u;
    RecordingAlerts alerts;
    u.d.composition->setAlertPresenter(&alerts);
    // Swapping needs exactly two, so one selected component leads to the alert and leaves the
    // levels alone.
    u.select({u.b});
    u.d.composition->swapSelected();
    EXPECT_EQ(alerts.shown, std::vector<std::string>{"Swap Selected:|Ok|Please select two components to swap."});
    EXPECT_EQ(u.levels(), (std::vector<unsigned>{0, 1, 2}));
    u.select({u.b, u.c});
    u.d.composition->swapSelected();
    EXPECT_EQ(u.levels(), (std::vector<unsigned>{0, 2, 1}));
    // The number is an offset, held within the stack: 5 up from level 0 stops at 2, the top of
    // three, and 7 down stops at 0.
    u.d.composition->moveComponents({u.a}, 5);
    EXPECT_EQ(u.a->zLevel(), 2u);
    u.d.composition->moveComponents({u.a}, -7);
    EXPECT_EQ(u.a->zLevel(), 0u);
}

TEST(CompositionEditing, SelectionByIndexPathsAndSolo) {
    Stack s;
    // Index paths count from the top of the stack, so row 0 is c, which has the highest level.
    s.d.composition->setSelectionIndexPaths({{0}});
    EXPECT_EQ(s.d.composition->selectedComponents(), Components{s.c});
    EXPECT_EQ(s.d.composition->selectionIndexPaths(), (std::vector<std::vector<size_t>>{{0}}));
    s.select({s.a, s.c});
    EXPECT_EQ(s.d.composition->selectedComponentsIndexesSortedByZLevel(), (std::set<size_t>{0, 2}));
    s.d.composition->soloSelectedComponents();
    EXPECT_TRUE(s.a->visibleInCompositionEditor() && !s.b->visibleInCompositionEditor() && s.c->visibleInCompositionEditor());
    // Asking a second time with the same selection ends the solo and shows the hidden component
    // again.
    s.d.composition->soloSelectedComponents();
    EXPECT_TRUE(s.a->visibleInCompositionEditor() && s.b->visibleInCompositionEditor() && s.c->visibleInCompositionEditor());
}

TEST(CompositionEditing, FirstSelectedFollowsTheOrderOfSelection) {
    Stack s;
    // Needed because adding has left c selected.
    s.d.composition->clearSelection();
    EXPECT_EQ(s.d.composition->firstSelected(), nullptr);
    s.b->setSelected(true);
    s.c->setSelected(true);
    s.a->setSelected(true);
    EXPECT_EQ(s.d.composition->firstSelected(), s.b);
    s.b->setSelected(false);
    EXPECT_EQ(s.d.composition->firstSelected(), s.c);
    // Selecting b again puts it at the end of the order, so c stays first.
    s.b->setSelected(true);
    EXPECT_EQ(s.d.composition->firstSelected(), s.c);
}

TEST(CompositionEditing, AlignmentMovesTheSelectedComponents) {
    Stack s;
    ASSERT_TRUE(s.a && s.b && s.c);
    // Stands in for the function of the same name above and fixes the size at 20 x 20, so the
    // expected numbers depend on the origins alone.
    const auto place = [](QuartzComponent *c, float x, float y) {
        c->setOriginX(x);
        c->setOriginY(y);
        c->setWidth(20);
        c->setHeight(20);
    };
    place(s.a, 10, 0);
    place(s.b, 40, 5);
    place(s.c, 70, 9);
    // The selection is built as c, a, b, against the stacking order, so that the anchor shows
    // which of the two orders counts.
    s.d.composition->clearSelection();
    s.c->setSelected(true);
    s.a->setSelected(true);
    s.b->setSelected(true);
    // Anchored: to the component selected first, whatever the set's order.
    s.d.composition->doAlignComponents(0, true);
    EXPECT_EQ(std::vector<float>({s.a->originX(), s.b->originX(), s.c->originX()}), std::vector<float>({70, 70, 70}));
    // Only a and b go back; c is still at x 70 from the first alignment. Without an anchor the
    // leftmost edge, 10, is the reference.
    place(s.a, 10, 0);
    place(s.b, 40, 5);
    s.d.composition->doAlignComponents(0, false);
    EXPECT_EQ(std::vector<float>({s.a->originX(), s.b->originX(), s.c->originX()}), std::vector<float>({10, 10, 10}));
    // The y values are 0, 5 and 9 here, and the lowest is taken.
    s.d.composition->doAlignComponents(5, false);
    EXPECT_EQ(std::vector<float>({s.a->originY(), s.b->originY(), s.c->originY()}), std::vector<float>({0, 0, 0}));
    // Right edges all negative align to the rightmost of them.
    s.select({s.a, s.b});
    place(s.a, -70, 0);
    place(s.b, -40, 0);
    s.d.composition->doAlignComponents(2, false);
    // The right edges are at -50 and -20 and the greater one wins: -40 + 20 = -20.
    EXPECT_EQ(s.a->extentH(), -20);
    EXPECT_EQ(s.b->extentH(), -20);
    s.select({s.a, s.b, s.c});
    place(s.a, 0, 0);
    place(s.b, 100, 0);
    place(s.c, 30, 0);
    // The outermost two stay at 0 and 100, and c goes halfway between them.
    s.d.composition->doAlignComponents(6, false);
    EXPECT_EQ(std::vector<float>({s.a->originX(), s.b->originX(), s.c->originX()}), std::vector<float>({0, 100, 50}));
}

TEST(CompositionEditing, RemovingComponentsIsOneUndoStep) {
    Stack s;
    ZUVManagedObjectContext &context = *s.d.context;
    // Changes still pending from the setup must be recorded before the undo stack is emptied, or
    // they would join the removal's undo step.
    context.processPendingChanges();
    context.undoManager()->setGroupsByEvent(false);
    context.undoManager()->removeAllActions();
    s.select({s.a, s.b});
    s.d.composition->removeComponents({s.a, s.b});
    EXPECT_EQ(s.d.composition->componentArray(), Components{s.c});
    EXPECT_FALSE(s.c->selected());
    context.undoManager()->undo();
    context.processPendingChanges();
    EXPECT_EQ(s.d.composition->componentArray().size(), 3u);
    // Nothing is left to undo, so one step brought back both components.
    EXPECT_FALSE(context.undoManager()->canUndo());
}

TEST(CompositionEditing, EmbeddingGivesEachFileItsOwnCopyAndName) {
    Document d;
    const Value file = withAFileInput("Image_Path");
    zuv::folders::makeFolders(d.folder.file("x"));
    zuv::folders::makeFolders(d.folder.file("y"));
    zuv::folders::makeFolders(d.folder.file("Show.composition"));
    ASSERT_TRUE(zuv::replaceFileContents(d.folder.file("x/a.png"), "picture x"));
    ASSERT_TRUE(zuv::replaceFileContents(d.folder.file("y/a.png"), "picture y"));
    QuartzComponent *first = d.add("First.qtz", file);
    QuartzComponent *second = d.add("Second.qtz", file);
    QuartzComponent *third = d.add("Third.qtz", file);
    ASSERT_TRUE(first && second && third);
    // The string port published as Image_Path became a file path attribute, the kind whose value
    // embedding replaces below.
    ASSERT_EQ(first->attributeForKey("Image_Path")->type(), Attribute::kFilePath);
    // The first and third share one source, while the second has another file with the same name.
    first->setValueForKey(Value(d.folder.file("x/a.png")), "Image_Path");
    second->setValueForKey(Value(d.folder.file("y/a.png")), "Image_Path");
    third->setValueForKey(Value(d.folder.file("x/a.png")), "Image_Path");
    const std::string package = d.folder.file("Show.composition");
    d.composition->setFileURL(package + "/Composition.qtz");
    const Value copies = d.composition->embedResources();
    // Two entries for three components: the shared source is listed once, and the second file
    // called a.png gets a number so that it does not replace the first.
    const Value expected(A{Value(D{{"source", Value(d.folder.file("x/a.png"))}, {"dest", Value(package + "/a.png")}}),
                           Value(D{{"source", Value(d.folder.file("y/a.png"))}, {"dest", Value(package + "/a 2.png")}})});
    EXPECT_EQ(copies, expected);
    EXPECT_EQ(first->valueForKey("Image_Path"), Value("a.png"));
    EXPECT_EQ(second->valueForKey("Image_Path"), Value("a 2.png"));
    EXPECT_EQ(third->valueForKey("Image_Path"), Value("a.png"));
    // An unknown key is refused with false.
    EXPECT_FALSE(second->setValueForKey(Value(1), "NoSuchKey"));
}

TEST(CompositionEditing, AFileAlreadyInThePackageWithTheSameBytesCountsAsEmbedded) {
    Document d;
    const Value file = withAFileInput("Movie_Path");
    zuv::folders::makeFolders(d.folder.file("Show.composition"));
    ASSERT_TRUE(zuv::replaceFileContents(d.folder.file("clip.mov"), "movie"));
    ASSERT_TRUE(zuv::replaceFileContents(d.folder.file("Show.composition/clip.mov"), "movie"));
    QuartzComponent *c = d.add("M.qtz", file);
    ASSERT_TRUE(c);
    c->setValueForKey(Value(d.folder.file("clip.mov")), "Movie_Path");
    d.composition->setFileURL(d.folder.file("Show.composition/Composition.qtz"));
    // The package holds an identical clip.mov, so there is nothing to copy, but the attribute is
    // still made relative.
    EXPECT_EQ(d.composition->embedResources(), Value(A{}));
    EXPECT_EQ(c->valueForKey("Movie_Path"), Value("clip.mov"));
}

} // namespace

namespace {

TEST(CompositionEditing, PathsBecomeRelativeToTheDocument) {
    Document d;
    QuartzComponent *c = d.add("M.qtz", withAFileInput("Movie_Path"));
    ASSERT_TRUE(c);
    // Neither this file nor the document below has to exist, since the paths are worked out from
    // their text.
    c->setValueForKey(Value("/Users/a/Movies/clip.mov"), "Movie_Path");
    d.composition->makePathsRelative(); // without a file nothing changes
    EXPECT_EQ(c->valueForKey("Movie_Path"), Value("/Users/a/Movies/clip.mov"));
    // The location is given as a file URL here, where other tests give a plain path; both forms
    // are accepted.
    d.composition->setFileURL("file:///Users/a/Docs/Show.composition/Composition.qtz");
    d.composition->makePathsRelative();
    EXPECT_EQ(c->valueForKey("Movie_Path"), Value("../../Movies/clip.mov"));
}

TEST(CompositionEditing, OutdatedStandardComponentsAreReloadedAndKeepTheirAttributes) {
    Document d;
    // Both start from the same content, so the file name alone tells which one the standard folder
    // can replace.
    QuartzComponent *text = d.add("Text.qtz", withAFileInput("Movie_Path"));
    QuartzComponent *other = d.add("Other.qtz", withAFileInput("Movie_Path"));
    ASSERT_TRUE(text && other);
    text->setValueForKey(Value("kept"), "Movie_Path");
    const std::string standard = d.folder.file("QTZ Standard Components");
    zuv::folders::makeFolders(standard);
    // This newer file publishes no Movie_Path, so the value checked below must have been carried
    // over from the component.
    write(standard + "/Text.qtz", colouredImageBehindAClear(color(0, 0, 1), color(0, 0, 0)));
    const Value before = other->valueForKey("quartzCompositionData");
    d.composition->upgradeComponents(standard);
    EXPECT_EQ(text->compositionFilename(), standard + "/Text.qtz");
    const auto bytes = zuv::readFileBytes(standard + "/Text.qtz");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(text->valueForKey("quartzCompositionData"), Value(Value::Data(bytes->begin(), bytes->end())));
    EXPECT_EQ(text->valueForKey("Movie_Path"), Value("kept"));
    // The component has a renderer again after its data was exchanged.
    EXPECT_TRUE(text->renderer());
    // The standard folder has no Other.qtz, so this component keeps its data byte for byte.
    EXPECT_EQ(other->valueForKey("quartzCompositionData"), before);
}

} // namespace
