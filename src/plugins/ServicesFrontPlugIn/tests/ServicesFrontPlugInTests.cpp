// The ServicesFrontPlugIn bundle through the plug-in engine: its selector
// table, and each selector against the core-services function behind it.
#include "core/tests/PlugInTestSupport.h"
#include "plugins/ServicesFrontPlugIn/ServicesFrontPlugIn.h"
#include "core/cs/ZUVCSTimecode.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace zuv::test;

namespace {

#pragma pack(push, 1)
// The blocks of the selectors that turn one input into managed text.
template <typename In> struct TextResult {
    // Packing puts text directly behind in, at offset 4 for a uint32_t and 8 for a pointer or a
    // timecode, which is where the plug-in writes its result. With normal 64-bit alignment the
    // pointer after a uint32_t would move to 8.
    In in;
    char *text;
};
#pragma pack(pop)

// Loads one instance of the plug-in per test and sends selectors to it through SelectorBlock,
// whose p is the parameter record. After each test it also checks that no managed text was left
// behind, unless the test announced it.
class ServicesFront : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        loadInstance({"ServicesFrontPlugIn"}, "ServicesFrontPlugIn");
        // The rate belongs to the process and one test changes it, so each test starts from 25
        // frames per second. Without this the frame counts and texts expected below would depend
        // on the order of the tests.
        ASSERT_EQ(zuvCSTimecode_setFrameRate(ZUVCSFrameRate25), ZUVPLUGIN_NOERR);
    }
    void TearDown() override {
        // The base class goes first: a block still held is noticed when the instance is taken
        // down, so the report can only be looked for afterwards.
        BuiltPlugInTest::TearDown();
        // Checks both directions, so an unexpected leak fails and so does an expected one that was
        // not reported.
        EXPECT_EQ(wasReported(ZUVPLUGIN_MEMLEAK_ERR), expectLeak);
    }

    // Calls the selector for a managed text; its copy, "(null)" for a null
    // result. The result is freed on the instance.
    template <typename In> ZUVErr text(uint32_t selector, In in, std::string &out) {
        SelectorBlock<TextResult<In>> b;
        b.p.in = in;
        b.p.text = reinterpret_cast<char *>(0x1); // must be replaced
        const ZUVErr err = call(selector, b);
        char *result = copyOf(b.p.text);
        // The characters are copied before the block is freed, so out stays usable. "(null)" lets
        // a missing text be compared like any other.
        out = result ? result : "(null)";
        if (result) {
            // Must go to the instance that answered, because the block is its memory; a skipped
            // free would show up in TearDown as a leak.
            EXPECT_EQ(ZUVPlugInEngine_memFree(instance, result), ZUVPLUGIN_NOERR);
        }
        return err;
    }
    // Looks a format up by name so the tests need no numeric codes. The check does not stop the
    // test; after a failure the returned code is whatever the slot holds.
    uint32_t formatNamed(const char *name) {
        SelectorBlock<ServicesFrontFormatForNameParams> b;
        b.p.m_name = name;
        EXPECT_EQ(call(kServicesFrontGetFormatForName, b), ZUVPLUGIN_NOERR) << name;
        return copyOf(b.p.m_videoFormat);
    }
    // The result depends on the frame rate in force at the call: at 25 per second "00:00:10:05" is
    // 10 * 25 + 5 = 255.
    ZUVCSTimecodeValue timecode(const char *text) {
        SelectorBlock<ServicesFrontTimecodeFromStringParams> b;
        b.p.m_timecodeString = text;
        EXPECT_EQ(call(kServicesFrontTimecodeFromString, b), ZUVPLUGIN_NOERR) << text;
        return copyOf(b.p.m_timecode);
    }

    bool expectLeak = false;
};

