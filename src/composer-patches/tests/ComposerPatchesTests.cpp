// The suite's patch bundle: its conventions (paths, output buffers, the
// saved version, the greeting), loading it, and the time patches run in real
// compositions: stop frames, patch time, the step function, interpolation,
// smoothing and the stopwatch.
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFolders.h"
#include "composer-patches/ZUVInterpolation.h"
#include "composer-patches/ZUVPlugIn.h"
#include "composer-patches/ZUVQuartzComposerPlugIns.h"
#include "composer-patches/ZUVStepFunctionPlugIn.h"
#include "composer-patches/ZUVStopWatchPlugIn.h"
#include "composer-patches/ZUVStopframesPlugIn.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "composer-patches/tests/ZUVPatchRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace {

using namespace zuv;
using D = Value::Dictionary;
using A = Value::Array;
using zuv::test::PatchRig;

// ---- conventions --------------------------------------------------------------------------

TEST(ZUVPlugIn, PathsAreWrittenRelativeToTheCompositionsFolder) {
    // In each case base is the composition's own file, and the result is counted from its folder:
    // from /s/t/u.qtz two steps up lead to the root, which gives ../../p/q/r.png. The clips case
    // has no dot in its last component, so it is taken for a folder and gets a closing slash.
    struct Case {
        const char *path, *base, *relative;
    } cases[] = {
        {"/Users/a/Media/pic.png", "/Users/a/Comps/show.qtz", "../Media/pic.png"},
        {"/Users/a/Comps/pic.png", "/Users/a/Comps/show.qtz", "pic.png"},
        {"/Users/a/Media/clips", "/Users/a/Comps/show.qtz", "../Media/clips/"},
        {"/x/y.png", "/x/z.qtz", "y.png"},
        {"/p/q/r.png", "/s/t/u.qtz", "../../p/q/r.png"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(relativePathToPath(c.path, c.base), c.relative) << c.path;
    // A dot in the last component makes it a file name, a leading dot included; a dot in a folder
    // further up, as in /a.b/c, does not count.
    for (const char *yes : {"/a/b/show.qtz", "/a/b/.hidden"})
        EXPECT_TRUE(lastPathComponentIsFilename(yes)) << yes;
    for (const char *no : {"/a/b/clips", "/a.b/c"})
        EXPECT_FALSE(lastPathComponentIsFilename(no)) << no;

    using R = ZUVAbsolutePathRule;
    // Slash takes only a leading slash as absolute, so a tilde path is joined to the composition's
    // folder like any other name. Platform accepts the tilde path as it stands, even without a
    // composition.
    EXPECT_EQ(zuvResolvePath("pic.png", "/shows/news.qtz", R::Slash, false), "/shows/pic.png");
    EXPECT_EQ(zuvResolvePath("/media/pic.png", "/shows/news.qtz", R::Slash, false), "/media/pic.png");
    EXPECT_EQ(zuvResolvePath("~/pic.png", "/shows/news.qtz", R::Slash, false), "/shows/~/pic.png");
    EXPECT_EQ(zuvResolvePath("~/pic.png", std::nullopt, R::Platform, false), "~/pic.png");
    // With the last argument true the tilde is expanded to the home folder, so the path resolves
    // under Slash with no composition to start from. A plain relative name without one has nothing
    // to be joined to and gives no path.
    EXPECT_EQ(zuvResolvePath("~/pic.png", std::nullopt, R::Slash, true), folders::homeFolder() + "/pic.png");
    EXPECT_EQ(zuvResolvePath("pic.png", std::nullopt, R::Slash, false), std::nullopt);
}

TEST(ZUVPlugIn, OutputBuffersHaveRowsOfSixteenByteStepsInBlueGreenRedAlpha) {
    // A row is the first multiple of 16 above width x 4, not the nearest one that fits: 4 pixels
    // need exactly 16 bytes yet get 32, and 100 pixels need 400 and get 416. Code that walks the
    // rows must use rowBytes, never width x 4.
    for (auto [width, row] : {std::pair{1, 16}, {3, 16}, {4, 32}, {5, 32}, {100, 416}})
        EXPECT_EQ(zuvBufferRowBytes(width), size_t(row)) << width;
    // A 5 x 2 bitmap: every pixel R = x, G = y, B = 200, A = 255.
    std::vector<uint8_t> rgba;
    // Red and green carry the pixel's own position, so a swapped channel or a wrong row stride
    // shows up in the single pixel checked below.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            rgba.insert(rgba.end(), {uint8_t(x), uint8_t(y), 200, 255});
    std::string error;
    auto gl = GLContext::create(&error);
    ASSERT_TRUE(gl) << error;
    // Held to the end of the test, since the image's buffer is locked with this context.
    GLContext::Lock lock(*gl);
    // The patch is there only to supply a node for the plug-in context; its own output is not
    // used.
    PatchRig rig("ZUVPatchTimePlugIn");
    QCPlugInContext context(static_cast<QCPlugInPatch &>(*rig.node));
    // A width of zero yields no image instead of an empty one.
    EXPECT_FALSE(zuvOutputImageFromRGBA(context, rgba.data(), 0, 2));
    QCImage::Ptr image = zuvOutputImageFromRGBA(context, rgba.data(), 5, 2);
    ASSERT_TRUE(image);
    const QCImage::Buffer *buffer = image->lockBuffer(*gl);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->rowBytes, 32u);
    EXPECT_EQ(buffer->format, QCImage::PixelFormat::BGRA8);
    // The pixels start on a 4096-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->bytes) % 4096, 0u);
    // The second row starts at byte 32, after 20 bytes of pixels and 12 of padding.
    const uint8_t *pixel = buffer->bytes + 32 + 3 * 4; // x 3, y 1
    // In blue, green, red, alpha order the pixel reads B 200, G = y = 1, R = x = 3, A 255.
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{200, 1, 3, 255}));
    // Pairs with lockBuffer above; buffer and pixel are not to be used after it.
    image->unlock();
}

