/*
 * Connects plug-in classes, including those loaded from bundles, to the patches of a composition.
 * A QCPlugInPatch pairs one plug-in object with one context: the plug-in reaches its ports through
 * a pointer back to the patch, and the patch calls the plug-in to start, execute, tell its next
 * time and stop. Registering a class stores a factory that calls make, which links the two
 * objects, runs init and then restores saved settings. execute does nothing until start has
 * succeeded. Bundles register their classes through an exported function and stay loaded
 * afterwards.
 */
#include "platform/composition/ZUVQCPlugIn.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPlugInModule.h"
#include "platform/base/ZUVSystemLog.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <mutex>
#include <set>

namespace zuv {
namespace {

void logLine(const std::string &text) {
    systemlog::log(4, "QCPlugIn", text);
}

// Whether the value can be stored in a property list.
bool isPropertyListValue(const Value &value) {
    // A single null anywhere inside makes the whole value unfit, while an empty array or
    // dictionary passes.
    if (value.isNull()) return false;
    if (const Value::Array *array = value.array())
        return std::all_of(array->begin(), array->end(), isPropertyListValue);
    if (const Value::Dictionary *dictionary = value.dictionary())
        return std::all_of(dictionary->begin(), dictionary->end(),
                           [](const auto &entry) { return isPropertyListValue(entry.second); });
    return true;
}

// Types without a natural zero, such as images, start as null, and patchDictionary leaves out null
// values when it saves.
Value defaultValueForType(QCPortType type) {
    switch (type) {
    case QCPortType::Boolean:
        return Value(false);
    case QCPortType::Index:
        return Value(int64_t(0));
    case QCPortType::Number:
        return Value(0.0);
    case QCPortType::String:
        return Value(std::string());
    default:
        return Value();
    }
}

// Any value other than Provider and Consumer is treated as a processor.
QCExecutionMode runtimeMode(QCPlugInExecutionMode mode) {
    switch (mode) {
    case QCPlugInExecutionMode::Provider:
        return QCExecutionMode::Provider;
    case QCPlugInExecutionMode::Consumer:
        return QCExecutionMode::Consumer;
    default:
        return QCExecutionMode::Processor;
    }
}

QCTimeMode runtimeMode(QCPlugInTimeMode mode) {
    switch (mode) {
    case QCPlugInTimeMode::Idle:
        return QCTimeMode::Idle;
    case QCPlugInTimeMode::TimeBase:
        return QCTimeMode::TimeBase;
    default:
        return QCTimeMode::None;
    }
}

} // namespace

// ---- class --------------------------------------------------------------------------------

std::optional<Value::Dictionary> QCPlugInClass::attributesForPropertyPortWithKey(std::string_view key) const {
    // An unknown key gives nullopt, which the caller can tell from a known port with an empty
    // dictionary.
    for (const QCPlugInPortSpec &port : ports)
        if (port.key == key) return port.attributes;
    return std::nullopt;
}

// ---- context ------------------------------------------------------------------------------

GLContext *QCPlugInContext::CGLContextObj() const {
    // A patch may have no renderer. The methods below then behave as if there were nothing to
    // report: no context, no path, no user info.
    return patch_.renderer() ? patch_.renderer()->glContext() : nullptr;
}

// The width is always 2 units and the height follows the viewport's shape: 640 x 480 gives the
// origin -1, -0.75 and the size 2 x 1.5. The viewport is read from GL, so the context has to be
// current.
QCPlugInContext::Bounds QCPlugInContext::bounds() const {
    if (!CGLContextObj()) return {};
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[2] <= 0 || viewport[3] <= 0) return {};
    const double half = double(viewport[3]) / double(viewport[2]);
    return {-1.0, -half, 2.0, 2 * half};
}

std::optional<std::string> QCPlugInContext::compositionURL() const {
    const std::string path = patch_.renderer() ? patch_.renderer()->compositionPath() : std::string();
    return path.empty() ? std::nullopt : std::optional<std::string>(path);
}

Value QCPlugInContext::userInfoValue(std::string_view key) const {
    return patch_.renderer() ? patch_.renderer()->userInfoValue(key) : Value();
}