// One expected or actual table entry. The defaulted comparison covers name and direction, so whole
// vectors can be compared at once, including their order and length.
struct Param {
    std::string name;
    uint32_t direction;
    bool operator==(const Param &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Param &p) { return out << p.name << "/" << p.direction; }

TEST_F(ServicesFront, EveryRowListsTheParametersThePlugInReadsWithTheirDirections) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "ServicesFrontPlugIn", &plugIn), ZUVPLUGIN_NOERR);
    // The second list pairs selectors with the size of their parameter record, such as 28 for the
    // seven 4-byte fields of the format match.
    expectIdentity(&engine.engine, plugIn,
                   {"ServicesFrontPlugIn", nullptr, ZUV_FOURCC('C', 'O', 'R', 'E'), ZUV_FOURCC('C', 'O', 'R', 'E'), 0, 0,
                    "21FB729A-7C0F-487B-BDC7-6B9BE530D8BF"},
                   {{kServicesFrontGetNativeWidth, 8},
                    {kServicesFrontGetName, 16},
                    {kServicesFrontGetFormatForName, 12},
                    {kServicesFrontMatchFormat, 28},
                    {kServicesFrontTimecodeGetRealFramesPerSecond, 8},
                    {kServicesFrontMillisecondsToDuration, 12},
                    {kServicesFrontTimecodeAddDuration, 12},
                    {kServicesFrontCreateUIDString, 8},
                    {kServicesFrontEncodeURI, 16}});

    // a queued call's copy is sized by the rows: each row's parameters fill its size
    for (uint32_t row = 0; row < plugIn->m_selectorCount; ++row) {
        const ZUVPlugInSelector &s = plugIn->m_selectorTable[row];
        uint32_t sum = 0;
        // An entry with type 0 ends the list, and a row with no list at all counts as 0 bytes.
        for (const ZUVPlugInParamDesc *p = s.m_params; p && p->m_type; ++p)
            sum += p->m_size;
        // The selectors required of a plug-in are passed over, since their rows come from the
        // shared macro and not from this plug-in.
        if (ZUVPlugInEngine_isRequiredPlugInSelector(s.m_selector) != ZUVPLUGIN_NOERR) {
            EXPECT_EQ(sum, copyOf(s.m_params_size)) << copyOf(s.m_name);
        }
    }

    struct Case {
        uint32_t selector;
        std::vector<Param> params;
    };
    // The directions are plain numbers because the plug-in's constants are private to its source:
    // 0 is in, 1 out, 2 in and out, 3 handed over to the caller.
    const Case cases[] = {
        {kServicesFrontGetName, {{"m_videoFormat", 0}, {"m_buffer", 0}, {"m_bufferSize", 0}}},
        {kServicesFrontGetFormatForName, {{"m_name", 0}, {"m_videoFormat", 1}}},
        {kServicesFrontMatchFormat,
         {{"m_nativeWidth", 0},
          {"m_nativeHeight", 0},
          {"m_displayWidth", 0},
          {"m_displayHeight", 0},
          {"m_frameRate", 0},
          {"m_pixelFormat", 0},
          {"m_videoFormat", 1}}},
        {kServicesFrontCreateUIDString, {{"m_uniqueID", 3}}},
        {kServicesFrontTimecodeAddDuration, {{"m_timecode", 2}, {"m_duration", 0}}},
        {kServicesFrontTimecodeToString, {{"m_timecode", 0}, {"m_timecodeString", 3}}},
    };
    for (const Case &c : cases) {
        uint32_t row = 0;
        ASSERT_EQ(ZUVPlugInEngine_findSelector(plugIn, c.selector, &row), ZUVPLUGIN_NOERR);
        std::vector<Param> params;
        for (const ZUVPlugInParamDesc *p = plugIn->m_selectorTable[row].m_params; p->m_type; ++p)
            params.push_back({copyOf(p->m_name), copyOf(p->m_direction)});
        EXPECT_EQ(params, c.params) << copyOf(plugIn->m_selectorTable[row].m_name);
    }
}

