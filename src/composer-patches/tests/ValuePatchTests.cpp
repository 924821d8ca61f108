// The value utility patches: date patterns in UTC, Unix time, sorting by
// names the way a file browser does, and log lines.
#include "platform/composition/tests/CompositionLogCapture.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "composer-patches/tests/ZUVPatchRig.h"
#include "composer-patches/ZUVValuePatches.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using namespace zuv;
using namespace zuv::test;

// The patches take the system's time zone when they are made.
struct UTCZone {
    // Copies the old value before setenv, because the pointer from getenv may not survive a change
    // of the variable. tzset makes the C library read the zone again.
    UTCZone() {
        const char *old = std::getenv("TZ");
        if (old) saved = old;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Puts the process back as it was, so later tests see the zone they would have had without
    // this one.
    ~UTCZone() {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // Empty when TZ was not set at all, which differs from TZ set to an empty text: the first is
    // undone with unsetenv, the second with setenv.
    std::optional<std::string> saved;
};

// Reference time counts seconds from 2001-01-01 00:00 UTC. 86399.5 is half a second before
// midnight and must not round up to the next day; 50400 is 14 hours, shown as 02 on the 12-hour
// clock; -1 falls in the last second of 2000.
TEST(DateTimeFormat, FormatsReferenceTimeWithThePattern) {
    UTCZone utc;
    struct Case {
        const char *pattern;
        double time;
        const char *text;
    };
    const Case cases[] = {
        {"yyyy-MM-dd HH:mm", 86399.5, "2001-01-01 23:59"},
        {nullptr, 50400, "01.01.2001 02:00:00"}, // the default: a 12-hour clock without a mark
        {nullptr, 0, "01.01.2001 12:00:00"},
        {"yyyy", -1, "2000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.time);
        D inputs{{"inputTime", Value(c.time)}};
        // A null pattern leaves the input out altogether, which is how the default format gets
        // tested.
        if (c.pattern) inputs["inputCustomFormat"] = Value(c.pattern);
        PatchRig rig("DateTimeFormatPlugIn", {}, inputs);
        EXPECT_EQ(rig.at(0, "outputFormattedTime"), Value(c.text));
    }
}

TEST(ConvertTime, UnixTimeBecomesReferenceTime) {
    // 978307200 is the number of seconds from 1970 to 2001: 11323 days of 86400. The quarter
    // second is exact in binary, so the results can be compared for equality.
    for (const auto &[unix, reference] :
         {std::pair{978307200.0, 0.0}, {0.0, -978307200.0}, {978307200.25, 0.25}}) {
        PatchRig rig("ConvertTimePlugIn", {}, D{{"inputTime", Value(unix)}});
        EXPECT_EQ(rig.at(0, "outputTime"), Value(reference)) << unix;
    }
}

// A plain character comparison would put "item10" before "item2"; comparing the digits as numbers
// gives 1, 2, 10. The output holds the values, not the keys.
TEST(ZUVStructureSort, ValuesInTheOrderOfTheirKeysNumbersByValue) {
    const Value items(D{{"item10", Value("ten")}, {"item2", Value("two")}, {"Item1", Value("one")}});
    PatchRig rig("ZUVStructureSortPlugIn", {}, D{{"inputDictionary", items}});
    EXPECT_EQ(rig.at(0, "outputArray"), Value(A{Value("one"), Value("two"), Value("ten")}));
    rig.set("inputReverse", Value(true));
    EXPECT_EQ(rig.at(1, "outputArray"), Value(A{Value("ten"), Value("two"), Value("one")}));
    rig.set("inputDictionary", Value(D{}));
    EXPECT_EQ(rig.at(2, "outputArray"), Value(A{}));
    // An input that was never set gives an empty array, just like an empty dictionary.
    PatchRig missing("ZUVStructureSortPlugIn");
    EXPECT_EQ(missing.at(0, "outputArray"), Value(A{}));
}

TEST(ZUVLogger, LogsPrefixAndMessageWhenEitherChanges) {
    // The process's log lines go through the host's log, as in the programs.
    static const ZUVErr host = zuvCS_initHost("ZUVComposerPatchesTests", "", 7, 7, 0);
    // The host is a function static, set up once for the process, and nothing below can be counted
    // without it.
    ASSERT_EQ(host, ZUVPLUGIN_NOERR);
    LogCapture log;
    PatchRig rig("ZUVLoggerPlugIn", {}, D{{"inputPrefix", Value("Cue")}, {"inputMessage", Value("Go")}});
    rig.at(0, "");
    EXPECT_EQ(log.count("Cue Go"), 1u);
    rig.at(1, "");
    // The second frame has the same inputs, so the count stays at 1: a frame alone does not log.
    EXPECT_EQ(log.count("Cue Go"), 1u);
    rig.set("inputPrefix", Value("Take"));
    rig.at(2, "");
    EXPECT_EQ(log.count("Take Go"), 1u);
    rig.set("inputMessage", Value(""));
    rig.at(3, "");
    EXPECT_EQ(log.count("-[ZUVLoggerPlugIn execute:atTime:withArguments:] empty message"), 1u);
    EXPECT_EQ(log.count("Take"), 1u); // the empty-message line only
}

} // namespace
