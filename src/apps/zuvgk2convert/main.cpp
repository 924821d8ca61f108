// zuvgk2convert: moves one Interface Builder document onto the second widget
// kit's classes. Usage: zuvgk2convert [-revert] [-upgrade] [-ignore identifier]... file
#include "apps/zuvgk2convert/zuvgk2convert.h"

#include "platform/base/ZUVSystemLog.h"

#include <unistd.h>

int main(int argc, char **argv) {
    zuv::systemlog::addOutput(STDERR_FILENO, true);
    return zuvgk2::runCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
