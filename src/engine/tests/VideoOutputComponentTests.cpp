// Atom views, display modes and the listing rules of video output components.
#include "engine/tests/EngineTestCards.h"
#include "engine/ZUVAtom.h"
#include "platform/base/ZUVUserDefaults.h"
#include "engine/ZUVVideoOutputComponent.h"

using namespace enginetest;

namespace {

// Packs four characters with the first in the highest byte, so "raw " becomes 0x72617720. The
// array reference counts the closing zero, so a literal of any length but four does not compile.
// Going through uint8_t keeps a character above 0x7F from spreading its sign bit over the other
// bytes.
constexpr uint32_t fcc(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// Keeps list order and repeated names, so a comparison also catches a mode that is listed twice or
// out of place.
std::vector<std::string> modeNames(const ZUVVideoOutputComponent &component) {
    std::vector<std::string> names;
    for (auto &m : component.displayModes()) names.push_back(m->name());
    return names;
}

// Uses EXPECT because gtest's ASSERT macros cannot stand in a function that returns a value. With
// no device the result is null, with several it is the first, and either way the test is already
// marked as failed.
ZUVVideoOutputComponent::Ptr onlyComponent() {
    auto devices = zuv::devices::OutputDevice::find({});
    EXPECT_EQ(devices.size(), 1u);
    return devices.empty() ? nullptr : ZUVVideoOutputComponent::initWithComponent(devices.front());
}

class VideoOutputComponent : public CardsTest {};

} // namespace

TEST(Atom, ReadsChildrenNumbersAndTextsAndFailsSoftly) {
    zuv::media::AtomContainerWriter writer;
    writer.beginAtom(fcc("qdmi"), 7);
    writer.addInt32Leaf(fcc("dimn"), 1, {1920, -1080});
    writer.addLeaf(fcc("name"), 1, std::string("Mode"));
    // An empty leaf is still an atom: it can be found by its ID, and only reading its data comes
    // up short.
    writer.addLeaf(fcc("name"), 2, std::string());
    writer.addInt32Leaf(fcc("dety"), 1, {int32_t(0x72617720)});
    writer.endAtom();
    writer.beginAtom(fcc("qdmi"), 9);
    writer.endAtom();
    auto bytes = writer.bytes();
    ZUVAtomContainerRef container = nullptr;
    ASSERT_EQ(ZUVAtomContainerCreateWithBytes(bytes.data(), bytes.size(), &container), ZUVAtomContainerSuccess);

    EXPECT_FALSE(ZUVAtom::withQTAtomContainer(nullptr, 0));
    auto root = ZUVAtom::withQTAtomContainer(container, 0);
    ASSERT_TRUE(root);
    auto modes = root->childrenWithType(fcc("qdmi"));
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0]->atomID(), 7);
    EXPECT_EQ(modes[1]->atomID(), 9);
    EXPECT_TRUE(root->childrenWithType(fcc("none")).empty());
    // IDs 1 and 2 exist under this type, so it is the ID that fails to match here.
    EXPECT_FALSE(modes[0]->childWithType(fcc("name"), 3));

    int32_t pair[2] = {0, 0};
    ASSERT_TRUE(modes[0]->childWithType(fcc("dimn"), 1)->getInt32ArrayData(pair, 2, true));
    EXPECT_EQ(pair[0], 1920);
    EXPECT_EQ(pair[1], -1080);
    // The leaf holds two numbers, so asking for three must fail as a whole; the fives would show a
    // partial copy.
    int32_t three[3] = {5, 5, 5};
    EXPECT_FALSE(modes[0]->childWithType(fcc("dimn"), 1)->getInt32ArrayData(three, 3, false));
    EXPECT_EQ(three[0], 5); // untouched
    EXPECT_EQ(*modes[0]->childWithType(fcc("name"), 1)->string(), "Mode");
    EXPECT_FALSE(modes[0]->childWithType(fcc("name"), 2)->string()); // empty data
    EXPECT_EQ(modes[0]->childWithType(fcc("dety"), 1)->osType(), 0x72617720u);
    // Zero is the answer for missing data here, so a caller cannot tell it from a stored zero.
    EXPECT_EQ(modes[0]->childWithType(fcc("name"), 2)->osType(), 0u);
    EXPECT_FALSE(modes[1]->string()); // not a leaf
    ZUVAtomContainerRelease(container);
}

