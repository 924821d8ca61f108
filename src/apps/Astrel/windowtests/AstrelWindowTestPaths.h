// Paths only Astrel's window tests use (defined in their generated path source).
#pragma once

extern "C" {
extern const char ASTREL_PATH[];
}