// Without a renderer there is no place to keep the value, and it is dropped silently.
void QCPlugInContext::setUserInfoValue(const Value &value, const std::string &key) {
    if (patch_.renderer()) patch_.renderer()->setUserInfoValue(value, key);
}

Value::Dictionary QCPlugInContext::userInfo() const {
    return patch_.renderer() ? patch_.renderer()->userInfo() : Value::Dictionary{};
}

void QCPlugInContext::logMessage(const std::string &message) const {
    systemlog::log(4, patch_.className(), message);
}

QCImage::Ptr QCPlugInContext::outputImageProviderFromBuffer(PixelFormat format, int32_t width, int32_t height,
                                                            const void *baseAddress, size_t rowBytes,
                                                            ReleaseCallback release, void *releaseContext,
                                                            const std::string &, bool) {
    auto releaseNow = [&] {
        if (release) release(baseAddress, releaseContext);
    };
    // A refused buffer is released at once, so the plug-in's callback runs on this path as well
    // and the caller has nothing to clean up. A row must hold at least 4 bytes per pixel, 400 for
    // a width of 100; the cast keeps that product from overflowing an int.
    if (width <= 0 || height <= 0 || !baseAddress || rowBytes < size_t(width) * 4) {
        releaseNow();
        return nullptr;
    }
    QCImage::Buffer buffer;
    buffer.bytes = static_cast<const uint8_t *>(baseAddress);
    buffer.width = width;
    buffer.height = height;
    buffer.rowBytes = rowBytes;
    buffer.format = format == PixelFormat::BGRA8 ? QCImage::PixelFormat::BGRA8 : QCImage::PixelFormat::ARGB8;
    // No copy is made here, so the memory must stay valid until the release callback runs. This
    // lambda captures by value because it outlives the call, unlike releaseNow.
    return QCImage::withBuffer(buffer, [release, baseAddress, releaseContext] {
        if (release) release(baseAddress, releaseContext);
    });
}

QCImage::Ptr QCPlugInContext::outputImageProviderFromTexture(GLuint name, GLenum target, int32_t width,
                                                             int32_t height, bool flipped,
                                                             ReleaseCallback release, void *releaseContext,
                                                             const std::string &, bool,
                                                             uint32_t textureFormat) {
    // The callback takes an address, so the texture's name travels in it: texture 7 arrives as the
    // pointer value 7 and has to be cast back, never dereferenced.
    const void *address = reinterpret_cast<const void *>(uintptr_t(name));
    if (width <= 0 || height <= 0 || name == 0) {
        if (release) release(address, releaseContext);
        return nullptr;
    }
    QCImage::Texture texture;
    texture.name = name;
    texture.target = target;
    texture.flipped = flipped;
    // In this format one texel holds two pixels, so the width is halved and rounded up: 640 pixels
    // take 320 texels and 5 take 3.
    texture.texelsWide = textureFormat == QCImage::k2vuyTextureFormat ? (width + 1) / 2 : width;
    texture.texelsHigh = height;
    texture.format = textureFormat;
    return QCImage::withTexture(texture, width, height, [release, address, releaseContext] {
        if (release) release(address, releaseContext);
    });
}

// ---- plug-in ------------------------------------------------------------------------------

QCPlugIn::~QCPlugIn() = default;

// Unlike the port methods below, this does not test patch_, so it may be called only once make has
// linked the patch, which is the case from init onwards.
const QCPlugInClass &QCPlugIn::plugInClass() const {
    return patch_->plugInClass();
}

// The base class has no settings: reading gives null and writing does nothing. A plug-in with
// plugInKeys overrides both.
Value QCPlugIn::valueForKey(const std::string &) const {
    return Value();
}
void QCPlugIn::setValueForKey(const Value &, const std::string &) {}

// A value that cannot be stored becomes null, and plugInState then leaves its key out.
Value QCPlugIn::serializedValueForKey(const std::string &key) const {
    Value value = valueForKey(key);
    return isPropertyListValue(value) ? value : Value();
}

// The way back from serializedValueForKey; make sends each saved setting through here.
void QCPlugIn::setSerializedValue(const Value &value, const std::string &key) {
    setValueForKey(value, key);
}

