// A process at the far end of a message port, for the tests of the ports and
// of the plug-ins over them. It serves the port named by its argument, or
// "<its process id>_zuv.plugin.link" without one, on its main run loop until
// it is ended.
//
// Answers by message id: 3 replies "bye" and then ends the process; 5 replies
// "frame:" followed by the request data; 7 replies without data; 9 replies
// "late" after 300 ms; any other id replies with the request data.
// Exits with 2 when the name cannot be served.
#include "platform/base/RunLoop.h"
#include "platform/base/ZUVMessagePort.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace zuv;

namespace {

ZUVValueRef dataValue(const std::string &text, const Value::Data *tail = nullptr) {
    Value::Data bytes(text.begin(), text.end());
    if (tail) bytes.insert(bytes.end(), tail->begin(), tail->end());
    return createValueRef(Value(std::move(bytes)));
}

ZUVValueRef answer(ZUVMessagePortRef, int32_t messageID, ZUVValueRef data, void *) {
    const Value::Data *request = valueOf(data)->data();
    switch (messageID) {
    case 3:
        RunLoop::main()->performAsync([] { std::_Exit(0); });
        return dataValue("bye");
    case 5: return dataValue("frame:", request);
    case 7: return nullptr;
    case 9:
        usleep(300 * 1000);
        return dataValue("late");
    default: return dataValue("", request);
    }
}

} // namespace

int main(int argc, char **argv) {
    const std::string name = argc > 1 ? argv[1] : std::to_string(getpid()) + "_zuv.plugin.link";
    ZUVMessagePortRef port = ZUVMessagePortCreateLocal(name.c_str(), answer, nullptr);
    if (!port) {
        std::fprintf(stderr, "companion: cannot serve %s\n", name.c_str());
        return 2;
    }
    RunLoop::main()->addFdSource(createMessagePortRunLoopSource(port), RunLoop::CommonModes);
    RunLoop::main()->run(RunLoop::DefaultMode, RunLoop::Forever);
    ZUVMessagePortRelease(port);
    return 0;
}
