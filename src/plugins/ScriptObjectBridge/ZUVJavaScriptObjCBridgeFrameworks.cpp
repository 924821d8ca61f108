// Loading frameworks for scripts: "<Name>.framework" found in the working
// directory, the bridge bundle's Frameworks and SharedFrameworks, the user's,
// the local and the system frameworks folders, in this order. Code is loaded
// only from folders that nobody but their owner can change: a candidate in
// any other folder is passed over with a warning.
#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFolders.h"
#include "platform/objc/ZUVObjCRuntime.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"
#include "platform/base/ZUVPlugInModule.h"

#include <jsapi.h>
#include <js/CallArgs.h>
#include <js/Conversions.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zuv::objcbridge;

namespace {

constexpr const char *kRequireName = "ZUVJavaScriptObjCBridge_requireFrameworkPooled";

// Nobody but the owner (or root) can change the folder.
bool ownerOnly(const std::string &folder) {
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !(info.st_mode & (S_IWGRP | S_IWOTH));
}

std::vector<std::string> searchFolders(zuv::Bundle &bundle) {
    std::vector<std::string> folders;
    char cwd[1024];
    if (getcwd(cwd, sizeof cwd)) folders.emplace_back(cwd);
    folders.push_back(bundle.contentsPath() + "/Frameworks");
    folders.push_back(bundle.contentsPath() + "/SharedFrameworks");
    folders.push_back(zuv::folders::mapLibraryPath("~/Library/Frameworks"));
    folders.push_back(zuv::folders::mapLibraryPath("/Library/Frameworks"));
    folders.push_back(zuv::folders::systemRoot() + "/System/Library/Frameworks");
    return folders;
}

} // namespace

extern "C" ZUVErr ZUVJavaScriptObjCBridge_requireFrameworkPooled(ZUVPlugInEntry *bridge, const char *name,
                                                                 uint8_t loadAll, char **outPath) {
    ZUVJavaScriptObjCBridgeLocals *locals = localsOf(bridge);
    if (!locals || !name || !outPath) return ZUVPLUGIN_PARAM_ERR;
    *outPath = nullptr;
    // a name, never a path: outside input must not lead the search elsewhere
    if (!*name || std::strchr(name, '/') || std::strcmp(name, "..") == 0) return ZUVPLUGIN_PARAM_ERR;
    zuv::objc::AutoreleasePool pool;
    ZUVStringRef identifier = nullptr;
    ZUVErr err = ZUVPlugInEngine_getPlugInBundleIdentifier(bridge, &identifier);
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVBundleRef bundleRef = nullptr;
    if (ZUVPlugInEngine_getPlugInBundle(bridge, &bundleRef) != ZUVPLUGIN_NOERR || !bundleRef)
        return ZUVPLUGIN_PARAM_ERR;
    auto *bundle = reinterpret_cast<zuv::Bundle *>(bundleRef);
    std::string found;
    for (const std::string &folder : searchFolders(*bundle)) {
        const std::string candidate = folder + "/" + name + ".framework";
        auto framework = zuv::Bundle::open(candidate);
        if (!framework) continue;
        std::string reason = "its folder can be changed by others";
        if (!ownerOnly(folder) || !zuv::PlugInModule::isSafeToLoad(*framework, &reason)) {
            ZUVPlugInEngine_logPlugInMessageF(bridge, kZUVLogWarning, "%s: framework '%s' passed over: %s",
                                              kRequireName, candidate.c_str(), reason.c_str());
            continue;
        }
        found = candidate;
        break;
    }
    if (found.empty()) return ZUVPLUGIN_NOT_FOUND_ERR;
    void *block = nullptr;
    if ((err = ZUVPlugInEnginePrv_memZalloc(bridge, uint32_t(found.size() + 1), &block, __FILE__, __LINE__)) !=
        ZUVPLUGIN_NOERR)
        return err;
    std::memcpy(block, found.c_str(), found.size() + 1);
    *outPath = static_cast<char *>(block);
    if (locals->m_verbose)
        std::printf("loading Obj-C framework for identifier '%s' at path '%s'\n", bundle->identifier().c_str(),
                    found.c_str());
    std::string error;
    const std::string loaded = zuv::objc::Runtime::shared().loadFramework(found, &error);
    if (loaded.empty()) {
        ZUVPlugInEngine_logPlugInMessageF(bridge, kZUVLogWarning, "%s: %s", kRequireName, error.c_str());
        return ZUVPLUGIN_NOT_LOADED_ERR;
    }
    if (!loadAll) return ZUVPLUGIN_NOERR;
    // the framework's image: its principal class's, else the first that lies inside it
    std::string image;
    auto framework = zuv::Bundle::open(loaded);
    const zuv::Value *principal = framework ? framework->objectForInfoDictionaryKey("NSPrincipalClass") : nullptr;
    if (principal && principal->isString())
        if (zuv::objc::Class *cls = zuv::objc::Runtime::shared().classNamed(principal->toString())) image = cls->image();
    if (image.empty())
        for (zuv::objc::Class *cls : zuv::objc::Runtime::shared().classList())
            if (cls->image().find(loaded) != std::string::npos) {
                image = cls->image();
                break;
            }
    if (image.empty()) return ZUVPLUGIN_NOT_FOUND_ERR;
    for (const std::string &className : zuv::objc::Runtime::shared().classNamesForImage(image)) {
        ZUVJavaScriptObjCBridgeClassBridge *cb = nullptr;
        err = ZUVJavaScriptObjCBridge_getBridgeForObjCClass(bridge, zuv::objc::Runtime::shared().classNamed(className),
                                                            &cb);
        if (err != ZUVPLUGIN_NOERR) return err;
    }
    return ZUVPLUGIN_NOERR;
}

namespace {

bool ZUVJavaScriptObjCBridge_JSNative_requireObjCFramework(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ZUVPlugInEntry *bridge = ZUVJavaScriptObjCBridge_requireBridgeForContext(cx, "requireObjCFramework()");
    if (!bridge) return false;
    if (args.length() < 1 || args.length() > 2 || !args[0].isString())
        return ZUVJavaScript_throwException(ZUVJavaScriptObjCBridge_getJSPii(bridge),
                                            "requireObjCFramework(): call with (frameworkName, loadAllClasses)");
    JS::RootedString string(cx, args[0].toString());
    JS::UniqueChars name = JS_EncodeStringToUTF8(cx, string);
    if (!name) return false;
    const bool loadAll = args.length() == 2 && JS::ToBoolean(args[1]);
    char *path = nullptr;
    ZUVErr err = ZUVPLUGIN_NOERR;
    {
        // Finding and loading the framework's code is waiting for its files.
        const zuv::javascript::TimeLimitPause loading(ZUVJavaScript_getInstance(cx));
        err = ZUVJavaScriptObjCBridge_requireFrameworkPooled(bridge, name.get(), loadAll ? 1 : 0, &path);
    }
    if (err != ZUVPLUGIN_NOERR) {
        if (path) ZUVPlugInEngine_memFree(bridge, path);
        return ZUVJavaScriptObjCBridge_throwJSExceptionWithError(
            bridge, err, "requireObjCFramework(): error while calling ZUVJavaScriptObjCBridge_requireFramework()");
    }
    JSString *result = JS_NewStringCopyZ(cx, path);
    ZUVPlugInEngine_memFree(bridge, path);
    if (!result) return false;
    args.rval().setString(result);
    return true;
}

} // namespace

ZUVJavaScriptNative zuv::objcbridge::frameworkNative() {
    return ZUVJavaScriptObjCBridge_JSNative_requireObjCFramework;
}
