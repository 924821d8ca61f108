// The programs and libraries whose loaded libraries the test reads (defined in
// its generated path source, like those of ZUVTestPaths.h).
#pragma once

extern "C" {
extern const char LOADED_ASTREL_PATH[];
extern const char LOADED_BORVEL_PATH[];
extern const char LOADED_CENDRO_PATH[];
extern const char LOADED_GUIKIT_PATH[];
extern const char LOADED_GUIKIT2_PATH[];
}