// The port methods test patch_ because a plug-in is created before it is linked to its patch. An
// unknown key gives null, the same as a port whose value is null.
Value QCPlugIn::valueForInputKey(std::string_view key) const {
    const QCPort *port = patch_ ? patch_->inputPort(key) : nullptr;
    return port ? port->value() : Value();
}

QCImage::Ptr QCPlugIn::imageForInputKey(std::string_view key) const {
    const QCPort *port = patch_ ? patch_->inputPort(key) : nullptr;
    return port ? port->image() : nullptr;
}

bool QCPlugIn::didValueForInputKeyChange(std::string_view key) const {
    const QCPort *port = patch_ ? patch_->inputPort(key) : nullptr;
    return port && port->changedForExecution();
}

// The result only says whether the port exists; the value's type is not compared with the port's.
bool QCPlugIn::setValueForOutputKey(const Value &value, std::string_view key) {
    QCPort *port = patch_ ? patch_->outputPort(key) : nullptr;
    if (!port) return false;
    port->setValue(value);
    return true;
}

// Stricter than setValueForOutputKey: a port of another type is refused and keeps its value.
bool QCPlugIn::setImageForOutputKey(const QCImage::Ptr &image, std::string_view key) {
    QCPort *port = patch_ ? patch_->outputPort(key) : nullptr;
    if (!port || port->type() != QCPortType::Image) return false;
    port->setImage(image);
    return true;
}

Value QCPlugIn::valueForOutputKey(std::string_view key) const {
    const QCPort *port = patch_ ? patch_->outputPort(key) : nullptr;
    return port ? port->value() : Value();
}

// Ports added here are marked dynamic, which is what allows them to be removed later and saves
// their values apart from the declared ones. If the key is in use, the existing port stays
// unchanged.
void QCPlugIn::addInputPortWithType(QCPortType type, const std::string &key,
                                    const Value::Dictionary &attributes) {
    if (patch_) patch_->addPort(type, key, attributes, false, true);
}

void QCPlugIn::addOutputPortWithType(QCPortType type, const std::string &key,
                                     const Value::Dictionary &attributes) {
    if (patch_) patch_->addPort(type, key, attributes, true, true);
}

void QCPlugIn::removeInputPortForKey(const std::string &key) {
    if (!patch_) return;
    const QCPort *port = patch_->inputPort(key);
    // Ports declared by the class cannot be removed; such a request is ignored.
    if (!port || !patch_->isDynamicPort(*port)) return;
    // The pointer leaves the list before the port itself goes, so the list never holds a port that
    // no longer exists.
    std::erase(patch_->dynamicPorts_, port);
    patch_->removeInput(key);
}

void QCPlugIn::removeOutputPortForKey(const std::string &key) {
    if (!patch_) return;
    const QCPort *port = patch_->outputPort(key);
    if (!port || !patch_->isDynamicPort(*port)) return;
    std::erase(patch_->dynamicPorts_, port);
    patch_->removeOutput(key);
}

Value::Dictionary QCPlugIn::plugInState() const {
    Value::Dictionary state;
    // A class without plugInKeys has no saved settings at all, which patchDictionary tells apart
    // from an empty set of them.
    if (!plugInClass().plugInKeys) return state;
    for (const std::string &key : *plugInClass().plugInKeys) {
        Value value = serializedValueForKey(key);
        if (!value.isNull()) state[key] = std::move(value);
    }
    return state;
}

