// The instance the newsroom gateway's fuzz targets run their handlers and
// operation steps for: an engine whose host drops the plug-in's messages, and
// the instance's locals with the schema record of the generated master.xsd;
// the instance stands in for its own "HTTP" instance.
#pragma once

#include "plugins/NewsroomGateway/NewsroomGatewayOperation.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "plugins/soap/ZUVPlugInXMLUtilities.h"

#include <cstdlib>
#include <cstring>

namespace zuv::fuzz {

inline void notified(void *instance, const char *message) {
    if (!message) abort();
    save_xml_error_to_locals(static_cast<ZUVPlugInEntry *>(instance), message);
}

// The host takes the plug-in's messages and drops them; it answers nothing else.
inline ZUVErr quietHost(ZUVPlugInEngine *, ZUVPlugInEntry *, uint32_t selector, void *) {
    return selector == kZUVHostLogMessage ? ZUVPLUGIN_NOERR : ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR;
}

struct NewsroomGatewayEntries {
    ZUVPlugInEngine engine{};
    ZUVPlugInEntry instance;
    ZUVNewsroomGatewayLocals locals{};
    ZUVPlugInXMLSchemaData &schema = locals.m_schema;

    NewsroomGatewayEntries() {
        zuvCS_initXPL();
        std::memset(static_cast<void *>(&instance), 0, sizeof instance);
        if (ZUVPlugInEngine_init(&engine, NEWSROOM_GATEWAY_SCHEMA_DIR, quietHost, 3) != ZUVPLUGIN_NOERR)
            abort();
        instance.m_engine = &engine;
        instance.m_locals = &locals;
        locals.m_http = &instance;
        locals.m_xmlErrorSink = {notified, &instance};
        if (ZUVPluginXMLUtilities_init() != ZUVPLUGIN_NOERR) abort();
        if (ZUVPlugInXMLSchemaData_init(&instance, &schema) != ZUVPLUGIN_NOERR ||
            xml_schema_create_contexts(&instance, &schema, NEWSROOM_GATEWAY_SCHEMA_DIR "/master.xsd",
                                       &locals.m_xmlErrorSink) != ZUVPLUGIN_NOERR)
            abort();
    }
    ~NewsroomGatewayEntries() {
        ZUVNewsroomGateway_releaseErrorTexts(&instance);
        ZUVPlugInXMLSchemaData_free(&instance, &schema);
        ZUVPlugInEngine_free(&engine);
    }

    static NewsroomGatewayEntries &shared() {
        static NewsroomGatewayEntries e;
        return e;
    }
};

} // namespace zuv::fuzz
