// The SelectorFanout bundle through the plug-in engine, fanning selectors
// out to recording observer instances.
#include "plugins/common/tests/observer/RecordingObserverTestSupport.h"
#include "plugins/SelectorFanout/SelectorFanout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zuv::test;

namespace {

// A selector that no plug-in defines.
constexpr uint32_t kUnknown = ZUV_FOURCC('z', 'z', 'z', 'z');

// Runs each test against a freshly loaded fan-out, held in instance, and observers that log the
// calls they get. Tests add observers through the plug-in's selectors and then send a counting
// selector through the fan-out, so that results, order and block contents can be compared.
class Fanout : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        installRecordingObserver(engine);
        loadInstance({"SelectorFanout"}, "SelectorFanout");
    }
    void TearDown() override {
        // The base class tears down first because leaks show up when the instance is freed.
        // Checking before that would pass whatever the plug-in left behind.
        BuiltPlugInTest::TearDown();
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    }

    ZUVErr withObserver(uint32_t selector, ZUVPlugInEntry *observer) {
        SelectorBlock<SelectorFanoutObserverParams> b;
        b.p.m_observer = observer;
        return call(selector, b);
    }
    ZUVErr add(RecordingLog *observer) { return withObserver(kSelectorFanoutAddObserver, observer->instance); }
    void setMode(int32_t mode) {
        SelectorBlock<SelectorFanoutErrorModeParams> b;
        b.p.m_errorMode = mode;
        ASSERT_EQ(call(kSelectorFanoutSetErrorMode, b), ZUVPLUGIN_NOERR);
    }
    // Makes an observer that succeeds, or one that answers every call with the given error. The
    // answer is only set when it is not ZUVPLUGIN_NOERR.
    RecordingLog *observer(ZUVErr answer = ZUVPLUGIN_NOERR) {
        RecordingLog *log = newRecordingObserver(&engine.engine);
        if (log && answer) setRecordingAnswer(&engine.engine, log, answer);
        return log;
    }

    // The block handed to every observer: each one adds one to its count.
    struct Forwarded {
        ZUVErr status;
        int32_t count;
        uint32_t stamp;
    };
    // Sends one counting selector through the fan-out and returns what the caller finds in its
    // block afterwards. As the observers share that block, the final count is the number of
    // observers reached.
    Forwarded forwardCount(ZUVPlugInEntry *caller = nullptr) {
        SelectorBlock<int32_t> b;
        b.caller = caller;
        const ZUVErr status = call(kRecordingObserverCount, b);
        return {status, b.p, b.stamp};
    }
    // The counts the observer saw, one per call.
    static std::vector<int32_t> countsSeen(const RecordingLog *log) {
        // The values are those found on arrival, before the observer adds its own one. Three
        // observers in a row see 0, 1 and 2, which proves both the order and the shared block.
        std::vector<int32_t> out;
        for (const RecordedCall &c : log->calls)
            out.push_back(c.param<int32_t>(0));
        return out;
    }
};

// The sizes 8, 8, 0 and 4 are those of the parameter records, so a changed record in the header
// has to be changed here too.
TEST_F(Fanout, DescribesItselfWithItsBlockSizes) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "SelectorFanout", &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"SelectorFanout", nullptr, ZUV_FOURCC('F', 'L', 'O', 'W'), ZUV_FOURCC('S', 'P', 'L', 'I'), 0,
                    uint32_t(sizeof(SelectorFanoutLocals)), "D1EB330D-1740-4290-8D92-97A26BAF6BAE"},
                   {{kSelectorFanoutAddObserver, 8},
                    {kSelectorFanoutRemoveObserver, 8},
                    {kSelectorFanoutRemoveAllObservers, 0},
                    {kSelectorFanoutSetErrorMode, 4}});
}

