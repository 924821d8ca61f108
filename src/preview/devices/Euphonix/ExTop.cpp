/*
 * Starts the surface kit, builds one node with its processors and publishes it, then undoes all of
 * that on destruction. Set-up stops at the first kit error and leaves what it has built in the
 * members, so the destructor also cleans up after a partial start. The transport processor keeps a
 * reference to the device, which must therefore outlive this object.
 */
#include "preview/devices/Euphonix/ExTop.h"

#include "preview/devices/Euphonix/ExNode.h"
#include "preview/devices/Euphonix/ExProcessorCommand.h"
#include "preview/devices/Euphonix/ExProcessorEditController.h"
#include "preview/devices/Euphonix/ExProcessorTransport.h"

ExTop::ExTop() = default;

EuErr ExTop::InitiWithDevice(PlayoutEuMCTransportDevice &device) {
    if (const EuErr err = EuConManager::Initialize(kKitThreadPriority, kKitSetting); err != kEuErrNone) return err;
    kitStarted_ = true;
    node_ = std::make_unique<ExNode>();
    // The processors are built and registered while the node is frozen; it is thawed just before
    // it is published.
    node_->Freeze();
    node_->SetPersistenceID("Astrel");
    node_->SetName("Astrel");
    command_ = std::make_unique<ExProcessorCommand>(device);
    left_ = std::make_unique<ExProcessorEditController>(device, 0);
    right_ = std::make_unique<ExProcessorEditController>(device, 1);
    transport_ = std::make_unique<ExProcessorTransport>(device);
    for (EuProcessor *processor : {static_cast<EuProcessor *>(command_.get()), static_cast<EuProcessor *>(left_.get()),
                                   static_cast<EuProcessor *>(right_.get()), static_cast<EuProcessor *>(transport_.get())})
        if (const EuErr err = node_->RegisterProcessor(processor); err != kEuErrNone) return err;
    node_->Thaw();
    return EuCon::GetInstance()->RegisterNode(node_.get(), "");
}

ExTop::~ExTop() {
    // Unregistered first: a surface event on its way finds the processor gone.
    auto release = [this](auto &processor) {
        if (!processor) return;
        node_->UnregisterProcessor(processor.get());
        processor.reset();
    };
    release(transport_);
    release(right_);
    release(left_);
    release(command_);
    if (node_) {
        EuCon::GetInstance()->UnregisterNode(node_.get());
        node_.reset();
    }
    // The flag is set only once Initialize has succeeded, so a kit that never started is not
    // destroyed.
    if (kitStarted_) EuConManager::Destroy();
}

void ExTop::AppSetPrimaryTimeDisplay(const std::string &text) {
    if (transport_) transport_->AppSetPrimaryTimeDisplay(text);
}
