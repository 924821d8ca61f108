// The router maker's Videohub API, as far as the suite uses it: a discovery
// object that connects to a router by address and a device object that sets
// routes. Both are reference counted.
//
// The API is a bundle the maker installs:
//   "/Library/Application Support/Blackmagic Design/Videohub/VideohubAPI.bundle"
// (mapped by ZUVFolders). It is opened once per process, under a lock, and its
// exported function "GetVideohubDiscoveryInstance" answers a discovery object
// with a count of 1. Without the bundle there is no discovery object.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>

namespace zuv::devices {

// Port types of a route.
enum : uint32_t {
    kVideohubPortVideoInput = 0x76696e70,      // 'vinp'
    kVideohubPortVideoOutput = 0x766f7570,     // 'voup'
    kVideohubPortMonitoringOutput = 0x766d6f70, // 'vmop'
    kVideohubPortSerial = 0x73657270,          // 'serp'
};

// Results: 0 success, negative failures.
enum : int32_t {
    kVideohubOK = 0,
    kVideohubFail = int32_t(0x80004005),
    kVideohubInvalidArgument = int32_t(0x80070057),
    kVideohubTimedOut = int32_t(0x800705B4),
};

class VideohubObject {
  public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

  protected:
    virtual ~VideohubObject() = default;
};

class VideohubDevice : public VideohubObject {
  public:
    // Routes input port `input` to port `output` of the given type.
    virtual int32_t SetRoute(uint32_t portType, uint32_t output, uint32_t input) = 0;
};

class VideohubDiscovery : public VideohubObject {
  public:
    // Connects to the router at address, waiting up to timeoutMs; on success
    // *device holds a new reference.
    virtual int32_t ConnectTo(const char *address, uint32_t timeoutMs, VideohubDevice **device) = 0;
};

// The bundle's entry point.
using VideohubDiscoveryInstanceFunction = VideohubDiscovery *(*)();

// A function the installed API's module exports, looked up by name (the
// module is loaded on first use); null without the API.
ZUV_EXPORT void *VideohubAPIFunction(const char *name);

// A new discovery object from the installed API; null when the API is not
// installed (or cannot be loaded).
ZUV_EXPORT VideohubDiscovery *GetVideohubDiscoveryInstance();

} // namespace zuv::devices