TEST_F(ServicesFront, VideoFormatPropertiesByNameAndCode) {
    const uint32_t format = formatNamed("SD PAL Widescreen 10-bit");
    struct Case {
        uint32_t selector;
        int32_t value;
    };
    const Case cases[] = {
        {kServicesFrontGetNativeWidth, 720},      {kServicesFrontGetNativeHeight, 576},
        {kServicesFrontGetFrameAspectRatio, 2},   {kServicesFrontGetPixelAspectRatio, 2},
        {kServicesFrontGetFrameRate, 2},          {kServicesFrontGetInterlaceMode, 0},
        {kServicesFrontGetPixelFormat, 1},        {kServicesFrontGetDisplayWidth, 720},
        {kServicesFrontGetDisplayHeight, 576},
    };
    for (const Case &c : cases) {
        SelectorBlock<ServicesFrontFormatValueParams> b;
        // -7 is none of the expected values, so a slot that was not written is noticed here, and
        // further down it shows that a failed call left the slot alone.
        b.p = {format, -7};
        EXPECT_EQ(call(c.selector, b), ZUVPLUGIN_NOERR) << c.selector;
        EXPECT_EQ(copyOf(b.p.m_value), c.value) << c.selector;
        // a code of no format: the core's status, the slot untouched
        b.p = {999, -7};
        EXPECT_EQ(call(c.selector, b), ZUVPLUGIN_INVALID_VIDEO_MODE_ERR) << c.selector;
        EXPECT_EQ(copyOf(b.p.m_value), -7) << c.selector;
    }

    SelectorBlock<ServicesFrontMatchParams> match;
    // Native size, display size, frame rate and pixel format, with the same values the table above
    // lists for the widescreen format; the last 0 is the output.
    match.p = {720, 576, 720, 576, 2, 1, 0};
    // the SD PAL rows differ in their frame aspect only; the first one matches
    EXPECT_EQ(call(kServicesFrontMatchFormat, match), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(match.p.m_videoFormat), formatNamed("SD PAL 10-bit"));
}

