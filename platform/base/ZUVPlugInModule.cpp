/*
 * Reads a plug-in bundle's factory tables, loads its executable on first need and calls its
 * factory functions. create checks both tables completely before it hands out a module;
 * createInstance then finds the function name, has load open the library once and looks the
 * function up. The library stays open until the module is destroyed. A separate count of instances
 * per factory is shared by the whole process under its own mutex.
 */
#include "platform/base/ZUVPlugInModule.h"
#include "platform/base/ZUVFileIO.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace zuv {

namespace {
std::mutex factoryCountMutex;
// Made on first use, so it exists even when another static object's constructor registers an
// instance. Callers hold factoryCountMutex.
std::map<UUIDBytes, int> &factoryCounts() {
    static std::map<UUIDBytes, int> counts;
    return counts;
}
} // namespace

void PlugInFactoryInstances::add(const UUIDBytes &factory) {
    std::lock_guard lock(factoryCountMutex);
    ++factoryCounts()[factory];
}

void PlugInFactoryInstances::remove(const UUIDBytes &factory) {
    std::lock_guard lock(factoryCountMutex);
    auto found = factoryCounts().find(factory);
    if (found == factoryCounts().end()) return;
    // Dropping the entry at zero keeps the map to factories with live instances, and a further
    // remove finds nothing, so a count never goes negative.
    if (--found->second == 0) factoryCounts().erase(found);
}

int PlugInFactoryInstances::count(const UUIDBytes &factory) {
    std::lock_guard lock(factoryCountMutex);
    auto found = factoryCounts().find(factory);
    return found == factoryCounts().end() ? 0 : found->second;
}

// Of the 36 characters 4 are dashes, which leaves 32 digits, so byte reaches 16 at most and never
// leaves out. Two digits make a byte: "CB" gives 12 * 16 + 11 = 203.
std::optional<UUIDBytes> parseUUID(std::string_view text) {
    static const size_t kDashes[] = {8, 13, 18, 23};
    if (text.size() != 36) return std::nullopt;
    UUIDBytes out{};
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (i == kDashes[0] || i == kDashes[1] || i == kDashes[2] || i == kDashes[3]) {
            if (text[i++] != '-') return std::nullopt;
            continue;
        }
        int value = 0;
        for (int n = 0; n < 2; ++n, ++i) {
            char c = text[i];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0 || i == kDashes[0] || i == kDashes[1] || i == kDashes[2] || i == kDashes[3]) return std::nullopt;
            value = value * 16 + d;
        }
        out[byte++] = static_cast<uint8_t>(value);
    }
    return out;
}

std::string formatUUID(const UUIDBytes &u) {
    // Room for 36 characters and the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", u[0], u[1],
                  u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
    return text;
}

std::shared_ptr<PlugInModule> PlugInModule::create(std::shared_ptr<Bundle> bundle, std::string *error) {
    auto fail = [&](const std::string &message) {
        if (error) *error = message;
        return std::shared_ptr<PlugInModule>();
    };
    if (!bundle) return fail("no bundle");
    const Value *factories = bundle->objectForInfoDictionaryKey("CFPlugInFactories");
    const Value *types = bundle->objectForInfoDictionaryKey("CFPlugInTypes");
    if (!factories || !factories->isDictionary() || !types || !types->isDictionary())
        return fail(bundle->path() + ": no CFPlugInFactories or CFPlugInTypes");
    // The bundle is moved into the module, so the parameter is empty from here on and later
    // messages use bundle_. The table pointers taken above belong to the bundle, which the module
    // keeps alive.
    std::shared_ptr<PlugInModule> module(new PlugInModule(std::move(bundle)));
    for (const auto &[key, name] : *factories->dictionary()) {
        auto uuid = parseUUID(key);
        // One bad entry refuses the whole plug-in, so a module never exists with part of its
        // tables.
        if (!uuid || !name.isString() || name.toString().empty())
            return fail(module->bundle_->path() + ": bad factory entry \"" + key + "\"");
        module->factories_.emplace_back(*uuid, name.toString());
    }
    for (const auto &[key, list] : *types->dictionary()) {
        auto type = parseUUID(key);
        if (!type || !list.isArray()) return fail(module->bundle_->path() + ": bad type entry \"" + key + "\"");
        std::vector<UUIDBytes> ids;
        for (const Value &item : *list.array()) {
            auto id = parseUUID(item.toString());
            if (!id) return fail(module->bundle_->path() + ": bad factory UUID under type \"" + key + "\"");
            ids.push_back(*id);
        }
        module->types_.emplace_back(*type, std::move(ids));
    }
    return module;
}

PlugInModule::~PlugInModule() {
    // This may unmap the plug-in's code, so instances it made must be gone before the last
    // reference to the module is.
    if (handle_) dlclose(handle_);
}

std::vector<UUIDBytes> PlugInModule::factoriesForType(const UUIDBytes &type) const {
    std::vector<UUIDBytes> out;
    for (const auto &[t, ids] : types_) {
        if (t != type) continue;
        // only factories that the bundle also names a function for
        for (const UUIDBytes &id : ids)
            for (const auto &[f, name] : factories_)
                if (f == id) out.push_back(id);
    }
    return out;
}

bool PlugInModule::isSafeToLoad(Bundle &bundle, std::string *reason) {
    std::string executable = bundle.executableFilePath();
    if (executable.empty()) {
        if (reason) *reason = bundle.path() + ": no CFBundleExecutable";
        return false;
    }
    const std::string contents = bundle.contentsPath();
    // The folders are checked as well as the file, because whoever can write to a folder can
    // replace what is in it. The first path that fails ends the loop.
    for (const std::string &path : {bundle.path(), contents, contents + "/Linux", executable})
        if (!isChangeableOnlyByOwner(path, reason)) return false;
    return true;
}

bool PlugInModule::load(std::string *error) {
    if (handle_) return true;
    if (!isSafeToLoad(*bundle_, error)) return false;
    std::string path = bundle_->executableFilePath();
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call. RTLD_LOCAL keeps
    // the module's symbols out of the global scope, so two plug-ins may use the same factory
    // function name.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_ && error) {
        const char *message = dlerror();
        *error = message ? message : "cannot load " + path;
    }
    return handle_ != nullptr;
}

void *PlugInModule::createInstance(const UUIDBytes &factory, const UUIDBytes &type, std::string *error) {
    // Points into factories_, which does not change after create. An unknown factory is refused
    // before load, so it never causes code to be loaded.
    const std::string *name = nullptr;
    for (const auto &[f, n] : factories_)
        if (f == factory) name = &n;
    if (!name) {
        if (error) *error = "factory " + formatUUID(factory) + " is not registered";
        return nullptr;
    }
    if (!load(error)) return nullptr;
    auto function = reinterpret_cast<FactoryFunction>(dlsym(handle_, name->c_str()));
    if (!function) {
        if (error) *error = bundle_->path() + ": no factory function \"" + *name + "\"";
        return nullptr;
    }
    // The allocator is passed as null. The type is not compared with types_ here: the factory
    // itself decides, and answers null for a type it does not make.
    void *instance = function(nullptr, type.data());
    if (!instance && error) *error = "factory \"" + *name + "\" made no instance";
    return instance;
}

} // namespace zuv
