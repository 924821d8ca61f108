// Borvel's application controller as the tests drive it: the system checker
// is the test's, and the plug-in steps, the sleep inhibitor and (when asked)
// the end of the program are left out.
#pragma once

#include "apps/Borvel/BorvelAppController.h"
#include "shell/testsupport/SystemCheckerTesting.h"

class StandInAppController : public AppController {
  public:
    StandInAppController(zuv::UserDefaults &defaults, bool endsProgram = true,
                         std::vector<std::string> arguments = {})
        : AppController(defaults, std::move(arguments)), endsProgram_(endsProgram) {}

  protected:
    std::unique_ptr<SystemChecker> makeSystemChecker() override { return std::make_unique<TestSystemChecker>(); }
    void loadPlugIns() override {}
    void initPlugInHost() override {}
    void beginActivity() override {}
    void terminate() override {
        ++terminations;
        if (endsProgram_) AppController::terminate();
    }

  public:
    int terminations = 0;

  private:
    bool endsProgram_;
};
