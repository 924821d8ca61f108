/*
 * Turns records of movie and audio attributes into plays and checks the result. A test hands the
 * project a ready-made record in place of the file's real contents, may put a sidecar with XML
 * attributes beside the file, and asks for a node on one track. The track prefix decides between a
 * movie, a graphic and an audio play. Output flags, metadata definitions and the real-time
 * container of the project also shape the result, so they have to be set before the file is read.
 */
#include "model/tests/ModelTestSupport.h"

#include "model/ZUVAudioReader.h"
#include "model/ZUVMovieReader.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectResource.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace modeltest;

constexpr uint32_t kDVCPRO = 0x64766370; // 'dvcp'

// A record of a 25 fps clip of the frames, 720 x 576 DV with stereo sound.
ZUVMovieAttributes record(uint32_t frames, double fps = 25) {
    // The braces set every field to zero, and the flags then say which fields hold a value. A test
    // that clears a flag makes that value unknown even though its field is still filled.
    ZUVMovieAttributes r{};
    r.flags = ZUVMovieAttributesWidth | ZUVMovieAttributesHeight | ZUVMovieAttributesCodec |
              ZUVMovieAttributesCodecName | ZUVMovieAttributesAspectRatio | ZUVMovieAttributesFPS |
              ZUVMovieAttributesDuration | ZUVMovieAttributesAudioChannels;
    r.codec = kDVCPRO;
    r.setCodecName("DV/DVCPRO - PAL");
    r.durationFrames = frames;
    r.width = 720;
    r.height = 576;
    r.aspectRatio = 1;
    r.audioTracks = 2;
    r.setFps(fps);
    return r;
}

class AVReaders : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        ZUVProjectResource::resetRepositories();
        // The subfolder shows up in the placeholder's name, News/Clip.mov, once the outer folder
        // is registered as a repository.
        std::filesystem::create_directories(folder.file("News"));
        movie = folder.file("News/Clip.mov");
        ASSERT_TRUE(zuv::test::writeFile(movie, "not read: the record is given"));
    }
    // Repositories are static and outlive the fixture. One test registers its temporary folder,
    // which later tests must not see.
    void TearDown() override { ZUVProjectResource::resetRepositories(); }

    // A sidecar holding the attributes and the extra XML.
    void writeSidecar(const std::vector<std::pair<const char *, ZUVProjectAttribute::Ptr>> &attributes,
                      const std::string &extra = "") {
        std::string text = "<metadata mdTimestamp=\"0\">";
        // Attributes are written by their own encoder, so the tests hold no second copy of the XML
        // format that would have to be kept in step.
        for (const auto &[key, attribute] : attributes) text += attribute->encodeToXMLWithKey(key, 0)->XMLString();
        // The project names the sidecar's path. A test may call this again for its next case,
        // since the path stays the same for the same movie.
        ASSERT_TRUE(zuv::test::writeFile(ZUVProject::sidecarPathForFile(movie), text + extra + "</metadata>"));
    }
    ZUVProjectPlay::Ptr read(const ZUVMovieAttributes &r, const char *track = "v0") {
        // The reader is kept in the fixture so that a test can still ask for its class or its
        // chapters after the node is built. The next call replaces it.
        reader = project->readerForFile(movie, &r);
        // Null has two meanings here: no reader was found for the file, or the reader refused the
        // track.
        return reader ? ZUVProject::nodeWithReader(reader.get(), std::string(track)) : nullptr;
    }
    static uint32_t frames(const ZUVProjectNode::Ptr &n, const char *key) {
        const TC::Ptr t = n->timecodeForKey(key);
        // The largest number stands for a missing timecode, so that a check fails with a readable
        // value instead of following a null pointer.
        return t ? t->framesSinceMidnight() : 0xFFFFFFFFu;
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::string movie;
    ZUVProject::Ptr project = ZUVProject::create();
    // Declared after the project and therefore destroyed before it: readers are built with a plain
    // pointer to the project and must not outlive it.
    std::unique_ptr<ZUVProjectAttributeReader> reader;
};