TEST(ZUVPlugIn, SavedCompositionsStoreVersionZeroAndTheStopwatchNoSettings) {
    // The version read from the settings is kept by the running patch, but saving writes 0
    // whatever was read: 5 goes in and 0 comes out.
    PatchRig stops("ZUVStopframesPlugIn", {{"savedVersion", Value(5)}});
    auto &patch = stops.plugIn<ZUVStopframesPlugIn>();
    EXPECT_EQ(patch.savedVersion(), 5u);
    const Value stored = patch.patchDictionary("stops");
    // settings points into stored, which therefore has to outlive the checks below.
    const Value *settings = stored.find("state")->find("plugInState");
    ASSERT_TRUE(settings);
    EXPECT_EQ(*settings->find("savedVersion"), Value(0));
    // Only savedVersion was given, so the other three settings show their defaults: 30 seconds,
    // publishing on, no stops.
    EXPECT_EQ(*settings->find("compositionDuration"), Value(30.0));
    EXPECT_EQ(*settings->find("enableStopframesInZUVApps"), Value(true));
    EXPECT_EQ(*settings->find("stopframes"), Value(A{}));

    PatchRig watch("ZUVStopWatchPlugIn");
    const Value watchStored = watch.plugIn<ZUVStopWatchPlugIn>().patchDictionary("watch");
    // The key is absent altogether, which differs from an empty dictionary being stored.
    EXPECT_FALSE(watchStored.find("state")->find("plugInState"));
    EXPECT_EQ(watch.plugIn<ZUVStopWatchPlugIn>().createViewController(), nullptr);

    PatchRig steps("ZUVStepFunctionPlugIn");
    // The whole dictionary is compared, so a setting added to this patch has to be added here too.
    EXPECT_EQ(steps.plugIn<ZUVStepFunctionPlugIn>().plugInState(),
              (D{{"savedVersion", Value(0)}, {"stepPoints", Value(A{})}}));
}

