// The machine's profile in the shape of the platform's system profiler
// ("-xml"): an XML property list, an array of one dictionary per data type
// with its "_dataType" and its "_items". Read without root rights:
//
//   "SPHardwareDataType"  model and vendor from DMI, processors from
//                         /proc/cpuinfo, memory from /proc/meminfo;
//   "SPDisplaysDataType"  one item per PCI display device, its "sppci_model"
//                         named through pci.ids (/usr/share/misc/pci.ids);
//   "SPSoftwareDataType"  the system's name from os-release, kernel and host name.
//
// Every file is read below ZUV_HOST_ROOT (default "/"; ZUVHostFiles.h), so tests lay out a machine.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <string>

namespace zuv::systemprofile {

// The profile as a value (an array of data-type dictionaries).
ZUV_EXPORT Value systemProfile();
// The profile as the XML property list the system profiler writes.
ZUV_EXPORT std::string systemProfileXML();
// The name pci.ids gives a device ("vendor device"), or the numbers in hex.
ZUV_EXPORT std::string pciDeviceName(const std::string &pciIds, unsigned vendor, unsigned device);

} // namespace zuv::systemprofile
