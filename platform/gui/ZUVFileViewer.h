// The desktop's file viewer: shows a file selected in its folder. The
// desktop's file manager is asked over the session bus
// (org.freedesktop.FileManager1, ShowItems with the file's URI); where none
// answers, the folder holding the file is opened with the desktop's URL
// opener. Main thread.
#pragma once

#include "platform/base/zuv_export.h"

#include <string>

namespace zuv::gui {

// False when the path is empty or neither way took it.
ZUV_EXPORT bool revealInFileViewer(const std::string &path);

// The bus the file manager is asked on: a bus address, or empty for the
// session bus (tests give a private bus).
ZUV_EXPORT void setFileViewerBusAddress(const std::string &address);

} // namespace zuv::gui
