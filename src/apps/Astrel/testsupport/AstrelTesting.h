// Astrel's controller as the tests drive it.
#pragma once

#include "AppController.h"
#include "SystemCheckerTesting.h"

#include <functional>
#include <memory>
#include <string>

// Astrel's controller with the start-up's outside effects recorded: the
// checker is the test's, the restart tool a stand-in, and the plug-in steps
// and the end of the program are only counted.
class TestAppController : public AppController {
  public:
    using AppController::AppController;
    std::function<std::unique_ptr<SystemChecker>()> checker = [] {
        return std::make_unique<TestSystemChecker>();
    };
    std::string restartTool;
    int plugInLoads = 0, hostInits = 0, terminations = 0;

  protected:
    std::unique_ptr<SystemChecker> makeSystemChecker() override { return checker(); }
    std::string restartToolPath() const override { return restartTool; }
    void loadPlugIns() override { ++plugInLoads; }
    void initPlugInHost() override { ++hostInits; }
    void beginActivity() override {}
    void terminate() override {
        ++terminations;
        AppController::terminate();
    }
};
