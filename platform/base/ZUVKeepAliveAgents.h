// Keep-alive agents: the launchd agents that keep the suite's programs
// running, read as systemd user units. The agent of a label is the unit file
// "<user root>/systemd/user/<label>.service" (with the default user root that
// is one of the folders systemd reads user units from).
//
// An agent is given as a dictionary in the launchd form: "Label", "KeepAlive",
// "Disabled" and "ProgramArguments". A unit file makes an enabled agent that
// keeps its program alive when it restarts it ("Restart=" other than "no");
// a missing file gives a new, disabled agent for the application.
#pragma once

#include "ZUVValue.h"
#include "zuv_export.h"

#include <string>

namespace zuv::keepalive {

ZUV_EXPORT std::string agentFile(const std::string &label);
ZUV_EXPORT Value::Dictionary launchctlDictionaryForLabel(const std::string &label, const std::string &application);
// True unless the dictionary's "Disabled" is true.
ZUV_EXPORT bool launchctlEnabled(const Value::Dictionary &agent);

} // namespace zuv::keepalive
