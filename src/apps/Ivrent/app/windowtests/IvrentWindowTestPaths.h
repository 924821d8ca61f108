// The path only Ivrent's window tests use (defined in their generated path source).
#pragma once

extern "C" const char IVRENT_PATH[];
