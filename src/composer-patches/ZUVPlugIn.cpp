/*
 * Gives patch classes their shared behaviour and the free functions they call for paths, images
 * and port attributes. A patch's init asks the greeter for its message; the greeter's process-wide
 * state is an atomic flag and two hooks behind a mutex, so the first caller wins even when several
 * threads arrive together. The path functions work on the text of a path and split it at "/". The
 * image function copies pixels into a buffer it allocates and passes on together with the callback
 * that frees it. The attribute functions return plain dictionaries that a class can go on editing
 * before it registers its ports.
 */
#include "composer-patches/ZUVPlugIn.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFolders.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using zuv::Value;

// ---- base ---------------------------------------------------------------------------------

bool ZUVPlugIn::init() {
    ZUVGreeter::showThanks();
    return true;
}

std::vector<std::string> ZUVPlugIn::plugInKeysWith(const std::vector<std::string> &own) {
    std::vector<std::string> keys = plugInKeys();
    keys.insert(keys.end(), own.begin(), own.end());
    return keys;
}

// Saving writes the version of the running code, while valueForKey answers the version that was
// last loaded or set; the two must stay apart for a loaded patch to tell which version saved it.
Value ZUVPlugIn::serializedValueForKey(const std::string &key) const {
    if (key == kZUVSavedVersionKey) return Value(int64_t(plugInVersion()));
    return QCPlugIn::serializedValueForKey(key);
}

void ZUVPlugIn::setSerializedValue(const Value &value, const std::string &key) {
    if (key == kZUVSavedVersionKey) setSavedVersion(uint32_t(value.toInteger()));
    QCPlugIn::setSerializedValue(value, key);
}

Value ZUVPlugIn::valueForKey(const std::string &key) const {
    if (key == kZUVSavedVersionKey) return Value(int64_t(savedVersion_));
    return QCPlugIn::valueForKey(key);
}

void ZUVPlugIn::setValueForKey(const Value &value, const std::string &key) {
    if (key == kZUVSavedVersionKey)
        setSavedVersion(uint32_t(value.toInteger()));
    else
        QCPlugIn::setValueForKey(value, key);
}

// ---- greeting -----------------------------------------------------------------------------