Value QCPlugIn::patchDictionary(const std::string &key) const {
    Value::Dictionary state;
    if (plugInClass().plugInKeys) state["plugInState"] = Value(plugInState());
    Value::Dictionary ivars, custom;
    for (const auto &port : patch_->inputs()) {
        // The two underscored keys are not saved as port values, and a connected input gets its
        // value from its source. Images and nulls are skipped next, as neither can be written to a
        // property list.
        if (port->key() == "_enable" || port->key() == "_time" || port->source()) continue;
        if (port->value().isNull() || port->type() == QCPortType::Image) continue;
        (patch_->isDynamicPort(*port) ? custom : ivars)[port->key()] =
            Value(Value::Dictionary{{"value", port->value()}});
    }
    if (!ivars.empty()) state["ivarInputPortStates"] = Value(std::move(ivars));
    if (!custom.empty()) state["customInputPortStates"] = Value(std::move(custom));
    // Carried over unchanged from the state the patch was made with, so that saving does not lose
    // it.
    if (const Value *timebase = patch_->state().find("timebase")) state["timebase"] = *timebase;
    return Value(Value::Dictionary{{"class", Value("QCPlugInPatch")},
                                   {"identifier", Value(plugInClass().name)},
                                   {"key", Value(key)},
                                   {"state", Value(std::move(state))}});
}

void QCPlugIn::forceRendering() {
    if (patch_) patch_->setNeedsExecution();
}

// ---- patch --------------------------------------------------------------------------------

QCPlugInPatch::QCPlugInPatch(const QCPlugInClass &plugInClass, const Value &state)
    : QCPatch(plugInClass.name, state), class_(plugInClass) {
    // The plug-in object does not exist yet at this point; make creates it once the patch and its
    // declared ports are there.
    setModes(runtimeMode(class_.executionMode), runtimeMode(class_.timeMode));
    context_ = std::make_unique<QCPlugInContext>(*this);
    // The sorted keys first, then the others in declaration order.
    std::vector<const QCPlugInPortSpec *> ordered;
    // Keys that name no port are ignored, and a repeated key is taken once. With ports A, B, C and
    // the sorted keys C, A the order becomes C, A, B.
    for (const std::string &key : class_.sortedPropertyPortKeys)
        for (const QCPlugInPortSpec &port : class_.ports)
            if (port.key == key && std::find(ordered.begin(), ordered.end(), &port) == ordered.end())
                ordered.push_back(&port);
    for (const QCPlugInPortSpec &port : class_.ports)
        if (std::find(ordered.begin(), ordered.end(), &port) == ordered.end()) ordered.push_back(&port);
    // The direction comes from the key alone: one that starts with "output" makes an output, any
    // other an input.
    for (const QCPlugInPortSpec *port : ordered)
        addPort(port->type, port->key, port->attributes, port->key.starts_with("output"), false);
}

QCPlugInPatch::~QCPlugInPatch() {
    // Stops here, while the plug-in and its context still exist, so a plug-in that was started is
    // also told to stop.
    if (running_) stop();
}

std::unique_ptr<QCPlugInPatch> QCPlugInPatch::make(const QCPlugInClass &plugInClass, const Value &state) {
    if (!plugInClass.create) return nullptr;
    std::unique_ptr<QCPlugInPatch> patch(new QCPlugInPatch(plugInClass, state));
    patch->plugIn_ = plugInClass.create();
    if (!patch->plugIn_) return nullptr;
    // Has to come before init, because the plug-in reaches its class and ports through this
    // pointer and may add ports there. Until then the port methods do nothing.
    patch->plugIn_->patch_ = patch.get();
    // If init refuses, the unfinished patch is destroyed and the caller gets null. Settings are
    // applied only afterwards, so a saved value replaces one that init has set.
    if (!patch->plugIn_->init()) return nullptr;
    // The stored settings, through the same setters an editor uses.
    if (const Value *settings = patch->state().find("plugInState"); settings && settings->dictionary())
        for (const auto &[key, value] : *settings->dictionary())
            patch->plugIn_->setSerializedValue(value, key);
    return patch;
}

