// The paths of the Borvel views window test (defined in the generated paths source).
#pragma once

extern "C" const char BORVEL_VIEWS_SHOT_PATH[];
