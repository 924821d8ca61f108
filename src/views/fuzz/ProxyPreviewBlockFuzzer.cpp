// Blocks from the channel as the proxy preview takes them. The first byte
// picks the content type, the rest is the block; the view runs on Qt's
// offscreen platform with the engine's proxy feed wanted.
#include "views/ProxyPreviewView.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

const char *const kContentTypes[] = {"proxyframe",        "framediagnostics", "audiodiagnostics",
                                     "streamdiagnostics", "sysdiagnostics",   "unknown"};

ProxyPreviewView *view() {
    static ProxyPreviewView *instance = [] {
        auto *created = new ProxyPreviewView;
        created->resize(320, 180);
        return created;
    }();
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: at exit Qt would end the offscreen platform's GL context after its thread data went.
    static QApplication *application = new QApplication(*argc, *argv);
    (void)application;
    zuv::UserDefaults::standard().set("livePreviewDevice", ProxyPreviewView::kProxyPreview);
    view()->updatedPreferencesDidShowPreview(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::string type = kContentTypes[data[0] % (sizeof kContentTypes / sizeof *kContentTypes)];
    view()->receivedBinaryData(std::vector<uint8_t>(data + 1, data + size), type);
    // draw what the block left, meters and picture included
    view()->grab();
    return 0;
}
