// What the tests of the system checker and of the programs that run it share:
// a checker whose question, elevation and program resources the test
// decides, and a pkexec stand-in first on PATH that records its calls.
#pragma once

#include "shell/SystemChecker.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>

class TestSystemChecker : public SystemChecker {
  public:
    int questions = 0;
    std::string question;
    bool answer = true;
    bool elevate = false;
    std::map<std::string, std::string> resources; // "name.type" to path

  protected:
    bool confirmUpdate(const std::string &text) override {
        ++questions;
        question = text;
        return answer;
    }
    bool needsElevation() const override { return elevate; }
    std::string applicationResource(const std::string &name, const std::string &type) const override {
        auto found = resources.find(name + "." + type);
        return found == resources.end() ? std::string() : found->second;
    }
};

// pkexec first on PATH while it lives: each call appends its arguments, one a
// line, and a line "--" to the log, and answers the exit code.
class StandInPkexec {
  public:
    explicit StandInPkexec(int exitCode) {
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log() +
                                   "'\nprintf -- '--\\n' >> '" + log() + "'\nexit " +
                                   std::to_string(exitCode) + "\n";
        zuv::test::writeFile(folder_.file("pkexec"), script);
        ::chmod(folder_.file("pkexec").c_str(), 0755);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (folder_.path() + ":" + oldPath_).c_str(), 1);
    }
    ~StandInPkexec() { setenv("PATH", oldPath_.c_str(), 1); }
    std::string log() const { return folder_.file("calls.log"); }

  private:
    zuv::test::TempFolder folder_;
    std::string oldPath_;
};
