// Feeds any text, as a web service would answer it, through what a SOAP client
// does with an answer: parse it (with the network answer limits), validate it
// against the SOAP 1.1 envelope schema, and look for a fault. Whatever the
// text, nothing crashes, a fault's texts are zero-terminated managed blocks
// that are freed again, and no managed memory stays allocated.
#include "core/cs/ZUVCoreServices.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "plugins/soap/ZUVPlugInSOAPUtilities.h"
#include "plugins/soap/ZUVPlugInXMLUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" const char kZUVSOAPEnvelopeSchemaText[];

namespace {

// libxml2's schema messages: each is a whole text.
void notified(void *, const char *message) {
    if (!message) abort();
    (void)std::strlen(message);
}

struct Entries {
    ZUVPlugInEngine engine{};
    ZUVPlugInEntry instance;
    ZUVPlugInXMLSchemaData schema{};
    ZUVPlugInXMLNotifier notifier{notified, nullptr};
    std::string folder;

    Entries() {
        zuvCS_initXPL();
        char path[] = "/tmp/zuv-soap-fuzz-XXXXXX";
        if (!mkdtemp(path)) abort();
        folder = path;
        std::memset(static_cast<void *>(&instance), 0, sizeof instance);
        if (ZUVPlugInEngine_init(&engine, folder.c_str(), nullptr, 3) != ZUVPLUGIN_NOERR) abort();
        instance.m_engine = &engine;
        notifier.m_userData = &instance;
        if (ZUVPluginXMLUtilities_init() != ZUVPLUGIN_NOERR) abort();
        const std::string file = folder + "/soap-envelope-1.1.xsd";
        FILE *out = std::fopen(file.c_str(), "w");
        if (!out || std::fputs(kZUVSOAPEnvelopeSchemaText, out) < 0 || std::fclose(out) != 0) abort();
        if (ZUVPlugInXMLSchemaData_init(&instance, &schema) != ZUVPLUGIN_NOERR ||
            xml_schema_create_contexts(&instance, &schema, file.c_str(), &notifier) != ZUVPLUGIN_NOERR)
            abort();
        ::unlink(file.c_str());
        ::rmdir(folder.c_str());
    }
    ~Entries() {
        ZUVPlugInXMLSchemaData_free(&instance, &schema);
        ZUVPlugInEngine_memFreeAll(&instance);
        ZUVPlugInEngine_free(&engine);
    }
};

Entries &entries() {
    static Entries e;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1024 * 1024) return 0;
    Entries &e = entries();
    ZUVPlugInEntry *self = &e.instance;
    const uint32_t blocks = self->m_memory.m_count;
    ZUVPlugInXPathData d;
    if (ZUVPlugInXPathData_init(self, &d) != ZUVPLUGIN_NOERR) abort();
    if (xml_parse_memory(self, reinterpret_cast<const char *>(data), uint32_t(size), &d.m_doc) == ZUVPLUGIN_NOERR &&
        d.m_doc && xml_xpath_create_context(self, &d) == ZUVPLUGIN_NOERR) {
        uint8_t valid = 2;
        if (ZUVPlugInSOAPUtilities_ValidateSOAPResponse(self, &d, &e.schema, &valid) == ZUVPLUGIN_NOERR && valid > 1)
            abort();
        uint8_t fault = 2;
        char *texts[4] = {};
        if (ZUVPlugInSOAPUtilities_CheckResponseForSOAPFault_1_1(self, &d, &fault, &texts[0], &texts[1], &texts[2],
                                                                 &texts[3]) == ZUVPLUGIN_NOERR &&
            fault > 1)
            abort();
        for (char *text : texts)
            if (text) {
                (void)std::strlen(text);
                if (ZUVPlugInEngine_memFree(self, text) != ZUVPLUGIN_NOERR) abort();
            }
    }
    ZUVPlugInXPathData_free(self, &d);
    if (self->m_memory.m_count != blocks) abort(); // every managed block came back
    return 0;
}
