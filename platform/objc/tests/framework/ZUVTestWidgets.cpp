// A framework module for the registry's tests: it registers "ZUVTestWidget"
// (a subclass of NSObject with a title) while it loads.
#include "platform/objc/ZUVObjCFoundation.h"

#include <cstring>

using namespace zuv::objc;

namespace {

class Widget : public Object {
  public:
    explicit Widget(Class *cls) : Object(cls) {}
    ~Widget() override {
        if (title) title->release();
    }
    String *title = nullptr;
};

const bool registered = [] {
    ClassBuilder("ZUVTestWidget")
        .superclass("NSObject")
        .factory([](Class *cls) -> Object * { return new Widget(cls); })
        .instanceMethod("setTitle:", "v@:@",
                        [](Object *self, Class *, void *const *arguments, void *) {
                            Object *value;
                            std::memcpy(&value, arguments[0], sizeof value);
                            auto *widget = static_cast<Widget *>(self);
                            auto *title = dynamic_cast<String *>(value);
                            if (title) title->retain();
                            if (widget->title) widget->title->release();
                            widget->title = title;
                        })
        .instanceMethod("title", "@@:",
                        [](Object *self, Class *, void *const *, void *result) {
                            Object *title = static_cast<Widget *>(self)->title;
                            std::memcpy(result, &title, sizeof title);
                        })
        .property("title", "T@\"NSString\",&,Ntitle")
        .commit();
    return true;
}();

} // namespace