TEST(ZUVPlugIn, TheGreetingIsForTheEditorOnlyAndNotWithTheMarker) {
    // An empty folder stands in for the home folder, so a marker in the real one cannot change the
    // result.
    zuv::test::TempFolder home;
    EXPECT_TRUE(ZUVGreeter::showFlagFor("Quartz Composer", home.path()));
    EXPECT_FALSE(ZUVGreeter::showFlagFor("ZUVComposerPatchesTests", home.path()));
    // The program name has to match as a whole; starting with the editor's name is not enough.
    EXPECT_FALSE(ZUVGreeter::showFlagFor("Quartz Composer 2", home.path()));
    // The marker is made as a directory: that something of this name exists is enough, and its
    // contents play no part.
    ASSERT_EQ(mkdir(home.file(ZUVGreeter::kSuppressMarker).c_str(), 0700), 0);
    EXPECT_FALSE(ZUVGreeter::showFlagFor("Quartz Composer", home.path()));
    // This program is no editor: making patches greets nobody.
    int alerts = 0;
    // The hook takes the place of the alert: it counts the call and returns 0 as the answer.
    ZUVGreeter::setHooks([&](const std::string &, const std::vector<std::string> &) { return ++alerts, 0; },
                         nullptr);
    PatchRig time("ZUVPatchTimePlugIn");
    // Asked for directly, the greeting still checks the flag, so the count stays at 0.
    ZUVGreeter::showThanks();
    EXPECT_FALSE(ZUVGreeter::showFlag());
    EXPECT_EQ(alerts, 0);
    // The hook refers to the local alerts, so it has to be removed before the test returns.
    ZUVGreeter::setHooks(nullptr, nullptr);
}

TEST(ZUVPlugIn, TheBundleLoadsFromTheUserFolderAndNotWhenOthersCanWriteIt) {
    // The build puts the bundle beside the test programs.
    const std::string program = executablePath();
    // The last component of the program's path is replaced: /out/tests/prog leads to
    // /out/tests/ZUVQuartzComposerPlugIns.plugin.
    const std::string built = program.substr(0, program.rfind('/')) + "/ZUVQuartzComposerPlugIns.plugin";
    // Stops here when the bundle has not been built; otherwise the copying below would throw.
    ASSERT_TRUE(std::filesystem::exists(built + "/Contents/Linux/ZUVQuartzComposerPlugIns.so"));
    zuv::test::TempRoots roots;
    const std::string folder = folders::mapLibraryPath("~/Library/Graphics/Quartz Composer Plug-Ins");
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    // Copies the built bundle under a new name and sets known permissions, so that the outcome
    // does not depend on the modes the build left behind.
    auto copy = [&](const std::string &name) {
        const std::string to = folder + "/" + name;
        fs::copy(built, to, fs::copy_options::recursive);
        for (const auto &entry : fs::recursive_directory_iterator(to))
            chmod(entry.path().c_str(), 0755);
        // The recursive iterator visits what is inside the bundle but not the bundle folder
        // itself, which needs a chmod of its own.
        chmod(to.c_str(), 0755);
        return to;
    };
    const std::string good = copy("A.plugin");
    const std::string open = copy("B.plugin");
    // Mode 0757 adds write permission for others on one inner folder. The bundle folder and the
    // library keep 0755, so the check has to look inside the bundle to notice.
    chmod((open + "/Contents/Linux").c_str(), 0757);
    const std::vector<std::string> loaded = loadStandardPlugIns(QCPatchRegistry::shared());
    // The result lists the paths that were loaded; the copy that others can write is left out
    // while its neighbour still loads.
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), good), loaded.end());
    EXPECT_EQ(std::find(loaded.begin(), loaded.end(), open), loaded.end());
    std::string error;
    // Naming the bundle directly does not get round the permission check, and the refusal comes
    // with a message.
    EXPECT_FALSE(loadPlugInAtPath(QCPatchRegistry::shared(), open, &error));
    EXPECT_FALSE(error.empty());
    // One bundle registers all of these classes, and each can then be looked up by name.
    for (const char *name : {"ZUVStopframesPlugIn", "ZUVPatchTimePlugIn", "ZUVStepFunctionPlugIn",
                             "ZUVInterpolationPlugIn", "ZUVSmoothPlugIn", "ZUVStopWatchPlugIn"})
        EXPECT_TRUE(QCPatchRegistry::shared().infoForClass(name)) << name;
}

// ---- stop frames --------------------------------------------------------------------------

D stopAt(std::initializer_list<double> times) {
    // Settings for a stop frames patch: one stop named "Stop" for each time, in the order given,
    // and a composition of 10 seconds in place of the default 30.
    A list;
    for (double time : times)
        list.push_back(ZUVStopframe{time, "Stop"}.dictionaryRepresentation());
    return {{"stopframes", Value(list)}, {"compositionDuration", Value(10.0)}};
}