TEST(VideoOutputMode, ScreenModesAndCodecNames) {
    EXPECT_EQ(ZUVVideoOutputCodec(0x72617720).name(), "raw ");
    EXPECT_EQ(ZUVVideoOutputCodec(0x32767579).name(), "2vuy");
    auto mode = ZUVVideoOutputMode::displayModeWithName("HD 1080p29.97", 17);
    // The rate is 16.16 fixed point, cut off and not rounded: 29.97 x 65536 = 1964113.92, which
    // gives 1964113 or 0x1DF851.
    EXPECT_EQ(mode->refreshRate(), 0x1DF851);
    EXPECT_EQ(mode->modeID(), 17);
    EXPECT_TRUE(mode->isScreenMode());
    // Also 16.16 fixed point: 0x48 is 72, so this is 72 dpi.
    EXPECT_EQ(mode->description().hRes, 0x480000);
    int32_t interlace = -1;
    EXPECT_TRUE(mode->getDefaultInterlaceMode(&interlace));
    EXPECT_EQ(interlace, 2);
    auto description = mode->imageDescription();
    EXPECT_EQ(description->cType, 0x32767579u);
    EXPECT_EQ(description->idSize, 86);
    EXPECT_EQ(description->width, 1920);

    auto screen = ZUVVideoOutputComponentScreen::create();
    EXPECT_EQ(screen->name(), "Screen");
    EXPECT_EQ(screen->displayModes().size(), 38u);
    EXPECT_EQ(screen->displayModes()[2]->name(), "SD PAL DV");
    EXPECT_EQ(screen->displayModes()[2]->modeID(), 2);
    EXPECT_TRUE(screen->sendRGBA());
    EXPECT_EQ(screen->interlaceMode(), 2);
}

TEST_F(VideoOutputComponent, BlackmagicListsEightBitAndRGBModesAndDropsTheRest) {
    declareCards({card("Blackmagic DeckLink", "BMAG",
                       {mode("Blackmagic 1080i50 8 Bit RGB", 1, 1920, 1080, 25), mode("Blackmagic 1080i50 10 Bit", 2, 1920, 1080, 25),
                        mode("Blackmagic 1080p25 8 Bit", 3, 1920, 1080, 25), mode("Blackmagic 720p50 RGB", 4, 1280, 720, 50)})});
    auto component = onlyComponent();
    ASSERT_TRUE(component);
    EXPECT_EQ(component->name(), "Blackmagic DeckLink");
    // Four modes go in and four come out, but not the same four: the 10 Bit mode is gone, and the
    // one whose name holds both "8 Bit" and "RGB" appears twice. Comparing only sizes would miss
    // this.
    EXPECT_EQ(modeNames(*component),
              (std::vector<std::string>{"Blackmagic 1080i50 8 Bit RGB", "Blackmagic 1080i50 8 Bit RGB",
                                        "Blackmagic 1080p25 8 Bit", "Blackmagic 720p50 RGB"}));
    EXPECT_TRUE(component->valid());
    EXPECT_TRUE(component->sendRGBA());
    EXPECT_TRUE(ZUVVideoOutputComponent::isValidComponent(*component->component()));
}

TEST_F(VideoOutputComponent, OtherMakersListEveryModeAndMatroxOnlyPALAndNTSC) {
    declareCards({card("Other Card", "OTHR", {mode("Any 1", 1, 720, 576, 25), mode("Any 2", 2, 720, 576, 25)})});
    auto other = onlyComponent();
    EXPECT_EQ(modeNames(*other), (std::vector<std::string>{"Any 1", "Any 2"}));
    EXPECT_FALSE(other->valid()); // no known maker name
    EXPECT_FALSE(ZUVVideoOutputComponent::isValidComponent(*other->component()));

    // This declaration has to replace the earlier one, since onlyComponent() expects exactly one
    // device.
    declareCards({card("Matrox MXO", "MTRX", {mode("PAL", 1, 720, 576, 25), mode("1080i", 2, 1920, 1080, 25), mode("NTSC", 3, 720, 486, 29.97)})});
    EXPECT_EQ(modeNames(*onlyComponent()), (std::vector<std::string>{"PAL", "NTSC"}));
}

