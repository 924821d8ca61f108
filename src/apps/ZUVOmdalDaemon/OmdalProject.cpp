/*
 * Parses a JSON project into workflows, keeps their port values in memory, runs the actions of
 * fired inputs and writes input values back. Checks are made while loading: names in "on", "set"
 * and the routes must resolve to ports, so later code follows them without testing again. Values
 * pass through one conversion, both when read and when set. The parsed JSON is kept beside the
 * workflows, and saving matches the two by position, so neither list may be reordered after
 * loading.
 */
#include "apps/ZUVOmdalDaemon/OmdalProject.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVNKJSON.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

using zuv::Value;

// Null covers both a missing key and a value that is no string, so callers test once for both. The
// pointer refers into the object and lives no longer than it.
const std::string *stringAt(const Value &object, const char *key) {
    const Value *value = object.find(key);
    return value ? value->string() : nullptr;
}

// Appends the ports listed under the key. The names set is shared by the calls for inputs and
// outputs, so a name is unique across both lists of a workflow. On failure the ports read so far
// stay in the vector; load then drops the whole workflow.
bool readPorts(const Value &workflow, const char *key, std::vector<OmdalPort> &ports, std::set<std::string> &names,
               std::string *error) {
    // A workflow may leave out "inputs" or "outputs": a missing list means no ports, while a value
    // of another kind is an error.
    const Value *list = workflow.find(key);
    if (!list)
        return true;
    if (!list->isArray()) {
        *error = std::string("\"") + key + "\" is no list";
        return false;
    }
    for (const Value &entry : *list->array()) {
        const std::string *name = stringAt(entry, "name");
        const Value *type = entry.find("valueType");
        if (!name || name->empty() || !type || !type->isInteger()) {
            *error = std::string("a port of \"") + key + "\" has no name or value type";
            return false;
        }
        if (!names.insert(*name).second) {
            *error = "the port \"" + *name + "\" is named twice";
            return false;
        }
        // An event port keeps its empty value. Others are converted even when the file gives no
        // value, so a port of type 4 without one still goes through the conversion of an empty
        // Value.
        OmdalPort port{*name, int(type->toInteger()), {}};
        if (port.valueType != 12)
            port.value = OmdalProject::convert(entry.find("value") ? *entry.find("value") : Value(), port.valueType);
        ports.push_back(std::move(port));
    }
    return true;
}

// Fills the workflow from its JSON object. The ports must come first, because the actions and
// routes below are checked against them.
bool readWorkflow(const Value &entry, OmdalWorkflow &workflow, std::string *error) {
    const std::string *name = stringAt(entry, "name");
    if (!name || name->empty()) {
        *error = "a workflow has no name";
        return false;
    }
    workflow.name = *name;
    std::set<std::string> names;
    if (!readPorts(entry, "inputs", workflow.inputs, names, error) ||
        !readPorts(entry, "outputs", workflow.outputs, names, error))
        return false;
    if (const Value *on = entry.find("on"); on && on->isDictionary()) {
        for (const auto &[event, actions] : *on->dictionary()) {
            if (!workflow.input(event) || !actions.isArray()) {
                *error = "\"on\" names no event input \"" + event + "\"";
                return false;
            }
            // Both the input and the output of an action are known to exist once it is stored;
            // trigger dereferences the output without a null check because of this.
            for (const Value &action : *actions.array()) {
                const std::string *output = stringAt(action, "set");
                const std::string *text = stringAt(action, "text");
                if (!output || !text || !workflow.output(*output)) {
                    *error = "an action of \"" + event + "\" sets no output";
                    return false;
                }
                workflow.on[event].push_back({*output, *text});
            }
        }
    }
    if (const Value *http = entry.find("http"); http && http->isDictionary()) {
        const std::string *portInput = stringAt(*http, "portInput");
        const Value *routes = http->find("routes");
        if (!portInput || !workflow.input(*portInput) || !routes || !routes->isDictionary()) {
            *error = "the HTTP listener has no port input or routes";
            return false;
        }
        workflow.httpPortInput = *portInput;
        for (const auto &[path, inputs] : *routes->dictionary()) {
            std::vector<std::string> names;
            // The conditional yields a copy of the array, which the loop keeps alive. A route
            // whose value is no array gets an empty list of names and so answers an empty JSON
            // array.
            for (const Value &input : inputs.array() ? *inputs.array() : Value::Array{}) {
                if (!input.isString() || !workflow.input(input.toString())) {
                    *error = "the route \"" + path + "\" names no input";
                    return false;
                }
                names.push_back(input.toString());
            }
            workflow.httpRoutes[path] = std::move(names);
        }
    }
    return true;
}

