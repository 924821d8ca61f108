// The engine's log lines in tests: the process becomes a plug-in host once
// (so that ZUVCSLog reaches the system log), and a capture receives every
// line logged while it lives.
#pragma once

#include "core/testsupport/ZUVHostLogCapture.h"

namespace enginetest {

inline void becomeLogHost() { zuv::test::becomeLogHost("engine test"); }

using LogCapture = zuv::test::HostLogCapture;

} // namespace enginetest