TEST(ZUVStopframes, AnEmptyListNeverHalts) {
    // No settings are given, so the list is empty and the composition lasts the default 30
    // seconds.
    PatchRig rig("ZUVStopframesPlugIn");
    for (int frame = 0; frame < 200; ++frame) {
        const double t = frame * 0.04;
        // rig.at runs the frame and returns one output; the other outputs of that same frame are
        // then read from the renderer, so this call has to come first.
        EXPECT_NEAR(rig.at(t, "outputTime").toReal(), t, 1e-9);
        EXPECT_FALSE(rig.renderer->valueForOutputKey("outputWaitingForTrigger").toBool());
    }
    // 31 seconds lies past the default duration of 30, which ends the active state even without
    // stops.
    EXPECT_FALSE(rig.at(31, "outputActive").toBool());
}

TEST(ZUVStopframes, TimeHoldsAtTheFirstValuePastAStopUntilTriggeredThenLags) {
    PatchRig rig("ZUVStopframesPlugIn", stopAt({2.0}));
    // Published when the renderer starts, before any frame.
    const Value::Dictionary info = rig.renderer->userInfo();
    EXPECT_EQ(info.at(kCompositionUserInfoDurationKey), Value(10.0));
    EXPECT_EQ(info.at(kCompositionUserInfoStopframesKey),
              Value(A{Value(D{{"name", Value("Stop")}, {"time", Value(2.0)}})}));
    // Frames every 0.3 s: 2.1 is the first at or past 2.
    int frame = 0;
    // Frames 0 to 6 cover 0 to 1.8 s, where the output is simply the composition's time.
    for (; frame < 7; ++frame)
        EXPECT_NEAR(rig.at(frame * 0.3, "outputTime").toReal(), frame * 0.3, 1e-9);
    // Frames 7 to 11 run from 2.1 to 3.3 s and all give 2.1: the time held is that of the frame
    // that passed the stop, not the stop's own 2.0.
    for (; frame < 12; ++frame) {
        EXPECT_NEAR(rig.at(frame * 0.3, "outputTime").toReal(), 2.1, 1e-9);
        EXPECT_TRUE(rig.renderer->valueForOutputKey("outputWaitingForTrigger").toBool());
    }
    // At 3.6 s: released, the held time once more, then 1.5 s behind.
    const double t = frame * 0.3;
    rig.set("inputTrigger", Value(true));
    EXPECT_NEAR(rig.at(t, "outputTime").toReal(), 2.1, 1e-9);
    EXPECT_FALSE(rig.renderer->valueForOutputKey("outputWaitingForTrigger").toBool());
    rig.set("inputTrigger", Value(false));
    // The lag is 3.6 - 2.1 = 1.5 s, so 3.9 s gives 2.4.
    EXPECT_NEAR(rig.at(t + 0.3, "outputTime").toReal(), 2.4, 1e-9);
    // 12.6 - 1.5 = 11.1, which is past the composition's 10 seconds, so Active goes off while the
    // time runs on.
    EXPECT_NEAR(rig.at(t + 9.0, "outputTime").toReal(), 11.1, 1e-9);
    EXPECT_FALSE(rig.renderer->valueForOutputKey("outputActive").toBool());
}

// The list goes out on the first frame, stays there on the frames after it
// (built once, not every frame), and a list set while the composition runs
// goes out on the next frame.
TEST(ZUVStopframes, TheListGoesOutOnTheFirstFrameAndAgainOnlyWhenItChanges) {
    PatchRig rig("ZUVStopframesPlugIn", stopAt({2.0}));
    const Value first(A{Value(D{{"name", Value("Stop")}, {"time", Value(2.0)}})});
    for (const double t : {0.0, 0.04, 0.08}) {
        rig.at(t, "outputTime");
        EXPECT_EQ(rig.renderer->valueForOutputKey("outputStopframes"), first) << t;
    }
    // Replaces the list between two frames without restarting the patch; the old value must not
    // linger on the output.
    rig.plugIn<ZUVStopframesPlugIn>().setStopframes({ZUVStopframe{5.0, "Later"}});
    rig.at(0.12, "outputTime");
    EXPECT_EQ(rig.renderer->valueForOutputKey("outputStopframes"),
              Value(A{Value(D{{"name", Value("Later")}, {"time", Value(5.0)}})}));
}

