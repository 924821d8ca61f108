// Paths only the checker's test program uses (defined in its generated path
// source, like those of ZUVTestPaths.h).
#pragma once

extern "C" {
extern const char QUORVANE_SYSTEM_CHECKER_PATH[];
}
