// Paths only the analyzer's test programs use (defined in their generated
// path sources, like those of ZUVTestPaths.h).
#pragma once

extern "C" {
extern const char ZUV_LOG_ANALYZER_RESOURCE_FOLDER[];
extern const char ZUV_LOG_ANALYZER_PATH[];
}