TEST(ZUVStopframes, AStopAtZeroHaltsOnTheFirstRunOfAFreshlyLoadedComposition) {
    PatchRig rig("ZUVStopframesPlugIn", stopAt({0.0, 1.0}));
    // The stop at 0 is already reached on the first frame, so a stop must count when the time
    // equals it, not only when the time has passed it.
    EXPECT_EQ(rig.at(0, "outputTime"), Value(0.0));
    EXPECT_TRUE(rig.renderer->valueForOutputKey("outputWaitingForTrigger").toBool());
    EXPECT_EQ(rig.at(0.5, "outputTime"), Value(0.0));
    rig.set("inputTrigger", Value(true));
    // The frame that sees the trigger still shows the held time; the lag becomes 0.6 s, so 0.7 s
    // gives 0.1.
    EXPECT_EQ(rig.at(0.6, "outputTime"), Value(0.0));
    EXPECT_NEAR(rig.at(0.7, "outputTime").toReal(), 0.1, 1e-9);
    // The trigger still up: the next stop halts for one frame only.
    EXPECT_NEAR(rig.at(1.7, "outputTime").toReal(), 1.1, 1e-9);
    // 1.7 - 0.6 = 1.1 is the first value past the stop at 1. The halt is reported for this frame
    // although the trigger is already up.
    EXPECT_TRUE(rig.renderer->valueForOutputKey("outputWaitingForTrigger").toBool());
    // The raised trigger releases the stop on the next frame, which repeats the held time as every
    // release does.
    EXPECT_NEAR(rig.at(1.8, "outputTime").toReal(), 1.1, 1e-9);
    EXPECT_FALSE(rig.renderer->valueForOutputKey("outputWaitingForTrigger").toBool());
}

TEST(ZUVStopframes, WithPublishingOffTheUserInformationStaysEmpty) {
    D settings = stopAt({1.0});
    // The setting governs only what is published to the renderer's user information; the stop at
    // 1.0 still halts the time below.
    settings["enableStopframesInZUVApps"] = Value(false);
    PatchRig rig("ZUVStopframesPlugIn", settings);
    EXPECT_TRUE(rig.renderer->userInfo().empty());
    EXPECT_EQ(rig.at(0.0, "outputTime"), Value(0.0));
    EXPECT_NEAR(rig.at(1.0, "outputTime").toReal(), 1.0, 1e-9);
    EXPECT_TRUE(rig.renderer->valueForOutputKey("outputWaitingForTrigger").toBool());
}

TEST(ZUVPatchTime, CountsFromItsFirstExecutionAndKeepsCountingAcrossRestarts) {
    PatchRig rig("ZUVPatchTimePlugIn");
    // The first execution is the zero point, wherever the composition's time stands: 5.0 gives 0,
    // and 7.5 gives 2.5.
    EXPECT_EQ(rig.at(5.0, "outputTime"), Value(0.0));
    EXPECT_EQ(rig.at(7.5, "outputTime"), Value(2.5));
    auto &patch = static_cast<QCPlugInPatch &>(*rig.node);
    QCPlugInContext context(patch);
    // Stops and starts the plug-in directly, leaving the renderer running. The zero point at 5.0
    // survives, so 8.0 gives 3.0 and not 0.
    patch.plugIn().stopExecution(context);
    EXPECT_TRUE(patch.plugIn().startExecution(context));
    EXPECT_EQ(rig.at(8.0, "outputTime"), Value(3.0));
}

// ---- step function ------------------------------------------------------------------------

TEST(ZUVStepFunction, PointsHoldTheirValueFromTheirTimeOn) {
    // Before the first point the value is 0, and a point takes effect at exactly its own time:
    // 0.99 gives 0 and 1.0 gives 5. The last point holds for good.
    const A points{ZUVStepPoint{1.0, 5.0}.dictionaryRepresentation(),
                   ZUVStepPoint{3.0, 7.0}.dictionaryRepresentation()};
    PatchRig rig("ZUVStepFunctionPlugIn", {{"stepPoints", Value(points)}});
    // Relative to the first execution (at 10 s).
    for (auto [t, value] :
         {std::pair{0.0, 0.0}, {0.99, 0.0}, {1.0, 5.0}, {2.9, 5.0}, {3.0, 7.0}, {100.0, 7.0}})
        EXPECT_EQ(rig.at(10 + t, "outputValue"), Value(value)) << t;

    // Points are taken in list order and are not sorted. At 2.0 the first entry, at 3.0, is still
    // ahead, so the one at 1.0 behind it is not reached and the value stays 0. At 4.0 both have
    // passed and the later entry wins, giving 5.
    ZUVStepFunctionPlugIn unsorted;
    unsorted.setStepPoints({{3.0, 7.0}, {1.0, 5.0}});
    EXPECT_EQ(unsorted.valueForTime(2.0), 0.0);
    EXPECT_EQ(unsorted.valueForTime(4.0), 5.0);
    // A time that is not a number reaches no point and gives 0, as does an empty list.
    EXPECT_EQ(unsorted.valueForTime(NAN), 0.0);
    EXPECT_EQ(ZUVStepFunctionPlugIn().valueForTime(1.0), 0.0);
}

