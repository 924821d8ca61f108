// Paths only the views' gallery test program uses (defined in its generated
// path source, like those of ZUVTestPaths.h).
#pragma once

extern "C" {
extern const char ZUV_VIEWS_GALLERY[];
}
