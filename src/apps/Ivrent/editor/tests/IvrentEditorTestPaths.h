// The paths only the canvas's tests use (defined in the program's generated
// path source, like those of ZUVTestPaths.h).
#pragma once

extern "C" const char IVRENT_CANVAS_GALLERY[];
