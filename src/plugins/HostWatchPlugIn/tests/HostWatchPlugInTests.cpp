// The HostWatchPlugIn bundle loaded by the plug-in engine: selectors answered
// by the host's callback once it is set, and not at all before.
#include "plugins/HostWatchPlugIn/HostWatchPlugIn.h"
#include "core/tests/PlugInTestSupport.h"

#include <gtest/gtest.h>

using namespace zuv::test;

namespace {

// Neither 'socb' nor a standard selector, so the plug-in passes it on to the host's callback.
constexpr uint32_t kAsked = ZUV_FOURCC('h', 'o', 's', 't');

// What the callbacks saw; the callback's answer by its user data.
struct Seen {
    // Each callback rewrites the whole record but carries this count forward by one.
    int calls = 0;
    uint32_t selector = 0, userData = 0;
    void *params = nullptr;
    // Tells the callbacks apart: 1 for answering, 2 for replacing, 0 while neither has run.
    uint32_t which = 0;
};
// Global because the callback is a plain function pointer whose 32-bit user data cannot carry a
// pointer to the fixture.
Seen seen;

ZUVErr answering(uint32_t selector, ZUVPlugInParams *params, uint32_t userData) {
    seen = {seen.calls + 1, selector, userData, params, 1};
    switch (userData) {
    // The error code alone does not count as an answer: without the stamp the caller gets
    // ZUVPLUGIN_NO_ANSWER_ERR although this returns ZUVPLUGIN_NOERR.
    case 0: return ZUVPLUGIN_NOERR; // not handled: no stamp
    case 1: params->m_stamp = ZUVPLUGIN_STAMP; return ZUVPLUGIN_NOERR;
    default: params->m_stamp = ZUVPLUGIN_STAMP; return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    }
}

ZUVErr replacing(uint32_t selector, ZUVPlugInParams *params, uint32_t userData) {
    seen = {seen.calls + 1, selector, userData, params, 2};
    params->m_stamp = ZUVPLUGIN_STAMP;
    return ZUVPLUGIN_NOERR;
}

class HostWatch : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        // The record outlives a test, so calls counted by an earlier one must be cleared before
        // the next.
        seen = {};
        loadInstance({"HostWatchPlugIn"}, "HostWatchPlugIn");
    }
    ZUVErr setCallback(HostWatchCallback callback, uint32_t userData) {
        SelectorBlock<HostWatchSetCallbackParams> b;
        b.p = {callback, userData};
        return call(kHostWatchSetCallback, b);
    }
    ZUVErr ask(SelectorBlock<uint32_t> &b, uint32_t selector = kAsked) { return call(selector, b); }
};

} // namespace

TEST_F(HostWatch, DescribesItself) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "HostWatchPlugIn", &plugIn), ZUVPLUGIN_NOERR);
    // 16 is the size of the locals, two atomics padded to 8 bytes each; 12 is the packed 'socb'
    // record, an 8-byte pointer and a 4-byte integer.
    expectIdentity(&engine.engine, plugIn,
                   {"HostWatchPlugIn", "HostWatchPlugIn plugin", ZUV_FOURCC('F', 'L', 'O', 'W'),
                    ZUV_FOURCC('H', 'O', 'O', 'B'), 0, 16, "46682A32-8511-11DF-916B-0016CB07628E"},
                   {{kHostWatchSetCallback, 12}});
}

TEST_F(HostWatch, WithoutACallbackNothingIsAnswered) {
    SelectorBlock<uint32_t> b;
    EXPECT_EQ(ask(b), ZUVPLUGIN_NO_ANSWER_ERR);
    EXPECT_EQ(seen.calls, 0);
}

TEST_F(HostWatch, TheCallbackAnswersEveryOtherSelectorAsAPlugInWould) {
    struct Case {
        uint32_t userData;
        ZUVErr expected;
    };
    for (const Case &c : {Case{0, ZUVPLUGIN_NO_ANSWER_ERR}, Case{1, ZUVPLUGIN_NOERR},
                          Case{2, ZUVPLUGIN_DEVICE_NOT_READY_ERR}}) {
        SCOPED_TRACE(c.userData);
        ASSERT_EQ(setCallback(answering, c.userData), ZUVPLUGIN_NOERR);
        SelectorBlock<uint32_t> b;
        // The count runs on across the cases, so each is checked against its own starting value.
        const int before = seen.calls;
        EXPECT_EQ(ask(b), c.expected);
        EXPECT_EQ(seen.calls, before + 1);
        EXPECT_EQ(seen.selector, kAsked);
        EXPECT_EQ(seen.userData, c.userData);
        EXPECT_EQ(seen.params, &b) << "the caller's own block";
    }
    // the standard selectors stay the plug-in's
    ZUVPlugInParams idle;
    ZUVPlugInParams_reset(&idle);
    // The callback from the last case is still set with user data 2; a forwarded idle would raise
    // the count and come back as ZUVPLUGIN_DEVICE_NOT_READY_ERR.
    const int before = seen.calls;
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&engine.engine, instance, kZUVPlugInSelectorIdle, &idle),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(seen.calls, before);
}

TEST_F(HostWatch, ANullCallbackIsRefusedAndTheEarlierOneKept) {
    ASSERT_EQ(setCallback(answering, 1), ZUVPLUGIN_NOERR);
    // User data 5 would make answering return an error, so the success below also shows that the
    // refused call stored neither of its values.
    EXPECT_EQ(setCallback(nullptr, 5), ZUVPLUGIN_PARAM_ERR);
    EXPECT_TRUE(wasReported(ZUVPLUGIN_PARAM_ERR));
    SelectorBlock<uint32_t> b;
    EXPECT_EQ(ask(b), ZUVPLUGIN_NOERR);
    EXPECT_EQ(seen.which, 1u);
    EXPECT_EQ(seen.userData, 1u) << "its user data too";
    // a later callback replaces it
    ASSERT_EQ(setCallback(replacing, 9), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ask(b), ZUVPLUGIN_NOERR);
    EXPECT_EQ(seen.which, 2u);
    EXPECT_EQ(seen.userData, 9u);
}