QCPort &QCPlugInPatch::addPort(QCPortType type, const std::string &key, const Value::Dictionary &attributes,
                               bool output, bool dynamic) {
    // A known key returns the port as it is, with its value and description. Adding a declared key
    // dynamically therefore does not make that port removable.
    if (QCPort *existing = output ? outputPort(key) : inputPort(key)) return *existing;
    const auto given = attributes.find(QCPortAttributeDefaultValueKey);
    const Value initial = given != attributes.end() ? given->second : defaultValueForType(type);
    QCPort &port = output ? addOutput(key, type, initial) : addInput(key, type, initial);
    port.description.type = compositionPortType(type);
    const auto name = attributes.find(QCPortAttributeNameKey);
    if (name != attributes.end() && name->second.isString()) port.description.name = name->second.toString();
    // A limit that is not given stays unset in the description; it is not taken to be 0.
    if (const auto minimum = attributes.find(QCPortAttributeMinimumValueKey); minimum != attributes.end())
        port.description.minimum = minimum->second.toReal();
    if (const auto maximum = attributes.find(QCPortAttributeMaximumValueKey); maximum != attributes.end())
        port.description.maximum = maximum->second.toReal();
    if (const auto items = attributes.find(QCPortAttributeMenuItemsKey);
        items != attributes.end() && items->second.array()) {
        // Each item yields a title, whatever its type, so positions in the menu match those in the
        // given array.
        std::vector<std::string> titles;
        for (const Value &item : *items->second.array())
            titles.push_back(item.toString());
        port.description.menuItems = std::move(titles);
    }
    if (dynamic) dynamicPorts_.push_back(&port);
    return port;
}

// Compares addresses, not keys, so an input and an output with the same key are told apart.
bool QCPlugInPatch::isDynamicPort(const QCPort &port) const {
    return std::find(dynamicPorts_.begin(), dynamicPorts_.end(), &port) != dynamicPorts_.end();
}

void QCPlugInPatch::start() {
    // Starting twice restarts: the plug-in first gets its disable and stop calls.
    if (running_) stop();
    running_ = plugIn_->startExecution(*context_);
    // After a refusal the plug-in is not enabled, and since running_ is false, stop will not call
    // it and execute returns false.
    if (!running_) {
        logLine("Patch " + key() + " (" + className() + ") did not start");
        return;
    }
    plugIn_->enableExecution(*context_);
    enabled_ = true;
}

void QCPlugInPatch::stop() {
    // Makes a second stop harmless. The calls below mirror start: disable first, then stop.
    if (!running_) return;
    if (enabled_) plugIn_->disableExecution(*context_);
    enabled_ = false;
    plugIn_->stopExecution(*context_);
    running_ = false;
}

// The renderer's arguments by reference: a copy would allocate every execution.
const Value &QCPlugInPatch::hostArguments() const {
    // Static, so that the returned reference stays valid when there is no renderer.
    static const Value kNone;
    return renderer() ? renderer()->arguments() : kNone;
}

bool QCPlugInPatch::execute(double time) {
    if (!running_) return false;
    return plugIn_->execute(*context_, time, hostArguments());
}

std::optional<double> QCPlugInPatch::executionTimeForTime(double time) {
    if (!running_) return std::nullopt;
    const double due =
        plugIn_->executionTimeForContext(*context_, time, hostArguments());
    // Written as a negated comparison so that NaN, for which every comparison is false, also
    // counts as no time.
    if (!(due < kQCPlugInNoExecutionTime)) return std::nullopt;
    return due;
}

// ---- registration and bundles -------------------------------------------------------------

bool registerPlugInClass(QCPatchRegistry &registry, QCPlugInClass plugInClass) {
    // The factory holds this shared pointer, so the class description lives as long as the
    // registry keeps the factory.
    auto shared = std::make_shared<const QCPlugInClass>(std::move(plugInClass));
    const auto name = shared->attributes.find(QCPlugInAttributeNameKey);
    QCPatchClassInfo info;
    info.name = shared->name;
    info.displayName = name != shared->attributes.end() ? name->second.toString() : shared->name;
    info.executionMode = runtimeMode(shared->executionMode);
    info.timeMode = runtimeMode(shared->timeMode);
    info.factory = [shared](const Value &state) -> std::unique_ptr<QCPatch> {
        return QCPlugInPatch::make(*shared, state);
    };
    // The record is moved away here, so the message below takes the name from shared.
    if (registry.registerClassIfNew(std::move(info))) return true;
    logLine("Plug-in class " + shared->name + " is registered already: the first registration stays");
    return false;
}