TEST_F(Fanout, AnEmptyListAnswersOnlyInErrorModeOne) {
    struct Case {
        int32_t mode;
        ZUVErr status;
        uint32_t stamp;
    };
    // Mode 2 is included to show that only 1 answers for an empty list, not just any mode other
    // than 0. The plug-in returns no error in all three cases; the missing stamp makes the
    // difference.
    for (const Case &c : {Case{1, ZUVPLUGIN_NOERR, ZUVPLUGIN_STAMP}, Case{0, ZUVPLUGIN_NO_ANSWER_ERR, 0},
                          Case{2, ZUVPLUGIN_NO_ANSWER_ERR, 0}}) {
        setMode(c.mode);
        const Forwarded f = forwardCount();
        EXPECT_EQ(f.status, c.status) << c.mode;
        EXPECT_EQ(f.stamp, c.stamp) << c.mode;
    }
}

TEST_F(Fanout, ErrorModeZeroStopsAtTheFirstFailingObserverAndOthersCallAll) {
    struct Case {
        int32_t mode;
        std::vector<int32_t> seenByA, seenByB, seenByC;
        ZUVErr status;
    };
    // The second observer always fails and the third would time out. In mode 0 the round ends
    // after the second, so the third sees nothing and the device failure is returned. In modes 2
    // and 1 the third is still called and its timeout replaces the earlier failure.
    const Case cases[] = {
        {0, {0}, {1}, {}, ZUVPLUGIN_DEVICE_FAILED_ERR},
        {2, {0}, {1}, {2}, ZUVPLUGIN_TIMEOUT_ERR},
        {1, {0}, {1}, {2}, ZUVPLUGIN_TIMEOUT_ERR},
    };
    for (const Case &c : cases) {
        RecordingLog *a = observer(), *b = observer(ZUVPLUGIN_DEVICE_FAILED_ERR), *third = observer(ZUVPLUGIN_TIMEOUT_ERR);
        for (RecordingLog *o : {a, b, third})
            ASSERT_EQ(add(o), ZUVPLUGIN_NOERR);
        setMode(c.mode);
        const Forwarded f = forwardCount(a->instance);
        EXPECT_EQ(f.status, c.status) << c.mode;
        // An empty seenByC means the third observer was not reached, which leaves the count at 2
        // instead of 3.
        EXPECT_EQ(f.count, int32_t(c.seenByC.empty() ? 2 : 3)) << c.mode;
        EXPECT_EQ(countsSeen(a), c.seenByA) << c.mode;
        EXPECT_EQ(countsSeen(b), c.seenByB) << c.mode;
        EXPECT_EQ(countsSeen(third), c.seenByC) << c.mode;
        for (RecordingLog *o : {a, b, third})
            for (const RecordedCall &call : o->calls)
                EXPECT_EQ(call.caller, a->instance) << "the caller's block goes on unchanged";

        // The same fan-out serves the next case, so its list is emptied before the observers are
        // freed. Nodes left behind would be met as missing instances in the next round.
        SelectorBlock<int32_t> none;
        ASSERT_EQ(call(kSelectorFanoutRemoveAllObservers, none), ZUVPLUGIN_NOERR);
        for (RecordingLog *o : {a, b, third})
            ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, o->instance), ZUVPLUGIN_NOERR);
        // Zero managed blocks shows that removing all observers gave back each node.
        EXPECT_EQ(copyOf(instance->m_memory.m_count), 0u);
    }
}