// The pointer refers into the vector, so it becomes invalid when ports are added or the workflow
// is replaced.
OmdalPort *find(std::vector<OmdalPort> &ports, const std::string &name) {
    for (OmdalPort &port : ports)
        if (port.name == name)
            return &port;
    return nullptr;
}

Value describePorts(const std::vector<OmdalPort> &ports) {
    Value::Array list;
    for (const OmdalPort &port : ports) {
        Value::Dictionary entry;
        entry.emplace("name", port.name);
        entry.emplace("valueType", Value(port.valueType));
        entry.emplace("value", port.value);
        list.emplace_back(std::move(entry));
    }
    return list;
}

// The text with every "{name}" of an input replaced by the input's value.
std::string fill(const std::string &text, OmdalWorkflow &workflow) {
    // One pass from left to right: inserted values are not scanned again, so a value that contains
    // braces stays as it is. With masterEngineStatus at 2, "master {masterEngineStatus}" gives
    // "master 2".
    std::string result;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('{', at);
        const size_t close = open == std::string::npos ? open : text.find('}', open);
        // With no closing brace ahead, nothing more can be replaced and the rest is copied
        // unchanged.
        if (close == std::string::npos) {
            result += text.substr(at);
            break;
        }
        result += text.substr(at, open - at);
        const OmdalPort *input = workflow.input(text.substr(open + 1, close - open - 1));
        // A name that matches no input keeps its braces, so "{other}" appears literally in the
        // result.
        result += input ? input->text() : text.substr(open, close - open + 1);
        at = close + 1;
    }
    return result;
}

} // namespace

std::string OmdalPort::text() const {
    if (value.isBool())
        return value.toBool() ? "T" : "F";
    if (value.isInteger())
        return std::to_string(value.toInteger());
    if (value.isReal()) {
        // "%g" keeps six significant digits and drops trailing zeros: 2.50 becomes "2.5" and
        // 1234567.0 becomes "1.23457e+06".
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%g", value.toReal());
        return buffer;
    }
    return value.toString();
}

OmdalPort *OmdalWorkflow::input(const std::string &port) { return find(inputs, port); }
OmdalPort *OmdalWorkflow::output(const std::string &port) { return find(outputs, port); }

// Looks the port up on each call, so a changed input takes effect at once. 8080 gives 8080; 0, -1
// and 70000 give 0.
int OmdalWorkflow::httpPort() {
    const OmdalPort *port = httpPortInput.empty() ? nullptr : input(httpPortInput);
    const int64_t number = port ? port->value.toInteger() : 0;
    return number > 0 && number <= 65535 ? int(number) : 0;
}

// Numeric text must be numeric to its end: "42" gives 42, but "42x" and "" give 0. Text other than
// the four accepted spellings is false for a boolean.
Value OmdalProject::convert(const Value &value, int valueType) {
    switch (valueType) {
    case 0:
        if (value.isString()) {
            const std::string &text = value.toString();
            return text == "T" || text == "true" || text == "YES" || text == "1";
        }
        return value.toBool();
    case 1:
    case 2:
        if (value.isString()) {
            char *end = nullptr;
            const long long number = std::strtoll(value.toString().c_str(), &end, 10);
            return end && *end == '\0' && !value.toString().empty() ? Value(number) : Value(0);
        }
        // Rounds to the nearest integer, halves away from zero, so 2.5 gives 3. Infinity and NaN
        // are kept from llround, whose result for them is unspecified.
        return value.isReal() && std::isfinite(value.toReal()) ? Value(std::llround(value.toReal()))
                                                               : Value(value.toInteger());
    case 4:
        if (value.isString()) {
            char *end = nullptr;
            const double number = std::strtod(value.toString().c_str(), &end);
            return end && *end == '\0' && !value.toString().empty() ? number : 0.0;
        }
        return value.toReal();
    case 12:
        return Value();
    default: {
        // A temporary port lends its text() to the conversion, so true is stored as "T", just as
        // it appears in filled texts.
        OmdalPort port{"", valueType, value};
        return value.isString() ? value : Value(port.text());
    }
    }
}