TEST_F(VideoOutputComponent, DefaultInterlaceModes) {
    declareCards({card("AJA", "AjaV",
                       {mode("AJA 1080psf 25 8 Bit", 1, 1920, 1080, 25), mode("AJA 1080p 25 8 Bit", 2, 1920, 1080, 25),
                        mode("AJA 525 29.97 8 Bit", 3, 720, 486, 29.97), mode("AJA DV 8 Bit", 4, 720, 576, 25),
                        mode("AJA 1080i 25 8 Bit", 5, 1920, 1080, 25), mode("AJA 2K 8 Bit", 6, 2048, 1556, 24),
                        mode("Blackmagic NTSC 8 Bit", 7, 720, 486, 29.97), mode("Other 8 Bit", 8, 720, 576, 25)})});
    auto component = onlyComponent();
    ASSERT_EQ(component->displayModes().size(), 8u);
    // One row per mode above, in the same order. The answer and the written value are separate:
    // the 2K mode answers false yet still sets 2, while the last mode answers false and leaves the
    // -1 in place.
    struct Expect {
        bool answer;
        int32_t mode;
    } expected[] = {{true, 3}, {true, 2}, {true, 1}, {true, 1}, {true, 0}, {false, 2}, {true, 1}, {false, -1}};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(component->displayModes()[i]->name());
        // Reset on each pass, so that a value left by the previous mode cannot pass for an answer.
        int32_t interlace = -1;
        EXPECT_EQ(component->displayModes()[i]->getDefaultInterlaceMode(&interlace), expected[i].answer);
        EXPECT_EQ(interlace, expected[i].mode);
    }
    // The setting is read at the time of the call: the same psf mode object that gave 3 in the
    // loop now gives 2. It must therefore be set after the loop, whose first row expects 3.
    zuv::UserDefaults::standard().set("treatPSFasP", true);
    int32_t interlace = -1;
    component->displayModes()[0]->getDefaultInterlaceMode(&interlace);
    EXPECT_EQ(interlace, 2);
    // The defaults outlive this test's local objects, so a key left behind could change the psf
    // result of later tests in the same process.
    zuv::UserDefaults::standard().remove("treatPSFasP");
}

TEST_F(VideoOutputComponent, OpensTheCardWithItsDisplayModeAndDetectsRGBAAndDV) {
    declareCards({card("AJA", "AjaV", {mode("AJA PAL DV RGBA", 3, 720, 576, 25, {"raw ", "2vuy"})})});
    auto component = onlyComponent();
    ASSERT_EQ(component->displayModes().size(), 1u);
    EXPECT_FALSE(component->open()); // no display mode yet
    // With no mode chosen the query answers false, so it can be called before setDisplayMode().
    EXPECT_FALSE(component->isRGBADisplayMode());
    component->setDisplayMode(component->displayModes()[0]);
    EXPECT_TRUE(component->isRGBADisplayMode());
    EXPECT_TRUE(component->isPALDVDisplayMode());
    ASSERT_TRUE(component->open());
    ASSERT_TRUE(component->instance());
    EXPECT_EQ(component->instance()->clientName(), "CompositionRenderer");
    // This is the mode's declared ID, 3, and not its index in the list, which is 0.
    EXPECT_EQ(component->instance()->displayMode(), 3);
    EXPECT_TRUE(component->instance()->isRunning());
    EXPECT_TRUE(component->close());
    // The instance is there after open() and null again after close(), so callers must not hold on
    // to it past that point.
    EXPECT_FALSE(component->instance());
}