TEST_F(AVReaders, TheRecordsInAndOutPointsGiveTheClipLength) {
    ZUVMovieAttributes r = record(400);
    // This bit marks the two point fields as valid. Frame 349 is the last one played, so the
    // length is 349 - 100 + 1 = 250, while the natural duration stays at the file's 400.
    r.flags |= ZUVMovieAttributesInOutPoints;
    r.inPointFrames = 100;
    r.outPointFrames = 349;
    const auto play = read(r);
    ASSERT_TRUE(dynamic_cast<ZUVMovieReader *>(reader.get()));
    ASSERT_TRUE(play);
    EXPECT_EQ(play->duration()->framesSinceMidnight(), 250u);
    // The length follows from the in and out points here, so it is read-only. On a graphic track,
    // which has no points, the same attribute carries no flags.
    EXPECT_TRUE(play->attributeForKey(zuvNodeDurationKey)->flags() & ZUVProjectAttributeFlagReadOnly);
    EXPECT_EQ(frames(play, zuvNodeInPointKey), 100u);
    EXPECT_EQ(frames(play, zuvNodeOutPointKey), 349u);
    EXPECT_EQ(frames(play, zuvNodeNaturalDurationKey), 400u);
    EXPECT_TRUE(play->flags() & ZUVProjectNodeFlagChained);
    EXPECT_EQ(play->resourceType(), ZUVProjectResourceMovie);
    EXPECT_EQ(play->name(), "Clip");
    EXPECT_EQ(play->attributeForKey(zuvNodeAudioTracksKey)->integerValue(), 2);
    EXPECT_EQ(play->attributeForKey(zuvNodeCodecKey)->integerValue(), int32_t(kDVCPRO));
    EXPECT_EQ(play->attributeForKey(zuvNodeCodecKey)->flags(), 0x9u);
    EXPECT_EQ(play->attributeForKey(zuvNodeCodecStringKey)->stringValue(), "DV/DVCPRO - PAL");
    // These are indexes into lists of choices, not quantities: 576 lines at 25 fps give field
    // order 1, and 25 fps itself is rate 2.
    EXPECT_EQ(play->attributeForKey(zuvNodeFieldOrderKey)->indexValue(), 1u);
    EXPECT_EQ(play->attributeForKey(zuvNodeFrameRateKey)->indexValue(), 2u);
    EXPECT_EQ(play->attributeForKey(zuvNodeAspectRatioKey)->indexValue(), 1u);
    EXPECT_EQ(play->attributeForKey(zuvNodeDisplayWidthKey)->integerValue(), 720);
    EXPECT_EQ(play->attributeForKey(zuvNodeFadeInKey)->doubleValue(), 0.0);
    EXPECT_EQ(play->attributeForKey(zuvNodeVolumeKey)->doubleMaximumValue(), 1.0);
    EXPECT_TRUE(play->attributeForKey(zuvNodeAudioFadeKey)->boolValue());
    const auto chapters = reader->chapters();
    // Without chapters the result is present but empty, so having a result doesn't mean that there
    // are chapters.
    ASSERT_TRUE(chapters);
    EXPECT_TRUE(chapters->empty());
}

TEST_F(AVReaders, InAndOutPointsFromTheSidecar) {
    struct Case {
        std::optional<uint32_t> in, out;
        uint32_t wantIn, wantOut, wantLength;
    } cases[] = {
        {50, std::nullopt, 50, 399, 350},  // no out point: the last frame of the file
        {std::nullopt, 99, 0, 99, 100},    // no in point: from the start
        {300, 200, 300, 200, 1},           // in beyond out: one frame
        {std::nullopt, std::nullopt, 0, 399, 400},
    };
    for (const Case &c : cases) {
        std::vector<std::pair<const char *, ZUVProjectAttribute::Ptr>> attributes;
        // A point the case lacks is left out of the sidecar altogether. Writing it as zero would
        // test something else: an out point at frame 0.
        if (c.in) attributes.emplace_back(zuvNodeInPointKey, A::timecodeAttribute(TC::timecodeWithFrames(*c.in), 0));
        if (c.out) attributes.emplace_back(zuvNodeOutPointKey, A::timecodeAttribute(TC::timecodeWithFrames(*c.out), 0));
        writeSidecar(attributes);
        const auto play = read(record(400));
        ASSERT_TRUE(play);
        // Both points are kept as written even when in lies beyond out; only the length is
        // corrected. For 300 and 200 the sum 200 - 300 + 1 is negative, so one frame is used. In
        // the first case 399 - 50 + 1 gives 350.
        EXPECT_EQ(frames(play, zuvNodeInPointKey), c.wantIn) << c.wantLength;
        EXPECT_EQ(frames(play, zuvNodeOutPointKey), c.wantOut) << c.wantLength;
        EXPECT_EQ(play->duration()->framesSinceMidnight(), c.wantLength);
    }
}

