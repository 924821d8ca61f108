// The paths of the Borvel window tests (defined in the generated paths source).
#pragma once

extern "C" const char BORVEL_SHEET_SHOT_PATH[];
extern "C" const char BORVEL_PLAYER_SHOT_PATH[];
