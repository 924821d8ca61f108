// Paths only the channel window's test program uses (defined in its generated
// path source, like those of ZUVTestPaths.h).
#pragma once

extern "C" {
extern const char DRAVIK_PATH[];
extern const char ZUV_SERVER_LIBRARY[];
}
