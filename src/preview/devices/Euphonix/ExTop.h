// ExTop: the application on the surfaces: one node with four processors, in
// order the soft keys, the left and right edit controllers and the transport.
#pragma once

#include "platform/devices/ZUVEuCon.h"

#include <memory>
#include <string>

class ExNode;
class ExProcessorCommand;
class ExProcessorEditController;
class ExProcessorTransport;
class PlayoutEuMCTransportDevice;

class ZUV_EXPORT ExTop {
  public:
    // The values handed to the kit as they are.
    static constexpr int32_t kKitThreadPriority = 2;
    static constexpr uint32_t kKitSetting = 25;

    ExTop();
    // Unregisters and deletes the transport, the right and left edit
    // controllers, the soft keys and the node, then stops the kit: no
    // callback runs after this.
    ~ExTop();
    ExTop(const ExTop &) = delete;
    ExTop &operator=(const ExTop &) = delete;

    // Starts the kit and publishes the node; the kit's error, or kEuErrNone.
    EuErr InitiWithDevice(PlayoutEuMCTransportDevice &device);
    void AppSetPrimaryTimeDisplay(const std::string &text);

    ExProcessorCommand *Command() const { return command_.get(); }
    ExProcessorEditController *LeftEditController() const { return left_.get(); }
    ExProcessorEditController *RightEditController() const { return right_.get(); }
    ExProcessorTransport *Transport() const { return transport_.get(); }

  private:
    bool kitStarted_ = false;
    std::unique_ptr<ExNode> node_;
    std::unique_ptr<ExProcessorCommand> command_;
    std::unique_ptr<ExProcessorEditController> left_;
    std::unique_ptr<ExProcessorEditController> right_;
    std::unique_ptr<ExProcessorTransport> transport_;
};
