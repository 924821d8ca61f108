#include "platform/composition/ZUVQCRendererProvider.h"

#include "platform/composition/ZUVQCComposition.h"

namespace zuv {

std::shared_ptr<CompositionRenderer> QCRendererProvider::rendererForFile(const std::string &path, GLContext &context) {
    QCComposition::Ptr composition = QCComposition::compositionWithFile(path);
    return composition ? std::make_shared<QCRenderer>(std::move(composition), context.shared_from_this()) : nullptr;
}

std::shared_ptr<CompositionRenderer> QCRendererProvider::rendererForData(const Value::Data &data, GLContext &context) {
    QCComposition::Ptr composition = QCComposition::compositionWithData(data);
    return composition ? std::make_shared<QCRenderer>(std::move(composition), context.shared_from_this()) : nullptr;
}

void QCRendererProvider::registerOnce() {
    static const bool registered = [] {
        CompositionRendererRegistry::registerProvider(std::make_shared<QCRendererProvider>());
        return true;
    }();
    (void)registered;
}

} // namespace zuv
