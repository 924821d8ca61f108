// A workflow project in the daemon's own file form ("omp"): a JSON object
// with a list of workflows, each with its input and output ports (name,
// value type, value), what its event inputs do and, optionally, an HTTP
// listener:
//
//   {"workflows": [{"name": "FailOver",
//     "inputs":  [{"name": "onMasterEngineChanged", "valueType": 12},
//                 {"name": "masterEngineStatus", "valueType": 2, "value": 0}],
//     "outputs": [{"name": "Failover Status", "valueType": 5, "value": ""}],
//     "on": {"onMasterEngineChanged": [{"set": "Failover Status",
//                                       "text": "master {masterEngineStatus}"}]},
//     "http": {"portInput": "httpPort", "routes": {"/channels": ["channelName"]}}}]}
//
// Value types: 0 boolean, 1 and 2 integer, 4 real, 5 text, 12 an event that
// carries no value. Firing an event input runs its actions: each sets an
// output to its text with every "{input}" replaced by that input's value. An
// HTTP route answers GET with a JSON array of the named inputs' values.
#pragma once

#include "platform/base/ZUVValue.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct OmdalPort {
    std::string name;
    int valueType = 5;
    zuv::Value value;
    // The value as text: "T"/"F" for booleans, numbers in decimal.
    std::string text() const;
};

struct OmdalAction {
    std::string output;
    std::string text;
};

struct OmdalWorkflow {
    std::string name;
    std::vector<OmdalPort> inputs, outputs;
    std::map<std::string, std::vector<OmdalAction>> on;
    std::string httpPortInput;                                // empty: no HTTP listener
    std::map<std::string, std::vector<std::string>> httpRoutes; // path to input names

    OmdalPort *input(const std::string &port);
    OmdalPort *output(const std::string &port);
    // The HTTP listener's port from its input: 0 for none or an invalid one.
    int httpPort();
};

class OmdalProject {
  public:
    // The project in the file, or none with *error.
    static std::optional<OmdalProject> load(const std::string &path, std::string *error);

    const std::string &path() const { return path_; }
    bool running() const { return running_; }
    void setRunning(bool running) { running_ = running; }
    std::vector<OmdalWorkflow> &workflows() { return workflows_; }
    OmdalWorkflow *workflow(const std::string &name);

    // {"project", "running", "workflows": [{"name", "inputs", "outputs"}]}, ports with name, valueType, value.
    zuv::Value describe() const;
    // Sets an input (converted to its value type); false with *error for an unknown one.
    bool set(const std::string &workflow, const std::string &port, const zuv::Value &value, std::string *error);
    // Fires an event input: the outputs its actions set, as (workflow, port). False for an unknown input.
    bool trigger(const std::string &workflow, const std::string &port,
                 std::vector<std::pair<std::string, std::string>> &changed, std::string *error);
    // Writes the inputs' current values into the project file.
    bool save(std::string *error) const;

    // The value converted to the value type: booleans from booleans, numbers
    // and "T"/"true"/"YES"; numbers from numbers and numeric text; text from anything.
    static zuv::Value convert(const zuv::Value &value, int valueType);

  private:
    std::string path_;
    zuv::Value document_;
    std::vector<OmdalWorkflow> workflows_;
    bool running_ = false;
};