namespace {

std::atomic<int32_t> gThanked{0};
std::mutex gHooksMutex;
ZUVGreeter::AlertHook gAlert;
ZUVGreeter::OpenURLHook gOpenURL;

std::string processName() {
    const std::string path = zuv::executablePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

// lstat looks at the marker itself and does not follow it, so even a symbolic link with no target
// turns the greeting off.
bool ZUVGreeter::showFlagFor(const std::string &process, const std::string &homeFolder) {
    struct stat info;
    return process == "Quartz Composer" && lstat((homeFolder + "/" + kSuppressMarker).c_str(), &info) != 0;
}

bool ZUVGreeter::showFlag() {
    // A marker file added or removed after the first call has no effect until the process is
    // started again.
    static const bool flag = showFlagFor(processName(), zuv::folders::homeFolder());
    return flag;
}

bool ZUVGreeter::thanked() {
    return gThanked.load() != 0;
}

void ZUVGreeter::setHooks(AlertHook alert, OpenURLHook openURL) {
    std::lock_guard<std::mutex> lock(gHooksMutex);
    gAlert = std::move(alert);
    gOpenURL = std::move(openURL);
}

void ZUVGreeter::showThanks() {
    // The flag is tested first, so thanked() stays false in a process that does not greet. The
    // exchange lets one caller through, and it is spent even when no alert hook is set, so hooks
    // must be in place before the first init.
    if (!showFlag() || gThanked.exchange(1) != 0) return;
    AlertHook alert;
    OpenURLHook openURL;
    {
        // The hooks are copied and then run without the lock: an alert may wait a long time for
        // the user, and a hook that called setHooks would otherwise deadlock.
        std::lock_guard<std::mutex> lock(gHooksMutex);
        alert = gAlert;
        openURL = gOpenURL;
    }
    if (!alert) return;
    if (alert(kMessage, {"OK", "Quorvane Website"}) == kSecondButtonReturn && openURL) openURL(kWebsite);
}

// ---- paths --------------------------------------------------------------------------------

namespace {

std::string lastComponent(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A leading "/" yields an empty first part, so "/a/b" gives "", "a", "b". An empty path gives one
// empty part.
std::vector<std::string> components(const std::string &path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Cuts the path before the "/" that precedes its last component.
std::string withoutLastComponent(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

bool lastPathComponentIsFilename(const std::string &path) {
    return lastComponent(path).find('.') != std::string::npos;
}

// File names are set aside first so that only folders are compared. For "/a/b/c.txt" against
// "/a/d/e.qtz" the folders share "" and "a"; the base's remaining "d" becomes "../" and the path's
// "b" is appended, giving "../b/c.txt".
std::string relativePathToPath(const std::string &path, const std::string &base) {
    std::string p = path, b = base, file;
    if (lastPathComponentIsFilename(p)) {
        file = lastComponent(p);
        p = withoutLastComponent(p);
    }
    if (lastPathComponentIsFilename(b)) b = withoutLastComponent(b);
    const std::vector<std::string> ps = components(p), bs = components(b);
    size_t common = 0;
    while (common < ps.size() && common < bs.size() && ps[common] == bs[common])
        ++common;
    std::string result;
    for (size_t i = common; i < bs.size(); ++i)
        result += "../";
    for (size_t i = common; i < ps.size(); ++i)
        result += ps[i] + "/";
    return result + file;
}

std::optional<std::string> zuvResolvePath(const std::string &path,
                                          const std::optional<std::string> &compositionURL,
                                          ZUVAbsolutePathRule rule, bool expandTilde) {
    const std::string given = expandTilde ? zuv::folders::expandTildeInPath(path) : path;
    // Under the Slash rule a "~" that was not expanded counts as relative and is appended to the
    // composition's folder.
    const bool absolute =
        !given.empty() && (given[0] == '/' || (rule == ZUVAbsolutePathRule::Platform && given[0] == '~'));
    if (absolute) return given;
    if (!compositionURL || compositionURL->empty()) return std::nullopt;
    // "img/a.png" with the composition "/w/x.qtz" becomes "/w/img/a.png"; ".." parts are left in
    // the text.
    return withoutLastComponent(*compositionURL) + "/" + given;
}

// ---- output buffers -----------------------------------------------------------------------

size_t zuvBufferRowBytes(int32_t width) {
    // The result is a multiple of 16 and holds at least width x 4 bytes: 3 pixels give 0 + 16 =
    // 16, 5 pixels give 16 + 16 = 32.
    return ((size_t(width) * 4) & ~size_t(15)) + 16;
}

extern "C" void _BufferReleaseCallback(const void *address, void *) {
    std::free(const_cast<void *>(address));
}

zuv::QCImage::Ptr zuvOutputImageFromRGBA(zuv::QCPlugInContext &context, const uint8_t *rgba, int32_t width,
                                         int32_t height) {
    if (!rgba || width <= 0 || height <= 0) return nullptr;
    const size_t rowBytes = zuvBufferRowBytes(width);
    const long page = sysconf(_SC_PAGESIZE);
    void *buffer = nullptr;
    // The callback releases this memory with free, so it must come from an allocator that free
    // accepts, as posix_memalign is.
    if (posix_memalign(&buffer, size_t(page > 0 ? page : 4096), rowBytes * size_t(height)) != 0)
        return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *from = rgba + size_t(y) * size_t(width) * 4;
        uint8_t *to = static_cast<uint8_t *>(buffer) + size_t(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x, from += 4, to += 4) {
            // Red and blue change places while green and alpha stay; the source rows are tightly
            // packed, the destination rows are rowBytes apart.
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
    }
    return context.outputImageProviderFromBuffer(zuv::QCPlugInContext::PixelFormat::BGRA8, width, height,
                                                 buffer, rowBytes, _BufferReleaseCallback, nullptr,
                                                 context.colorSpace(), false);
}

// ---- attributes ---------------------------------------------------------------------------

Value::Dictionary zuvPlugInAttributes(const std::string &name, const std::string &description) {
    return {{zuv::QCPlugInAttributeNameKey, Value(name)},
            {zuv::QCPlugInAttributeDescriptionKey, Value(description)}};
}

Value::Dictionary zuvPortAttributes(const std::string &name) {
    return {{zuv::QCPortAttributeNameKey, Value(name)}};
}

Value::Dictionary zuvPortAttributes(const std::string &name, const Value &defaultValue) {
    return {{zuv::QCPortAttributeNameKey, Value(name)}, {zuv::QCPortAttributeDefaultValueKey, defaultValue}};
}

// The dictionary is taken by value, so the caller's copy is untouched. The maximum is an index:
// three items need 2.
Value::Dictionary zuvMenuPortAttributes(Value::Dictionary attributes, std::initializer_list<const char *> items,
                                        int64_t maximum) {
    Value::Array menu;
    for (const char *item : items)
        menu.push_back(Value(item));
    attributes[zuv::QCPortAttributeMenuItemsKey] = Value(menu);
    attributes[zuv::QCPortAttributeMaximumValueKey] = Value(maximum);
    return attributes;
}