TEST_F(AVReaders, AGrowingMovieBecomesAPlaceholderOutsideLivePlayout) {
    // With the folder as a repository the placeholder is named by its path below it, while an
    // ordinary movie play keeps the bare name Clip.
    ZUVProjectResource::addVideoRepository(folder.path());
    writeSidecar({{zuvNodeGrowingKey, A::boolAttribute(true, 1)}});
    const auto play = read(record(400));
    ASSERT_TRUE(play);
    EXPECT_EQ(play->resourceType(), ZUVProjectResourcePlaceholder);
    EXPECT_EQ(play->name(), "News/Clip.mov");
    const auto colour = play->attributeForKey(zuvNodeTextColorKey)->colorValue();
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->red, 1.0f);
    EXPECT_NEAR(colour->green, 0x31 / 255.0, 1e-6);
    EXPECT_TRUE(play->attributeForKey(zuvNodeGrowingKey)->boolValue());
    // A placeholder has neither points nor codec, only a length, taken from the record. Code that
    // handles such plays must expect these attributes to be null.
    EXPECT_EQ(play->attributeForKey(zuvNodeInPointKey), nullptr);
    EXPECT_EQ(play->attributeForKey(zuvNodeCodecKey), nullptr);
    EXPECT_EQ(play->duration()->framesSinceMidnight(), 400u);

    // In live playout the file is an ordinary movie that still carries the growing flag.
    project->setRealTimeContainer(ZUVProjectRTContainer::create());
    // File, sidecar and record are the same as before; the real-time container of the project
    // alone turns the placeholder into a movie.
    const auto live = read(record(400));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->resourceType(), ZUVProjectResourceMovie);
    EXPECT_EQ(live->name(), "Clip");
    EXPECT_TRUE(live->attributeForKey(zuvNodeGrowingKey)->boolValue());
    EXPECT_EQ(frames(live, zuvNodeInPointKey), 0u);
}

TEST_F(AVReaders, TheOutputSettingsShapeTheMoviePlay) {
    // Field order 0 (the clip's is 1), 16:9 output with conversions 3 to 6, script graphics on.
    project->setOutputFlags("101345601");
    auto play = read(record(100));
    ASSERT_TRUE(play);
    // A clip of 576 lines has field order 1 and the output has 0, so the fields must be swapped.
    // With equal orders, as in the next flags, the attribute stays but is false.
    EXPECT_TRUE(play->attributeForKey(zuvNodeInvertFieldsKey)->boolValue());
    // The shapes of clip and output together pick the conversion attribute: 4:3 in 16:9 takes the
    // value 3 and 16:9 in 16:9 the value 6. The attribute for a 4:3 output is not set.
    EXPECT_EQ(play->attributeForKey(zuvNode4to3in16to9ConversionKey)->indexValue(), 3u);
    EXPECT_EQ(play->attributeForKey(zuvNode4to3in4to3ConversionKey), nullptr);
    ZUVMovieAttributes wide = record(100);
    wide.aspectRatio = 2;
    EXPECT_EQ(read(wide)->attributeForKey(zuvNode16to9in16to9ConversionKey)->indexValue(), 6u);
    project->setOutputFlags("111345601");
    EXPECT_FALSE(read(record(100))->attributeForKey(zuvNodeInvertFieldsKey)->boolValue());
    // The third digit is now 0, which makes the output 4:3, so the wide clip takes its conversion,
    // 5, from another position in the string.
    project->setOutputFlags("100345601");
    EXPECT_EQ(read(wide)->attributeForKey(zuvNode16to9in4to3ConversionKey)->indexValue(), 5u);

    // Video-only output: no fades, volume, audio fade or field inversion.
    project->setOutputFlags("001345601");
    // The first digit is now 0. The attributes are missing altogether, not set to zero or false.
    play = read(record(100));
    for (const char *key : {zuvNodeFadeInKey, zuvNodeFadeOutKey, zuvNodeVolumeKey, zuvNodeAudioFadeKey,
                            zuvNodeInvertFieldsKey})
        EXPECT_EQ(play->attributeForKey(key), nullptr) << key;

    // On a graphic track: the file's length, no points, not chained; type 8 with script graphics.
    play = read(record(100), "g0");
    ASSERT_TRUE(play);
    EXPECT_EQ(play->resourceType(), ZUVProjectResourceGraphicMovieScripted);
    EXPECT_EQ(play->duration()->framesSinceMidnight(), 100u);
    EXPECT_EQ(play->attributeForKey(zuvNodeDurationKey)->flags(), 0u);
    EXPECT_EQ(frames(play, zuvNodeNaturalDurationKey), 100u);
    EXPECT_EQ(play->attributeForKey(zuvNodeInPointKey), nullptr);
    EXPECT_FALSE(play->flags() & ZUVProjectNodeFlagChained);
    // Without output flags script graphics are off, and the same clip on the same track becomes a
    // plain graphic movie.
    project->setOutputFlags(std::nullopt);
    EXPECT_EQ(read(record(100), "g0")->resourceType(), ZUVProjectResourceGraphicMovie);

    // Not on an event track.
    EXPECT_EQ(read(record(100), "e0"), nullptr);
}

