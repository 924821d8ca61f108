// Plug-in modules: the code of a plug-in bundle and its factory registration.
//
// A plug-in bundle's Info dictionary registers its factories as on macOS:
//   CFPlugInFactories: { "<factory UUID>": "<factory function name>", ... }
//   CFPlugInTypes:     { "<type UUID>": [ "<factory UUID>", ... ], ... }
// The factory functions are exported C functions of the bundle's executable
// (Bundle::executableFilePath), found by name with dlsym once the module is
// loaded, and called as  void *factory(void *allocator, const uint8_t typeUUID[16]).
// They answer a new interface object for the type, or null.
#pragma once

#include "platform/base/ZUVBundle.h"
#include "platform/base/zuv_export.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

// A UUID as its 16 bytes in text order ("04CB2F90-..." gives 0x04, 0xCB, ...).
using UUIDBytes = std::array<uint8_t, 16>;

// Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (either case); nullopt otherwise.
ZUV_EXPORT std::optional<UUIDBytes> parseUUID(std::string_view text);
// Upper-case text form.
ZUV_EXPORT std::string formatUUID(const UUIDBytes &uuid);

// The count of live plug-in instances per factory: a factory registers each
// interface object it creates and the object unregisters itself when its last
// reference goes. Safe to call from any thread.
class ZUV_EXPORT PlugInFactoryInstances {
  public:
    static void add(const UUIDBytes &factory);
    // Removing an instance that was never added changes nothing.
    static void remove(const UUIDBytes &factory);
    static int count(const UUIDBytes &factory);
};

class ZUV_EXPORT PlugInModule {
  public:
    using FactoryFunction = void *(*)(void *allocator, const uint8_t *typeUUID);

    // The plug-in of a bundle; nullptr (with a message) when the bundle registers no factories.
    static std::shared_ptr<PlugInModule> create(std::shared_ptr<Bundle> bundle, std::string *error = nullptr);
    ~PlugInModule();
    PlugInModule(const PlugInModule &) = delete;
    PlugInModule &operator=(const PlugInModule &) = delete;

    // Code is loaded only from a bundle that nobody but its owner and root can
    // change: the bundle folder, Contents, Contents/Linux and the executable
    // must not be writable by group or others. False (with the reason) otherwise.
    static bool isSafeToLoad(Bundle &bundle, std::string *reason = nullptr);

    const std::shared_ptr<Bundle> &bundle() const { return bundle_; }

    // The factories registered for a type, in the order the Info dictionary lists them.
    std::vector<UUIDBytes> factoriesForType(const UUIDBytes &type) const;

    // Loads the executable when not yet loaded, looks the factory's function up
    // by name and calls it with the type. Null (with a message) on any failure.
    void *createInstance(const UUIDBytes &factory, const UUIDBytes &type, std::string *error = nullptr);

    bool isLoaded() const { return handle_ != nullptr; }

  private:
    explicit PlugInModule(std::shared_ptr<Bundle> bundle) : bundle_(std::move(bundle)) {}
    bool load(std::string *error);

    std::shared_ptr<Bundle> bundle_;
    std::vector<std::pair<UUIDBytes, std::string>> factories_; // factory → function name
    std::vector<std::pair<UUIDBytes, std::vector<UUIDBytes>>> types_;
    void *handle_ = nullptr;
};

} // namespace zuv
