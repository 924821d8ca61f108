// The path only Ivrent's journey uses (defined in its generated path source).
#pragma once

extern "C" const char IVRENT_BUNDLE[];
