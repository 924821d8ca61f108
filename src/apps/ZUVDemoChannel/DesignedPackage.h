// The designer's documents made in code and saved as the designer saves
// them: packages a channel's graphic repository holds and its engines play.
// Main thread only, as the designer's model.
#pragma once

#include <functional>
#include <string>

class Composition;

namespace zuv::demo {

// Makes an SD PAL document of the designer of that many seconds whose
// standard components come from the folder, lets `fill` add its components
// to the composition (false: nothing is saved) and saves it as a package at
// the path: false, with *error set when it could not be saved.
bool saveDesignedPackage(const std::string &package, const std::string &standardComponents, double seconds,
                         const std::function<bool(Composition &)> &fill, std::string *error);

// The suite's lower third of 20 seconds: "Breaking News" in yellow on a red
// bar that fades in over its first second, a caption, a picture turned on
// end and the movie at the path, made of the standard components as the
// editor makes them. `designed`, when given, sees the composition once it is
// complete, before it is saved.
bool saveLowerThird(const std::string &package, const std::string &standardComponents,
                    const std::string &movie, std::string *error,
                    const std::function<void(Composition &)> &designed = {});

} // namespace zuv::demo
