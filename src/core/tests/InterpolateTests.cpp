#include "core/tests/CallerErrorExpectations.h"
#include "core/cs/ZUVCSInterpolate.h"
#include "core/cs/ZUVCSTimecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {
std::vector<double> run(ZUVCSInterpolation &interpolation, int frames) {
    std::vector<double> values;
    for (int i = 0; i < frames; ++i) {
        double value = NAN;
        EXPECT_EQ(zuvCSInterpolation_execute(&interpolation, &value), ZUVPLUGIN_NOERR);
        values.push_back(value);
    }
    return values;
}
} // namespace

TEST(Interpolate, CurvesAtTheirEndsAndMiddle) {
    const double exp0 = std::exp(-6.931618662570565);
    struct Case {
        uint32_t function;
        double at0, atHalf, at1;
    } cases[] = {
        {1, 0, 0.25, 1},  {2, 0, 0.75, 1},          {3, 0, 0.5, 1},      {4, 0, 0.125, 1},         {5, 0, 0.875, 1},
        {6, 0, 0.5, 1},   {7, exp0, std::exp(-6.931618662570565 / 2), 1}, {8, 0, 1 - std::exp(-6.931618662570565 / 2), 1 - exp0},
        {9, 0.5 * exp0, 0.5, 1 - 0.5 * exp0},   {10, 0, 1 - std::sqrt(0.5), 1}, {11, 0, std::sqrt(0.5), 1},
        {12, 0, 0.5, 1},
    };
    for (const auto &c : cases) {
        const double positions[3] = {0, 0.5, 1};
        const double expected[3] = {c.at0, c.atHalf, c.at1};
        for (int i = 0; i < 3; ++i) {
            double value = -1;
            ASSERT_EQ(zuvCSInterpolate_value(c.function, &value, positions[i]), ZUVPLUGIN_NOERR);
            EXPECT_NEAR(value, expected[i], 1e-12) << "function " << c.function << " at " << positions[i];
        }
    }
    double value = 42;
    EXPECT_EQ(zuvCSInterpolate_value(0, &value, 0.5), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSInterpolate_value(13, &value, 0.5), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSInterpolate_value(1, &value, 1.0000001), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSInterpolate_value(1, &value, -0.0000001), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSInterpolate_value(1, &value, NAN), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSInterpolate_value(1, nullptr, 0.5), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(value, 42);
}

TEST(Interpolate, EasedStepThenHoldThenLoop) {
    ZUVCSInterpolation interpolation;
    ASSERT_EQ(zuvCSInterpolation_init(&interpolation), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSInterpolation_addInterpolateStepInFrames(&interpolation, 1, 5, 0, 100), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSInterpolation_addHoldStepInFrames(&interpolation, 3), ZUVPLUGIN_NOERR);
    EXPECT_EQ(run(interpolation, 5), (std::vector<double>{0, 6.25, 25, 56.25, 100}));
    EXPECT_EQ(run(interpolation, 3), (std::vector<double>{100, 100, 100}));
    EXPECT_EQ(run(interpolation, 2), (std::vector<double>{100, 100})) << "played out: the last value stays";

    ASSERT_EQ(zuvCSInterpolation_init(&interpolation), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSInterpolation_addInterpolateStepInFrames(&interpolation, 1, 5, 0, 100), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSInterpolation_addHoldStepInFrames(&interpolation, 3), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSInterpolation_setLooped(&interpolation, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(run(interpolation, 10), (std::vector<double>{0, 6.25, 25, 56.25, 100, 100, 100, 100, 0, 6.25}));
}

TEST(Interpolate, EveryCurveEndsOnItsLastFrameForManyLengths) {
    for (uint32_t function = 1; function < ZUVInterpolationFunctionMax; ++function) {
        double end = 0;
        ASSERT_EQ(zuvCSInterpolate_value(function, &end, 1.0), ZUVPLUGIN_NOERR);
        for (uint32_t frames = 2; frames < 200; ++frames) {
            ZUVCSInterpolation interpolation;
            zuvCSInterpolation_init(&interpolation);
            ASSERT_EQ(zuvCSInterpolation_addInterpolateStepInFrames(&interpolation, function, frames, 10, 20),
                      ZUVPLUGIN_NOERR);
            const auto values = run(interpolation, int(frames));
            ASSERT_NEAR(values.back(), 10 + 10 * end, 1e-9) << function << " over " << frames;
        }
    }
}

TEST(Interpolate, OneFrameStepGivesItsEndValue) {
    ZUVCSInterpolation interpolation;
    zuvCSInterpolation_init(&interpolation);
    ASSERT_EQ(zuvCSInterpolation_addInterpolateStepInFrames(&interpolation, 4, 1, 3, 8), ZUVPLUGIN_NOERR);
    EXPECT_EQ(interpolation.steps[0].increment, 0.0);
    ASSERT_EQ(zuvCSInterpolation_addInterpolateStepInFrames(&interpolation, 2, 2, 8, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(run(interpolation, 3), (std::vector<double>{8, 8, 0}));
}

TEST(Interpolate, RefusedStepsAndAFunctionThatCannotRun) {
    ZUVCSInterpolation interpolation;
    zuvCSInterpolation_init(&interpolation);
    EXPECT_CALLER_ERROR(zuvCSInterpolation_addInterpolateStepInFrames(&interpolation, 13, 5, 0, 1),
                        "function < ZUVInterpolationFunctionMax");
    EXPECT_CALLER_ERROR(zuvCSInterpolation_addInterpolateStepInFrames(&interpolation, 1, 0, 0, 1), "frames > 0");
    EXPECT_CALLER_ERROR(zuvCSInterpolation_addHoldStepInFrames(&interpolation, 0), "frames > 0");
    EXPECT_CALLER_ERROR(zuvCSInterpolation_addHoldStepInFrames(nullptr, 3), "interpolation");
    EXPECT_EQ(interpolation.stepCount, 0u);

    // Function 0 is accepted as a step, but running it fails and changes nothing.
    ASSERT_EQ(zuvCSInterpolation_addInterpolateStepInFrames(&interpolation, 3, 2, 5, 7), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSInterpolation_addInterpolateStepInFrames(&interpolation, 0, 4, 0, 1), ZUVPLUGIN_NOERR);
    EXPECT_EQ(run(interpolation, 2), (std::vector<double>{5, 7}));
    double value = -1;
    EXPECT_EQ(zuvCSInterpolation_execute(&interpolation, &value), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(interpolation.currentValue, 7);
    EXPECT_EQ(interpolation.steps[1].counter, 0u) << "nothing advanced";

    for (int i = 2; i < ZUVInterpolationMaxSteps; ++i)
        ASSERT_EQ(zuvCSInterpolation_addHoldStepInFrames(&interpolation, 1), ZUVPLUGIN_NOERR) << i;
    EXPECT_EQ(zuvCSInterpolation_addHoldStepInFrames(&interpolation, 1), ZUVPLUGIN_PARAM_ERR) << "a 17th step";
    EXPECT_EQ(zuvCSInterpolation_addInterpolateStepInFrames(&interpolation, 1, 5, 0, 1), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(interpolation.stepCount, 16u);

    ZUVCSInterpolation fresh;
    zuvCSInterpolation_init(&fresh);
    EXPECT_EQ(run(fresh, 1), std::vector<double>{0}) << "no steps: 0";
}

TEST(Interpolate, SecondsBecomeWholeFramesAtTheTimecodeRate) {
    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate25), ZUVPLUGIN_NOERR);
    ZUVCSInterpolation interpolation;
    zuvCSInterpolation_init(&interpolation);
    // 0.25 s at 25 fps is 6.25 frames: 6 whole frames.
    ASSERT_EQ(zuvCSInterpolation_addInterpolateStepInSeconds(&interpolation, 1, 0, 100, 0.25), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSInterpolation_addHoldStepInSeconds(&interpolation, 1.0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(interpolation.steps[0].frames, 6u);
    EXPECT_EQ(interpolation.steps[1].frames, 25u);
    const auto values = run(interpolation, 6);
    const double expected[6] = {0, 4, 16, 36, 64, 100};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(values[i], expected[i], 1e-9) << i;

    ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate5994DropFrame), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSInterpolation_addHoldStepInSeconds(&interpolation, 1.0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(interpolation.steps[2].frames, 59u) << "the real rate, truncated";
    EXPECT_CALLER_ERROR(zuvCSInterpolation_addHoldStepInSeconds(&interpolation, 0.01), "frames > 0");
}
