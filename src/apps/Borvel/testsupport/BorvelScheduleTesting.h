// What Borvel's offscreen view tests share to build a local schedule: today's
// times and the channel's track list as the channel sends it.
#pragma once

#include "model/tests/ModelTestSupport.h"

#include <string>

namespace borveltest {

// Today at the time of day.
inline modeltest::TC::Ptr today(const char *time) {
    return modeltest::TC::timecodeCombiningDate(*modeltest::TC::calendarDate(), *modeltest::at(time));
}

// One visible track of a "retRequestTracks" answer.
inline std::string track(const char *id) {
    return std::string("<track><identifier>") + id + "</identifier><name>" + id +
           "</name><visible>1</visible></track>";
}

} // namespace borveltest
