// Test side of the RecordingObserver bundle: observer instances and their records.
#pragma once

#include "core/tests/PlugInTestSupport.h"
#include "plugins/common/tests/observer/RecordingObserver.h"

namespace zuv::test {

// Copies the observer bundle into the engine's plug-in folder (before the engine loads).
inline void installRecordingObserver(EngineFixture &engine) { installBundle(engine.folder.path(), "RecordingObserver"); }

// A new observer instance; its record, which lives until the instance is freed.
inline RecordingLog *newRecordingObserver(ZUVPlugInEngine *engine) {
    ZUVPlugInEntry *entry = nullptr;
    EXPECT_EQ(ZUVPlugInEngine_createPlugInInstanceByName(engine, "RecordingObserver", &entry), ZUVPLUGIN_NOERR);
    if (!entry) return nullptr;
    SelectorBlock<RecordingLogParams> b;
    EXPECT_EQ(callSelector(engine, entry, kRecordingObserverGetLog, b), ZUVPLUGIN_NOERR);
    return copyOf(b.p.m_log);
}

// Makes the observer's later calls answer status (stamped).
inline void setRecordingAnswer(ZUVPlugInEngine *engine, RecordingLog *log, ZUVErr status) {
    SelectorBlock<ZUVErr> b;
    b.p = status;
    EXPECT_EQ(callSelector(engine, log->instance, kRecordingObserverSetAnswer, b), ZUVPLUGIN_NOERR);
}

} // namespace zuv::test