TEST_F(Fanout, KeepsEachObserverOnceAndRemovesOnlyWhatItHas) {
    RecordingLog *a = observer(), *b = observer();
    ASSERT_EQ(add(a), ZUVPLUGIN_NOERR);
    ASSERT_EQ(add(a), ZUVPLUGIN_NOERR);
    // One block after two additions of the same observer: the second one allocated nothing.
    EXPECT_EQ(copyOf(instance->m_memory.m_count), 1u);
    // The second observer was never added, and removing it still succeeds.
    EXPECT_EQ(withObserver(kSelectorFanoutRemoveObserver, b->instance), ZUVPLUGIN_NOERR);
    for (uint32_t selector : {kSelectorFanoutAddObserver, kSelectorFanoutRemoveObserver})
        EXPECT_EQ(withObserver(selector, nullptr), ZUVPLUGIN_PARAM_ERR);

    ASSERT_EQ(add(b), ZUVPLUGIN_NOERR);
    SelectorBlock<int32_t> unknown;
    EXPECT_EQ(call(kUnknown, unknown), ZUVPLUGIN_NOERR);
    EXPECT_EQ(forwardCount().count, 2);
    // This one has to stop the test on failure, since the next check indexes the first call. The
    // two calls are the unknown selector and the count.
    ASSERT_EQ(a->calls.size(), 2u);
    EXPECT_EQ(a->calls[0].selector, kUnknown);
    EXPECT_EQ(b->calls.size(), 2u);

    EXPECT_EQ(withObserver(kSelectorFanoutRemoveObserver, a->instance), ZUVPLUGIN_NOERR);
    // With the first observer gone only the second adds to the count, so the result is 1. The
    // first stays at 2 logged calls while the second goes to 3.
    EXPECT_EQ(forwardCount().count, 1);
    EXPECT_EQ(a->calls.size(), 2u);
    EXPECT_EQ(b->calls.size(), 3u);

    // the standard selectors are the fan-out's own
    ZUVPlugInParams idle;
    ZUVPlugInParams_reset(&idle);
    // Idle is answered without being passed on, so the second observer still has 3 calls
    // afterwards.
    EXPECT_EQ(ZUVPlugInEngine_callPlugInSelector(&engine.engine, instance, kZUVPlugInSelectorIdle, &idle),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(b->calls.size(), 3u);
}

TEST_F(Fanout, AnObserverFreedAfterBeingAddedIsSkippedAndReported) {
    struct Case {
        int32_t mode;
        int32_t count; // observers called
        ZUVErr status;
    };
    // In mode 2 the first observer raises the count to 1, the freed one is reported, and the third
    // raises it to 2; its success is the final status. In mode 0 the round ends at the freed one,
    // with a count of 1 and its error returned.
    for (const Case &c : {Case{2, 2, ZUVPLUGIN_NOERR}, Case{0, 1, ZUVPLUGIN_NOT_AN_INSTANCE_ERR}}) {
        RecordingLog *a = observer(), *freed = observer(), *third = observer();
        for (RecordingLog *o : {a, freed, third})
            ASSERT_EQ(add(o), ZUVPLUGIN_NOERR);
        ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, freed->instance), ZUVPLUGIN_NOERR);
        setMode(c.mode);
        // Clears reports from the setup and from the previous case, so that a match below can only
        // come from this round.
        reportedErrors().clear();
        const Forwarded f = forwardCount();
        EXPECT_EQ(f.count, c.count) << c.mode;
        EXPECT_EQ(f.status, c.status) << c.mode;
        EXPECT_EQ(a->calls.size(), 1u) << c.mode;
        // The third observer gets one call when the count is 2 and none when it is 1.
        EXPECT_EQ(third->calls.size(), size_t(c.count - 1)) << c.mode;
        bool reportedByFanout = false;
        // The reporting entry is compared as well as the code, so the same error reported for
        // another instance does not count.
        for (const ReportedError &e : reportedErrors())
            reportedByFanout |= e.entry == instance && e.code == ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
        EXPECT_TRUE(reportedByFanout) << c.mode;

        SelectorBlock<int32_t> none;
        ASSERT_EQ(call(kSelectorFanoutRemoveAllObservers, none), ZUVPLUGIN_NOERR);
        // The freed observer is left out, as it was already released above.
        for (RecordingLog *o : {a, third})
            ASSERT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, o->instance), ZUVPLUGIN_NOERR);
    }
}

// Leaves two nodes on the list on purpose. The actual check is the leak test in TearDown, after
// the instance was freed without its observers being removed.
TEST_F(Fanout, FreeingTheInstanceFreesItsList) {
    RecordingLog *a = observer(), *b = observer();
    ASSERT_EQ(add(a), ZUVPLUGIN_NOERR);
    ASSERT_EQ(add(b), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(instance->m_memory.m_count), 2u);
    // TearDown frees the instance: no leak may be reported
}

} // namespace