// ---- interpolation ------------------------------------------------------------------------

TEST(ZUVInterpolation, CurvesAreReachedByIndexWithinZeroToOne) {
    // A value no curve gives: it is still there after the refused calls, which shows that they
    // leave the result untouched.
    double result = -7;
    // Curves are numbered 0 to 12, so 13 is the first index refused.
    EXPECT_EQ(zuvInterpolate(13, 0.5, &result), -50);
    EXPECT_EQ(zuvInterpolate(0, 1.5, &result), -50);
    EXPECT_EQ(zuvInterpolate(0, -0.1, &result), -50);
    EXPECT_EQ(zuvInterpolate(0, NAN, &result), -50);
    EXPECT_EQ(zuvInterpolate(0, 0.5, nullptr), -50);
    EXPECT_EQ(result, -7);
    // Every curve runs from about 0 to about 1, through its middle value.
    const double middles[13] = {0.5,
                                0.25,
                                0.75,
                                0.5,
                                0.125,
                                0.875,
                                0.5,
                                std::exp(-6.931618662570565 / 2),
                                1 - std::exp(-6.931618662570565 / 2),
                                0.5,
                                1 - std::sqrt(0.5),
                                std::sqrt(0.5),
                                0.5};
    for (uint32_t index = 0; index < 13; ++index) {
        // Checked with ASSERT because a failed call would leave the previous curve's value in
        // result.
        ASSERT_EQ(zuvInterpolate(index, 0.5, &result), 0);
        EXPECT_NEAR(result, middles[index], 1e-9) << index;
        // The ends are compared loosely because not every curve meets 0 and 1 exactly.
        zuvInterpolate(index, 0, &result);
        EXPECT_NEAR(result, 0, 0.001) << index;
        zuvInterpolate(index, 1, &result);
        EXPECT_NEAR(result, 1, 0.001) << index;
    }
    // Curve 7 is exponential and starts at exp(-6.9316), about 0.000976, instead of 0.
    zuvInterpolate(7, 0, &result);
    EXPECT_NEAR(result, 0.000976, 1e-6);
    // The menu has 17 entries for 13 curves, so an entry's position cannot simply be taken as a
    // curve index.
    EXPECT_EQ(zuvInterpolationMenuItems().array()->size(), 17u);
}

TEST(ZUVInterpolation, TheDefaultsHoldEaseHoldAndEaseBackOverNineSeconds) {
    // One cycle with the defaults: Value 1 (0) for 5 s, 0.5 s of easing to Value 2 (1), a hold of
    // 3 s, and 0.5 s back. It repeats every 9 s, so 14.25 is the same as 5.25, halfway up. A
    // negative time gives Value 1 and is not wrapped: -1 taken as 8 would give 1.
    PatchRig rig("ZUVInterpolationPlugIn");
    for (auto [t, value] : {std::pair{0.0, 0.0},
                            {4.99, 0.0},
                            {5.0, 0.0},
                            {5.25, 0.5},
                            {5.5, 1.0},
                            {8.5, 1.0},
                            {8.75, 0.5},
                            {9.0, 0.0},
                            {14.25, 0.5},
                            {-1.0, 0.0}})
        EXPECT_NEAR(rig.at(t, "outputValue").toReal(), value, 1e-9) << t;
    // A time that is not finite gives Value 1; a negative duration counts as none.
    rig.set("inputValue1", Value(3.0));
    EXPECT_EQ(rig.at(INFINITY, "outputValue"), Value(3.0));
    // With no first hold the easing starts at time 0, and 0.25 s is halfway from 3 to 1, which is
    // 2.
    rig.set("inputHoldDuration1", Value(-4.0));
    EXPECT_NEAR(rig.at(0.25, "outputValue").toReal(), 2.0, 1e-9);
    // With every duration zero the cycle has no length; the patch then gives Value 1 and must not
    // divide the time by that length.
    for (const char *key : {"inputHoldDuration1", "inputHoldDuration2", "inputInterpolationDuration1",
                            "inputInterpolationDuration2"})
        rig.set(key, Value(0.0));
    EXPECT_EQ(rig.at(3.3, "outputValue"), Value(3.0));
}

