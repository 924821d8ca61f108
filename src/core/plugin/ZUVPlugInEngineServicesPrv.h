// Private helpers shared by the engine's services to plug-ins (managed
// memory, variables, file access).
#pragma once

#include "core/plugin/ZUVPlugInEngineInternals.h"

// Tells the engine's listeners about something an entry owns; an entry
// without an engine has no listeners to tell.
inline void ZUVPlugInEnginePrv_announce(ZUVPlugInEntry *entry, uint32_t event, const void *subject) {
    if (entry && entry->m_engine) ZUVPlugInEngine_broadcastChange(entry->m_engine, entry, event, uintptr_t(subject));
}

// The engine an entry belongs to, or none.
inline ZUVPlugInEngine *ZUVPlugInEnginePrv_engineOf(const ZUVPlugInEntry *entry) {
    return entry ? entry->m_engine : nullptr;
}

// A host selector asked on behalf of an entry.
inline ZUVErr ZUVPlugInEnginePrv_askHost(ZUVPlugInEntry *entry, uint32_t selector, void *request) {
    return ZUVPlugInEngine_callHostCallback(entry->m_engine, entry, selector, request);
}
