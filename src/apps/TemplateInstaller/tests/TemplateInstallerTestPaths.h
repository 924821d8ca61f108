// Paths only the installer's test program uses (defined in its generated path
// source, like those of ZUVTestPaths.h).
#pragma once

extern "C" {
extern const char TEMPLATE_INSTALLER_PATH[];
extern const char TEMPLATE_INSTALLER_BUNDLE[];
extern const char TEMPLATES_SOURCE_FOLDER[];
}