TEST(ZUVSmooth, SnapsAtTimeZeroAndEasesToNewValuesFromWhereItStands) {
    PatchRig rig("ZUVSmoothPlugIn", {}, {{"inputValue", Value(2.0)}});
    EXPECT_EQ(rig.at(3.0, "outputSmoothedValue"), Value(2.0)); // the first execution snaps
    rig.set("inputValue", Value(4.0));
    // The change is noticed on the frame at 4.0, and the transition starts there from the old
    // value. It lasts 1 s by default, so 4.5 is halfway from 2 to 4.
    EXPECT_EQ(rig.at(4.0, "outputSmoothedValue"), Value(2.0));
    EXPECT_NEAR(rig.at(4.5, "outputSmoothedValue").toReal(), 3.0, 1e-9);
    // At time 0 the input, also mid-transition.
    EXPECT_EQ(rig.at(0.0, "outputSmoothedValue"), Value(4.0));
    rig.set("inputValue", Value(0.0));
    // The new transition starts from 4 at 1.0; a quarter of the way towards 0 is 3.
    EXPECT_EQ(rig.at(1.0, "outputSmoothedValue"), Value(4.0));
    EXPECT_NEAR(rig.at(1.25, "outputSmoothedValue").toReal(), 3.0, 1e-9);
    rig.set("inputValue", Value(5.0)); // from 3, not from 0
    // The transition restarts from the value last put out, 3 at 1.25 s. Had the old one gone on to
    // 1.75 s, it would stand at 1. Halfway from 3 to 5 is then 4, at 2.25 s.
    EXPECT_NEAR(rig.at(1.75, "outputSmoothedValue").toReal(), 3.0, 1e-9);
    EXPECT_NEAR(rig.at(2.25, "outputSmoothedValue").toReal(), 4.0, 1e-9);
    EXPECT_EQ(rig.at(9.0, "outputSmoothedValue"), Value(5.0));
    auto &patch = static_cast<QCPlugInPatch &>(*rig.node);
    QCPlugInContext context(patch);
    // The last transition runs from 1.75 to 2.75 s. Within it the patch asks to run at the very
    // time given; after it the patch asks for no execution, since its output no longer changes.
    EXPECT_EQ(patch.plugIn().executionTimeForContext(context, 2.0, Value()), 2.0);
    EXPECT_EQ(patch.plugIn().executionTimeForContext(context, 20.0, Value()), kQCPlugInNoExecutionTime);
}

// ---- stopwatch ----------------------------------------------------------------------------

TEST(ZUVStopWatch, DurationTextsReadAsClockTimes) {
    // Fields are hours, minutes and seconds counted from the right, so 1:30:00 is 3600 + 1800 =
    // 5400. Fields after the first need exactly two digits and three fields are the limit;
    // anything else gives -1. A text without colons is read as a plain number, sign included, and
    // an empty one is 0.
    for (auto [text, seconds] : {std::pair{"1:30:00", 5400.0},
                                 {"01:30", 90.0},
                                 {"90", 90.0},
                                 {"", 0.0},
                                 {"1:3:00", -1.0},
                                 {"01:300", -1.0},
                                 {"1:2:3:4", -1.0},
                                 {" -5", -5.0}})
        EXPECT_EQ(ZUVStopWatchPlugIn::durationForText(text), seconds) << text;
    ZUVStopWatchFormatter formatter;
    // The default format has no hours, so the minutes run past 59: 3725 = 62 x 60 + 5.
    EXPECT_EQ(formatter.formatTime(3725), "62:05");
    formatter.setFormat(1);
    EXPECT_EQ(formatter.formatTime(3725), "01:02:05");
    formatter.setFormat(3);
    // Fractions of a second are cut off, not rounded.
    EXPECT_EQ(formatter.formatTime(75.9), "75");
    // A format out of range is ignored and the one in force stays.
    formatter.setFormat(7);
    EXPECT_EQ(formatter.format(), 3);
    ZUVStopWatchFormatter minutes;
    // Dividing -1 by 60 leaves 0 minutes and a remainder of -1, and the sign shows up in the
    // seconds field.
    EXPECT_EQ(minutes.formatTime(-1), "00:-1");
}