bool loadPlugInAtPath(QCPatchRegistry &registry, const std::string &path, std::string *error) {
    // Shared by all calls in the process. The lock is held for the whole load, so two threads
    // cannot load the same bundle at once. A bundle's registration function must not call
    // loadPlugInAtPath itself, because the mutex is not recursive.
    static std::mutex mutex;
    static std::set<std::string> loaded;
    std::string reason;
    // Ends a failed load in one step: logs the reason, passes it to the caller if asked for, and
    // returns false.
    auto refuse = [&](const std::string &why) {
        reason = why;
        logLine("Skipped plug-in bundle " + path + ": " + why);
        if (error) *error = why;
        return false;
    };
    std::lock_guard<std::mutex> lock(mutex);
    char resolved[PATH_MAX];
    // Symbolic links are resolved, so two paths to one bundle count as the same. A path that does
    // not resolve is kept as given and fails at the opening below.
    const std::string key = realpath(path.c_str(), resolved) ? std::string(resolved) : path;
    if (loaded.count(key)) return true;
    std::shared_ptr<Bundle> bundle = Bundle::open(path);
    if (!bundle) return refuse("no such bundle");
    const Value *executable = bundle->objectForInfoDictionaryKey("CFBundleExecutable");
    if (!executable || !executable->isString() || executable->toString().empty())
        return refuse("the bundle names no executable");
    const std::string name = executable->toString();
    // A slash or two dots could lead out of the bundle's folder. The test is broad and also
    // refuses a name like "a..b".
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return refuse("the executable's name is not a plain name");
    // This check has to precede dlopen, which already runs the library's initialisers.
    if (!PlugInModule::isSafeToLoad(*bundle, &reason)) return refuse(reason);
    // RTLD_NOW brings out unresolved symbols here and not in the middle of a frame; RTLD_LOCAL
    // keeps one plug-in's symbols from being picked up by another.
    void *handle = dlopen(bundle->executableFilePath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading the message also clears it, so it is fetched once and kept.
        const char *message = dlerror();
        return refuse(message ? message : "the executable cannot be loaded");
    }
    auto registerBundle =
        reinterpret_cast<QCPlugInBundleRegisterFunction>(dlsym(handle, kQCPlugInBundleRegisterFunctionName));
    if (!registerBundle) {
        // Nothing has been registered yet, so this is the one failure after loading at which the
        // module can be unloaded.
        dlclose(handle);
        return refuse(std::string("no function ") + kQCPlugInBundleRegisterFunctionName);
    }
    // The module stays loaded: whatever it registered before failing runs its code.
    if (!registerBundle(&registry)) return refuse("its registration failed");
    // Only a complete success is remembered; a bundle that failed is tried again on the next call.
    loaded.insert(key);
    return true;
}

// The order matters, since the first registration of a class name stays: the system folder comes
// before the user's, and the program's own folder is last.
std::vector<std::string> plugInFolders() {
    std::vector<std::string> folders{folders::mapLibraryPath("/Library/Graphics/Quartz Composer Plug-Ins"),
                                     folders::mapLibraryPath("~/Library/Graphics/Quartz Composer Plug-Ins")};
    const std::string program = executablePath();
    const size_t slash = program.rfind('/');
    if (slash != std::string::npos) folders.push_back(program.substr(0, slash));
    return folders;
}

// Returns the paths of the bundles that are loaded, including those an earlier call had loaded. A
// bundle that fails is logged and does not stop the others.
std::vector<std::string> loadStandardPlugIns(QCPatchRegistry &registry) {
    std::vector<std::string> bundles;
    for (const std::string &folder : plugInFolders()) {
        DIR *directory = opendir(folder.c_str());
        if (!directory) continue;
        std::vector<std::string> names;
        while (const dirent *entry = readdir(directory)) {
            const std::string name = entry->d_name;
            // The ending alone is 7 characters long, so an entry called just ".plugin" is left
            // out.
            if (name.size() > 7 && name.ends_with(".plugin")) names.push_back(name);
        }
        closedir(directory);
        // readdir gives no fixed order; sorting makes it predictable which bundle wins when two
        // define the same class.
        std::sort(names.begin(), names.end());
        for (const std::string &name : names)
            if (loadPlugInAtPath(registry, folder + "/" + name)) bundles.push_back(folder + "/" + name);
    }
    return bundles;
}

} // namespace zuv
