// The suite's composition patches share this base: the saved-version
// setting, the one-time greeting inside the outside patch editor, the path
// conventions and the output-buffer convention of the drawing patches.
#pragma once

#include "platform/composition/ZUVQCPlugIn.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// The settings key every patch of the bundle stores (as 0).
inline constexpr const char *kZUVSavedVersionKey = "savedVersion";

class ZUVPlugIn : public zuv::QCPlugIn {
  public:
    // Greets (see ZUVGreeter) and succeeds.
    bool init() override;

    // "savedVersion" answers plugInVersion; other keys go to the default.
    zuv::Value serializedValueForKey(const std::string &key) const override;
    // "savedVersion" sets the field; every key then goes to the default.
    void setSerializedValue(const zuv::Value &value, const std::string &key) override;
    zuv::Value valueForKey(const std::string &key) const override;
    void setValueForKey(const zuv::Value &value, const std::string &key) override;

    static uint32_t plugInVersion() { return 0; }
    static uint32_t minumumPlugInVersion() { return 0; }
    // The base list of settings keys: "savedVersion".
    static std::vector<std::string> plugInKeys() { return {kZUVSavedVersionKey}; }
    // The base list followed by a class's own keys.
    static std::vector<std::string> plugInKeysWith(const std::vector<std::string> &own);

    uint32_t savedVersion() const { return savedVersion_; }
    void setSavedVersion(uint32_t version) { savedVersion_ = version; }

  private:
    uint32_t savedVersion_ = 0;
};

// The greeting shown once per process when the first patch of the bundle is
// made inside the patch editor ("Quartz Composer"). The alert goes through a
// hook the host sets; no program of this suite is that editor, so nothing shows.
class ZUVGreeter {
  public:
    static constexpr const char *kMessage = "Thanks for using Quorvane products!";
    static constexpr const char *kSuppressMarker = ".zuv_suppress_thanks";
    static constexpr const char *kWebsite = "https://www.quorvane.com/";
    static constexpr int kSecondButtonReturn = 1001;
    // Runs the alert: message and button titles in; the button's return code out.
    using AlertHook = std::function<int(const std::string &message, const std::vector<std::string> &buttons)>;
    using OpenURLHook = std::function<void(const std::string &url)>;

    // The show flag for a process of that name and that home folder.
    static bool showFlagFor(const std::string &processName, const std::string &homeFolder);
    // The process's show flag, computed once.
    static bool showFlag();
    static bool thanked();
    static void showThanks();
    static void setHooks(AlertHook alert, OpenURLHook openURL);
};

// The path's last component holds a ".".
bool lastPathComponentIsFilename(const std::string &path);
// The path written relative to the folder of the base path.
std::string relativePathToPath(const std::string &path, const std::string &base);

// What counts as an absolute path input.
enum class ZUVAbsolutePathRule {
    Slash,    // begins with "/"
    Platform, // begins with "/" or "~"
};
// A path input resolved against the folder of the composition's file; none
// for a relative path while the composition has no file. With expandTilde a
// leading "~" is expanded first.
std::optional<std::string> zuvResolvePath(const std::string &path,
                                          const std::optional<std::string> &compositionURL,
                                          ZUVAbsolutePathRule rule, bool expandTilde);

// The output-buffer convention: a row of the destination buffer for W pixels
// is W x 4 with its low four bits cleared, plus 16.
size_t zuvBufferRowBytes(int32_t width);
// Frees a buffer made for an output image.
extern "C" void _BufferReleaseCallback(const void *address, void *context);
// An output image from a W x H premultiplied RGBA bitmap (W x 4 bytes per
// row): copied into a page-aligned BGRA buffer of zuvBufferRowBytes rows and
// handed out through the context's buffer provider. None when the sizes are
// not positive or the buffer cannot be had.
zuv::QCImage::Ptr zuvOutputImageFromRGBA(zuv::QCPlugInContext &context, const uint8_t *rgba, int32_t width,
                                         int32_t height);

// Attribute dictionaries.
zuv::Value::Dictionary zuvPlugInAttributes(const std::string &name, const std::string &description);
zuv::Value::Dictionary zuvPortAttributes(const std::string &name);
zuv::Value::Dictionary zuvPortAttributes(const std::string &name, const zuv::Value &defaultValue);
// An index port's attributes with its menu items and the largest index.
zuv::Value::Dictionary zuvMenuPortAttributes(zuv::Value::Dictionary attributes,
                                             std::initializer_list<const char *> items, int64_t maximum);