TEST_F(AVReaders, AMovieOnAnAudioTrackIsReadAsAudioWithItsCodec) {
    // The file is still a movie, so the play keeps the codec of the record, but attributes of the
    // picture such as the field order are not set.
    const auto play = read(record(100), "a0");
    ASSERT_TRUE(play);
    EXPECT_EQ(play->resourceType(), ZUVProjectResourceAudio);
    EXPECT_EQ(play->duration()->framesSinceMidnight(), 100u);
    EXPECT_EQ(play->attributeForKey(zuvNodeLiveVolumeKey)->doubleValue(), 1.0);
    EXPECT_EQ(play->attributeForKey(zuvNodeCodecStringKey)->stringValue(), "DV/DVCPRO - PAL");
    EXPECT_EQ(play->attributeForKey(zuvNodeFieldOrderKey), nullptr);

    // The ending is in upper case and must still lead to the audio reader. The test writes no such
    // file: the record supplies what the reader needs.
    const std::string tone = folder.file("Tone.WAV");
    ZUVMovieAttributes sound{};
    sound.flags = ZUVMovieAttributesDuration | ZUVMovieAttributesAudioChannels;
    sound.durationFrames = 50;
    sound.audioTracks = 6;
    reader = project->readerForFile(tone, &sound);
    ASSERT_TRUE(dynamic_cast<ZUVAudioReader *>(reader.get()));
    EXPECT_EQ(reader->trackPrefixes(), std::vector<std::string>{"a"});
    // The audio reader names a as its only track prefix and so refuses v0. With no track given the
    // node is still built.
    EXPECT_EQ(ZUVProject::nodeWithReader(reader.get(), std::string("v0")), nullptr);
    const auto audio = ZUVProject::nodeWithReader(reader.get(), std::nullopt);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->name(), "Tone");
    EXPECT_EQ(audio->attributeForKey(zuvNodeAudioTracksKey)->integerValue(), 6);
    EXPECT_EQ(frames(audio, zuvNodeOutPointKey), 49u);
    EXPECT_EQ(audio->attributeForKey(zuvNodeCodecKey), nullptr);
}

TEST_F(AVReaders, AnEmptyRecordGivesNoMovieButAOneFrameAudioPlay) {
    // No flag is set, so not even a length is known. The movie reader refuses such a record on v0
    // and a0 alike. The audio reader, asked directly further down, accepts it and falls back to
    // one frame, with in and out both at 0.
    const ZUVMovieAttributes none{};
    EXPECT_EQ(read(none), nullptr);
    const auto audio = read(none, "a0");
    EXPECT_EQ(audio, nullptr) << "the movie reader answers no before it asks the audio reader";
    auto sound = ZUVAudioReader::readerWithFile(folder.file("Tone.wav"), project.get(), &none);
    auto play = ZUVProjectPlay::create();
    ASSERT_TRUE(sound->setAttributesForNode(*play, "a0"));
    EXPECT_EQ(play->duration()->framesSinceMidnight(), 1u);
    EXPECT_EQ(frames(play, zuvNodeInPointKey), 0u);
    EXPECT_EQ(frames(play, zuvNodeOutPointKey), 0u);
    // A forced duration stands in for the record's.
    auto forced = ZUVMovieReader::readerWithFile(movie, project.get(), &none);
    // Has to be set before the attributes are filled in; without a length the reader would refuse
    // the empty record, as at the start of this test.
    forced->setForceDuration(TC::timecodeWithFrames(75));
    play = ZUVProjectPlay::create();
    ASSERT_TRUE(forced->setAttributesForNode(*play, "v0"));
    EXPECT_EQ(forced->duration()->framesSinceMidnight(), 75u);
}

