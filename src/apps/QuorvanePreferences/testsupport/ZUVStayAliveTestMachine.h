// A machine for the stay-alive tests: temporary roots, an applications root
// holding Cendro and Dravik of the Borvel folder, and a systemctl stand-in
// that notes each run as one line of arguments (the real one is never asked).
#pragma once

#include "platform/base/ZUVFolders.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

class ZUVStayAliveTestMachine {
  public:
    ZUVStayAliveTestMachine() {
        setenv("ZUV_APPLICATIONS_ROOT", folder.file("apps").c_str(), 1);
        setenv("ZUV_SYSTEMCTL", folder.file("systemctl").c_str(), 1);
        EXPECT_TRUE(zuv::test::writeFile(folder.file("systemctl"),
                                         "#!/bin/sh\necho \"$*\" >> \"" + folder.file("runs") + "\"\n"));
        chmod(folder.file("systemctl").c_str(), 0755);
        for (const char *program : {"apps/Borvel/Cendro", "apps/Borvel/Dravik"}) {
            EXPECT_TRUE(zuv::test::writeFile(folder.file(program), "#!/bin/sh\n"));
            chmod(folder.file(program).c_str(), 0755);
        }
    }
    ~ZUVStayAliveTestMachine() {
        unsetenv("ZUV_APPLICATIONS_ROOT");
        unsetenv("ZUV_SYSTEMCTL");
    }
    // The systemctl runs so far.
    std::string runs() const { return zuv::test::readFile(folder.file("runs")); }
    void forgetRuns() const { std::remove(folder.file("runs").c_str()); }
    // Every unit file with its name, for telling whether anything was written.
    std::string unitFiles() const {
        std::string all;
        const std::string unitFolder = roots.userRoot() + "/systemd/user";
        for (const std::string &name : zuv::folders::listFolder(unitFolder).value_or(std::vector<std::string>{}))
            all += name + ":\n" + zuv::test::readFile(unitFolder + "/" + name);
        return all;
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
};