TEST(ZUVStopWatch, CountsUpPausesResumesAndEnds) {
    PatchRig rig("ZUVStopWatchPlugIn", {},
                 {{"inputDuration", Value("01:30")}, {"inputFormat", Value("mm:ss")}});
    EXPECT_EQ(rig.at(10, "outputTimeString"), Value("00:00"));
    // The clock starts on the first frame that sees the input up, here at 11 s, so 56 s shows 45.
    rig.set("inputPlayPause", Value(true));
    EXPECT_EQ(rig.at(11, "outputTimeString"), Value("00:00"));
    EXPECT_EQ(rig.at(56, "outputTimeString"), Value("00:45"));
    // A reset while playing does nothing.
    rig.set("inputReset", Value(true));
    EXPECT_EQ(rig.at(57, "outputTimeString"), Value("00:46"));
    rig.set("inputReset", Value(false));
    rig.set("inputPlayPause", Value(false));
    // The pause is seen at 60 s, but the time stays at 46 s, as on the last playing frame at 57:
    // the gap between the two frames is not counted.
    EXPECT_EQ(rig.at(60, "outputTimeString"), Value("00:46"));
    EXPECT_EQ(rig.at(70, "outputTimeString"), Value("00:46"));
    rig.set("inputPlayPause", Value(true));
    // Resuming takes 80 s as the new start and keeps the 46 s already counted.
    EXPECT_EQ(rig.at(80, "outputTimeString"), Value("00:46"));
    // 46 + 43.5 = 89.5 s, shown as 01:29 and still short of the 90 s duration. Half a second later
    // the end is reached exactly, and from then on the display stays at 01:30.
    EXPECT_EQ(rig.at(123.5, "outputTimeString"), Value("01:29"));
    EXPECT_FALSE(rig.renderer->valueForOutputKey("outputElapsed").toBool());
    EXPECT_EQ(rig.at(124, "outputTimeString"), Value("01:30"));
    EXPECT_TRUE(rig.renderer->valueForOutputKey("outputElapsed").toBool());
    EXPECT_EQ(rig.at(200, "outputTimeString"), Value("01:30"));
    // A reset while paused starts again and clears Elapsed; "h:m" keeps the format.
    rig.set("inputPlayPause", Value(false));
    rig.set("inputFormat", Value("h:m"));
    // The patch sees its inputs only when a frame runs, so this frame lets it take in the pause
    // before the reset arrives; a reset while playing would be ignored.
    rig.at(201, "outputTimeString");
    rig.set("inputReset", Value(true));
    EXPECT_EQ(rig.at(202, "outputTimeString"), Value("00:00"));
    EXPECT_FALSE(rig.renderer->valueForOutputKey("outputElapsed").toBool());
}

TEST(ZUVStopWatch, CountsDownToZero) {
    // Direction 1 counts down: the full duration shows before the clock has started.
    PatchRig rig("ZUVStopWatchPlugIn", {},
                 {{"inputDuration", Value("00:10")}, {"inputCountDirection", Value(1)}});
    EXPECT_EQ(rig.at(0, "outputTimeString"), Value("00:10"));
    rig.set("inputPlayPause", Value(true));
    // This frame starts the clock at 1 s; without it the count would begin at 2.5 s.
    rig.at(1, "outputTimeString");
    // 10 - 1.5 = 8.5 s are left, shown as 8 because the fraction is cut off.
    EXPECT_EQ(rig.at(2.5, "outputTimeString"), Value("00:08"));
    // 29 s have passed, far more than the 10 available; the display stops at zero and does not go
    // negative.
    EXPECT_EQ(rig.at(30, "outputTimeString"), Value("00:00"));
    EXPECT_TRUE(rig.renderer->valueForOutputKey("outputElapsed").toBool());
}

} // namespace