TEST_F(AVReaders, FrameRatesFieldOrdersAndTheRateAlert) {
    struct Case {
        double fps;
        uint32_t height;
        // The rate is the position in a rising list from 23.976 to 60, with 8 for a rate outside
        // it such as 12. The field order depends on height and rate together: 29.97 gives 1 at 480
        // lines but 0 at 1080, and 25 at 576 lines gives 1.
        uint32_t rate, fieldOrder;
    } cases[] = {{23.976, 1080, 0, 2}, {24, 1080, 1, 2}, {25, 576, 2, 1}, {29.97, 480, 3, 1}, {29.97, 1080, 3, 0},
                 {30, 486, 4, 1},      {50, 720, 5, 2},  {59.94, 720, 6, 2}, {60, 1080, 7, 2}, {12, 576, 8, 0}};
    for (const Case &c : cases) {
        ZUVMovieAttributes r = record(10, c.fps);
        r.height = c.height;
        ZUVMovieReader m(movie, project.get(), &r);
        EXPECT_EQ(m.frameRate(), c.rate) << c.fps;
        EXPECT_EQ(m.fieldOrder(), c.fieldOrder) << c.fps << " " << c.height;
        // The fixture runs at 25 fps, which is rate 2, so a clip of another rate raises the alert.
        EXPECT_EQ(m.validateReaderWithAlert().has_value(), c.rate != 2) << c.fps;
    }
    ZUVMovieAttributes noRate = record(10);
    // The field still holds 25, but without its flag it doesn't count: the rate is unknown, and
    // that raises the alert too.
    noRate.flags &= ~uint32_t(ZUVMovieAttributesFPS);
    ZUVMovieReader m(movie, project.get(), &noRate);
    EXPECT_EQ(m.frameRate(), 8u);
    const auto alert = m.validateReaderWithAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText, "Invalid Frame Rate");
    EXPECT_EQ(alert->defaultButton, "Ok");
    EXPECT_EQ(alert->preferencesKey, "invalidFile");
    EXPECT_EQ(alert->informativeText, "A file was imported that is encoded in a different frame rate than the video "
                                      "output device. As frame rate conversion is not currently supported this file "
                                      "cannot be played out.");
    // An empty record raises no alert although its rate is unknown as well. Without a project
    // there is none either, even for the record that has just raised one.
    const ZUVMovieAttributes empty{};
    EXPECT_FALSE(ZUVMovieReader(movie, project.get(), &empty).validateReaderWithAlert());
    EXPECT_FALSE(ZUVMovieReader(movie, nullptr, &noRate).validateReaderWithAlert());
}

TEST_F(AVReaders, MetadataValuesBecomeAttributesOfTheirControls) {
    // The name of a control, behind the prefix zuvmd_, becomes the key of the attribute, and a
    // path such as //show finds its value in the sidecar.
    project->setMetadata({ZUVProjectMetadata::create(ZUVProjectMetadata::TypeText, 80, "Show", "//show", std::nullopt, true),
                          ZUVProjectMetadata::create(ZUVProjectMetadata::TypeCheckbox, 40, "Cleared", "//cleared",
                                                     std::nullopt, false),
                          ZUVProjectMetadata::create(ZUVProjectMetadata::TypeSelection, 60, "Kind", "//kind",
                                                     std::vector<std::string>{"Promo", "News", "Sport"}, true),
                          ZUVProjectMetadata::create(ZUVProjectMetadata::TypeSelection, 60, "Other", "//other",
                                                     std::vector<std::string>{"A"}, true)});
    writeSidecar({}, "<show>Evening</show><cleared>T</cleared><kind>News</kind><other>Z</other>");
    const auto play = read(record(100));
    ASSERT_TRUE(play);
    const auto show = play->attributeForKey("zuvmd_Show");
    ASSERT_TRUE(show);
    EXPECT_EQ(show->stringValue(), "Evening");
    EXPECT_EQ(show->flags(), 0x20u);
    const auto cleared = play->attributeForKey("zuvmd_Cleared");
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->boolValue());
    EXPECT_EQ(cleared->flags(), 0x21u);
    const auto kind = play->attributeForKey("zuvmd_Kind");
    ASSERT_TRUE(kind);
    // News is the second of three choices, so its index is 1. The maximum is 3, the number of
    // choices, not the last index 2.
    EXPECT_EQ(kind->indexValue(), 1u);
    EXPECT_EQ(kind->indexMaximumValue(), 3u);
    EXPECT_EQ(kind->indexValueNames()->at(2), "Sport");
    // Z is not among the choices; the attribute is still made and falls back to index 0.
    EXPECT_EQ(play->attributeForKey("zuvmd_Other")->indexValue(), 0u);
}

TEST_F(AVReaders, TheDefaultInPointIsKept) {
    // The default is static and shared by the readers, so the old value is remembered here and put
    // back at the end for later tests.
    const TC::Ptr before = ZUVMovieReader::defaultInPoint();
    ZUVMovieReader::setDefaultInPoint(TC::timecodeWithString("10:00:00:00"));
    EXPECT_EQ(ZUVMovieReader::defaultInPoint()->description(), "10:00:00:00");
    // Kept, not applied.
    EXPECT_EQ(frames(read(record(100)), zuvNodeInPointKey), 0u);
    ZUVMovieReader::setDefaultInPoint(before);
}

} // namespace