TEST_F(ServicesFront, NameGoesIntoTheCallersBufferOnlyWhenItFits) {
    const uint32_t format = formatNamed("SD PAL Widescreen");
    // Has no terminator, so the check below passes the length 4 to std::string.
    char small[4] = {'x', 'x', 'x', 'x'};
    SelectorBlock<ServicesFrontNameParams> b;
    b.p = {format, small, sizeof small};
    EXPECT_EQ(call(kServicesFrontGetName, b), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    EXPECT_EQ(std::string(small, 4), "xxxx");

    char large[64];
    // Filled with x so that the comparison can only succeed if the terminator is written as well.
    std::memset(large, 'x', sizeof large);
    b.p = {format, large, sizeof large};
    EXPECT_EQ(call(kServicesFrontGetName, b), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(large, "SD PAL Widescreen");
    b.p = {format, nullptr, 64};
    EXPECT_EQ(call(kServicesFrontGetName, b), ZUVPLUGIN_PARAM_ERR);
}

TEST_F(ServicesFront, FrameRatesAndTheProcessWideTimecodeRate) {
    SelectorBlock<ServicesFrontFrameRateParams> set;
    set.p.m_frameRate = ZUVCSFrameRate30;
    ASSERT_EQ(call(kServicesFrontTimecodeSetFrameRate, set), ZUVPLUGIN_NOERR);
    SelectorBlock<ServicesFrontFramesPerSecondParams> whole;
    ASSERT_EQ(call(kServicesFrontTimecodeGetFramesPerSecond, whole), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(whole.p.m_framesPerSecond), 30);

    SelectorBlock<ServicesFrontVideoFormatParams> forFormat;
    // Sets the rate from a format rather than directly and reads it back as a double, as a whole
    // number could not hold 59.94.
    forFormat.p.m_videoFormat = formatNamed("HD 720p59.94");
    ASSERT_EQ(call(kServicesFrontTimecodeSetFrameRateForVideoFormat, forFormat), ZUVPLUGIN_NOERR);
    SelectorBlock<ServicesFrontRealFramesPerSecondParams> real;
    ASSERT_EQ(call(kServicesFrontTimecodeGetRealFramesPerSecond, real), ZUVPLUGIN_NOERR);
    EXPECT_NEAR(copyOf(real.p.m_framesPerSecond), 59.94, 1e-9);

    SelectorBlock<ServicesFrontIntegerToFrameRateParams> fromInteger;
    fromInteger.p = {50, -1};
    EXPECT_EQ(call(kServicesFrontIntegerToFrameRate, fromInteger), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(fromInteger.p.m_frameRate), int32_t(ZUVCSFrameRate50));
    SelectorBlock<ServicesFrontFloatToFrameRateParams> fromFloat;
    // 29.97 alone does not say whether frames are dropped; the drop-frame rate is the expected
    // answer.
    fromFloat.p = {29.97f, -1};
    EXPECT_EQ(call(kServicesFrontFloatToFrameRate, fromFloat), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(fromFloat.p.m_frameRate), int32_t(ZUVCSFrameRate2997DropFrame));
    SelectorBlock<ServicesFrontFrameRateToFloatParams> toFloat;
    toFloat.p = {ZUVCSFrameRate2398, 0};
    EXPECT_EQ(call(kServicesFrontFrameRateToFloat, toFloat), ZUVPLUGIN_NOERR);
    EXPECT_NEAR(copyOf(toFloat.p.m_framesPerSecond), 23.976f, 1e-3);
}

TEST_F(ServicesFront, TimecodesAndDurations) {
    SelectorBlock<ServicesFrontMillisecondsParams> ms;
    ms.p = {2000, 0};
    EXPECT_EQ(call(kServicesFrontMillisecondsToDuration, ms), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(ms.p.m_duration), 50u);

    const ZUVCSTimecodeValue start = timecode("00:00:10:05");
    EXPECT_EQ(start, ZUVCSTimecodeValue(255));
    SelectorBlock<ServicesFrontAddDurationParams> add;
    // 255 + 45 = 300 frames, which the text check further down shows as 12 seconds: 300 / 25 = 12.
    add.p = {start, 45};
    EXPECT_EQ(call(kServicesFrontTimecodeAddDuration, add), ZUVPLUGIN_NOERR); // 0, never a positive status
    EXPECT_EQ(copyOf(add.p.m_timecode), ZUVCSTimecodeValue(300));

    std::string out;
    EXPECT_EQ(text(kServicesFrontTimecodeToString, copyOf(add.p.m_timecode), out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, "00:00:12:00");
    // 61 seconds and 3 frames make 1528 frames. The argument's type sets the width of the block's
    // input, hence uint32_t as in the record.
    EXPECT_EQ(text(kServicesFrontDurationToString, uint32_t(25 * 61 + 3), out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, "00:01:01:03");
    // an invalid timecode has no text: the core's status, no result
    EXPECT_NE(text(kServicesFrontTimecodeToString, ZUVCSTimecodeValue(0xFFFFFFFFu), out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, "(null)");
}

TEST_F(ServicesFront, CodecsAndUniqueIdentifiers) {
    SelectorBlock<ServicesFrontCodecToFourCCParams> code;
    code.p = {"ProRes 422", 0};
    EXPECT_EQ(call(kServicesFrontCodecToFourCC, code), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(code.p.m_fourCC), ZUV_FOURCC('a', 'p', 'c', 'n'));
    code.p = {"no such codec", 7};
    EXPECT_EQ(call(kServicesFrontCodecToFourCC, code), ZUVPLUGIN_PARAM_ERR);

    struct Case {
        uint32_t fourCC;
        ZUVErr status;
        const char *name;
    };
    // The last code has no codec name, so the block already allocated is freed and the slot stays
    // null; a block left over would be reported in TearDown.
    const Case cases[] = {
        {ZUV_FOURCC('d', 'v', 'c', ' '), ZUVPLUGIN_NOERR, "DV NTSC"},
        {ZUV_FOURCC('a', 'p', 'c', 'n'), ZUVPLUGIN_NOERR, "ProRes 4"}, // cut to eight bytes, terminated
        {ZUV_FOURCC('n', 'o', 'n', 'e'), ZUVPLUGIN_PARAM_ERR, "(null)"},
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(text(kServicesFrontFourCCToCodec, c.fourCC, out), c.status) << c.name;
        EXPECT_EQ(out, c.name);
    }

    // Both texts are held at once here, without the text helper, so each has to be freed by hand
    // at the end.
    SelectorBlock<ServicesFrontUIDParams> first, second;
    ASSERT_EQ(call(kServicesFrontCreateUIDString, first), ZUVPLUGIN_NOERR);
    ASSERT_EQ(call(kServicesFrontCreateUIDString, second), ZUVPLUGIN_NOERR);
    const std::string a = copyOf(first.p.m_uniqueID), b = copyOf(second.p.m_uniqueID);
    EXPECT_EQ(a.size(), 36u);
    EXPECT_NE(a, b);
    EXPECT_EQ(ZUVPlugInEngine_memFree(instance, copyOf(first.p.m_uniqueID)), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ZUVPlugInEngine_memFree(instance, copyOf(second.p.m_uniqueID)), ZUVPLUGIN_NOERR);
}

TEST_F(ServicesFront, PathComponentsAndEncodedURIs) {
    struct Case {
        uint32_t selector;
        const char *in;
        ZUVErr status;
        const char *out;
    };
    // The URI cases cover escapes, reserved characters left as they are, and a percent sign that
    // is itself escaped, so "50%" gives "50%25". Null and empty paths are told apart by their
    // status.
    const Case cases[] = {
        {kServicesFrontGetLastPathComponent, "/a/b/c.mov", ZUVPLUGIN_NOERR, "c.mov"},
        {kServicesFrontGetLastPathComponent, "/a/b/", ZUVPLUGIN_NOERR, "b"},
        {kServicesFrontGetLastPathComponent, "clip", ZUVPLUGIN_NOERR, "clip"},
        {kServicesFrontGetLastPathComponent, "", ZUVPLUGIN_INVALID_CHARS_ERR, "(null)"},
        {kServicesFrontGetLastPathComponent, nullptr, ZUVPLUGIN_PARAM_ERR, "(null)"},
        {kServicesFrontEncodeURI, "a b", ZUVPLUGIN_NOERR, "a%20b"},
        {kServicesFrontEncodeURI, "\xC3\xA9", ZUVPLUGIN_NOERR, "%C3%A9"},
        {kServicesFrontEncodeURI, "http://h/p?q=1&r=[2]#f", ZUVPLUGIN_NOERR, "http://h/p?q=1&r=[2]#f"},
        {kServicesFrontEncodeURI, "50% \"off\" <now>", ZUVPLUGIN_NOERR, "50%25%20%22off%22%20%3Cnow%3E"},
        {kServicesFrontEncodeURI, "~a-b_c.d!$'()*+,;=@:", ZUVPLUGIN_NOERR, "~a-b_c.d!$'()*+,;=@:"},
        {kServicesFrontEncodeURI, "bad \xFF", ZUVPLUGIN_MEMALLOC_ERR, "(null)"}, // no UTF-8: no text object
    };
    for (const Case &c : cases) {
        std::string out;
        // A null pointer must not be streamed into the message as text, hence the replacement.
        EXPECT_EQ(text(c.selector, c.in, out), c.status) << (c.in ? c.in : "(null)");
        EXPECT_EQ(out, c.out);
    }
}

TEST_F(ServicesFront, AResultKeptPastTheInstanceIsReportedAsALeak) {
    SelectorBlock<ServicesFrontUIDParams> kept;
    // Calls the selector directly, since the text helper would free the result.
    ASSERT_EQ(call(kServicesFrontCreateUIDString, kept), ZUVPLUGIN_NOERR);
    ASSERT_NE(copyOf(kept.p.m_uniqueID), nullptr);
    expectLeak = true; // freed by the engine with the instance, and reported
}

} // namespace