// Gives either a complete project or none: the first bad workflow ends the load. The error pointer
// must not be null. A loaded project starts out not running.
std::optional<OmdalProject> OmdalProject::load(const std::string &path, std::string *error) {
    std::optional<std::string> bytes = zuv::readFileBytes(path);
    if (!bytes) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    std::string why;
    std::optional<Value> document = zuv::json::parse(*bytes, &why);
    const Value *list = document ? document->find("workflows") : nullptr;
    if (!list || !list->isArray()) {
        *error = path + " is no workflow project" + (why.empty() ? "" : ": " + why);
        return std::nullopt;
    }
    OmdalProject project;
    project.path_ = path;
    std::set<std::string> names;
    for (const Value &entry : *list->array()) {
        OmdalWorkflow workflow;
        // readWorkflow sets the reason when it fails, so an empty reason here means that the
        // workflow itself was fine and its name was already taken.
        if (!readWorkflow(entry, workflow, &why) || !names.insert(workflow.name).second) {
            *error = path + ": " + (why.empty() ? "the workflow \"" + workflow.name + "\" is named twice" : why);
            return std::nullopt;
        }
        project.workflows_.push_back(std::move(workflow));
    }
    // Moved only now, because the list used by the loop points into the document.
    project.document_ = std::move(*document);
    return project;
}

OmdalWorkflow *OmdalProject::workflow(const std::string &name) {
    for (OmdalWorkflow &workflow : workflows_)
        if (workflow.name == name)
            return &workflow;
    return nullptr;
}

Value OmdalProject::describe() const {
    Value::Array list;
    for (const OmdalWorkflow &workflow : workflows_)
        list.push_back(Value::Dictionary{{"name", workflow.name},
                                         {"inputs", describePorts(workflow.inputs)},
                                         {"outputs", describePorts(workflow.outputs)}});
    return Value::Dictionary{{"project", path_}, {"running", running_}, {"workflows", std::move(list)}};
}

// An unknown port changes nothing. The new value lives in memory until save writes it.
bool OmdalProject::set(const std::string &workflowName, const std::string &portName, const Value &value,
                       std::string *error) {
    OmdalWorkflow *workflow = this->workflow(workflowName);
    OmdalPort *port = workflow ? workflow->input(portName) : nullptr;
    if (!port) {
        *error = "no input \"" + portName + "\" in \"" + workflowName + "\"";
        return false;
    }
    port->value = convert(value, port->valueType);
    return true;
}

// Runs the actions in file order and appends to the changed list without clearing it. An output
// set by two actions is listed twice. An input without actions succeeds and changes nothing.
bool OmdalProject::trigger(const std::string &workflowName, const std::string &portName,
                           std::vector<std::pair<std::string, std::string>> &changed, std::string *error) {
    OmdalWorkflow *workflow = this->workflow(workflowName);
    if (!workflow || !workflow->input(portName)) {
        *error = "no input \"" + portName + "\" in \"" + workflowName + "\"";
        return false;
    }
    auto actions = workflow->on.find(portName);
    if (actions == workflow->on.end())
        return true;
    for (const OmdalAction &action : actions->second) {
        workflow->output(action.output)->value = fill(action.text, *workflow);
        changed.emplace_back(workflow->name, action.output);
    }
    return true;
}

// Works on a copy of the loaded JSON, so keys this class does not know are written back too.
// Outputs keep the values they had in the file, and event inputs get none.
bool OmdalProject::save(std::string *error) const {
    Value document = document_;
    Value::Array *list = document["workflows"].array();
    // Index w means the same workflow in both lists, since load adds one for each entry, in order.
    for (size_t w = 0; list && w < list->size() && w < workflows_.size(); ++w) {
        Value::Array *inputs = (*list)[w]["inputs"].array();
        for (size_t i = 0; inputs && i < inputs->size() && i < workflows_[w].inputs.size(); ++i)
            if (workflows_[w].inputs[i].valueType != 12)
                (*inputs)[i]["value"] = workflows_[w].inputs[i].value;
    }
    return zuv::replaceFileContents(path_, zuv::json::write(document) + "\n", error);
}
