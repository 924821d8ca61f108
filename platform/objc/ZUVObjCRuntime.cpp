/*
 * Keeps the process-wide registry of classes and protocols, and makes calls by selector. Builders
 * collect a definition privately; commit enters it under the registry's lock once its superclass
 * and protocols are found there, so those have to be registered first. Loading a framework runs
 * the module's initialisers with the lock held and the image path set, which is how their commits
 * learn where they come from. The lock is recursive because these paths call one another's locking
 * methods. An invocation finds its method once, sizes its buffers from the type encoding and hands
 * raw pointers to the invoker.
 */
#include "platform/objc/ZUVObjCRuntime.h"
#include "platform/objc/ZUVObjCFoundation.h"
#include "platform/objc/ZUVObjCTypeEncoding.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVPlugInModule.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace zuv::objc {

namespace {

// The path of the module that holds this library.
std::string ownImage() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ownImage), &info) && info.dli_fname) return info.dli_fname;
    return "";
}

// For "setTitle:" with "v@:@" the split has four parts, and 4 - 3 matches the one colon. A
// successful split has at least three parts, so the subtraction cannot wrap.
bool validTypes(std::string_view selector, std::string_view types) {
    auto split = splitMethodTypeEncoding(types);
    if (!split) return false;
    // the selector's arguments and the encoding's (after self and the selector) agree
    return split->size() - 3 == Selector::named(selector).argumentCount();
}

} // namespace

// ---- protocols and classes ------------------------------------------------------------------

bool Protocol::conformsTo(const Protocol *other) const {
    if (other == this) return true;
    // The recursion ends because a protocol is committed only after the ones it adopts are
    // registered, so adoption cannot form a cycle.
    return std::any_of(protocols_.begin(), protocols_.end(), [&](const Protocol *p) { return p->conformsTo(other); });
}

Object *Class::allocate() {
    // The factory found may belong to a superclass but is given this class, so one factory can
    // make objects of the classes that inherit it.
    for (Class *c = this; c; c = c->superclass_)
        if (c->factory_) return c->factory_(this);
    return nullptr;
}

// Selectors are interned, so comparing them is a pointer comparison. The search goes on through
// the superclass's public lookup, which takes the recursive lock again.
const Method *Class::find(const std::vector<std::unique_ptr<Method>> &own, Selector selector, bool classSide) const {
    for (const auto &m : own)
        if (m->selector == selector) return m.get();
    if (!superclass_) return nullptr;
    return classSide ? superclass_->classMethod(selector) : superclass_->instanceMethod(selector);
}

const Method *Class::instanceMethod(Selector selector) const {
    std::lock_guard guard(Runtime::shared().lock_);
    return find(instanceMethods_, selector, false);
}

const Method *Class::classMethod(Selector selector) const {
    std::lock_guard guard(Runtime::shared().lock_);
    return find(classMethods_, selector, true);
}

std::vector<const Method *> Class::instanceMethods() const {
    std::lock_guard guard(Runtime::shared().lock_);
    std::vector<const Method *> out;
    for (const auto &m : instanceMethods_)
        out.push_back(m.get());
    return out;
}

std::vector<const Method *> Class::classMethods() const {
    std::vector<const Method *> out;
    for (const auto &m : classMethods_)
        out.push_back(m.get());
    return out;
}

const Property *Class::property(std::string_view name) const {
    for (const Class *c = this; c; c = c->superclass_)
        for (const auto &p : c->properties_)
            if (p.name == name) return &p;
    return nullptr;
}

bool Class::conformsTo(const Protocol *protocol) const {
    for (const Class *c = this; c; c = c->superclass_)
        for (const Protocol *p : c->protocols_)
            if (p->conformsTo(protocol)) return true;
    return false;
}

bool Class::isSubclassOf(const Class *other) const {
    for (const Class *c = this; c; c = c->superclass_)
        if (c == other) return true;
    return false;
}

// ---- the registry ----------------------------------------------------------------------------

Runtime &Runtime::shared() {
    // Never destroyed: classes stay reachable until the process ends.
    static Runtime *runtime = [] {
        auto *r = new Runtime;
        // The new registry is passed in because a call to shared() from within this initialiser
        // would re-enter it. Class::instanceMethod and classMethod call shared() too, so they
        // cannot be used during this registration.
        registerFoundationClasses(*r);
        return r;
    }();
    return *runtime;
}

Class *Runtime::classNamed(std::string_view name) const {
    std::lock_guard guard(lock_);
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

Protocol *Runtime::protocolNamed(std::string_view name) const {
    std::lock_guard guard(lock_);
    auto it = protocolsByName_.find(name);
    return it == protocolsByName_.end() ? nullptr : it->second;
}

std::vector<Class *> Runtime::classList() const {
    std::lock_guard guard(lock_);
    std::vector<Class *> out;
    for (const auto &c : classes_)
        out.push_back(c.get());
    return out;
}

std::vector<std::string> Runtime::classNamesForImage(std::string_view image) const {
    std::lock_guard guard(lock_);
    std::vector<std::string> out;
    // The match is on the exact path. For a class from a framework that is by default the
    // executable's path, not the folder path loadFramework returns.
    for (const auto &c : classes_)
        if (c->image_ == image) out.push_back(c->name_);
    return out;
}

std::vector<const Method *> Runtime::methodList(const Class *cls, bool classMethods) const {
    if (!cls) return {};
    std::lock_guard guard(lock_);
    return classMethods ? cls->classMethods() : cls->instanceMethods();
}

std::vector<Property> Runtime::propertyList(const Class *cls) const {
    if (!cls) return {};
    std::lock_guard guard(lock_);
    return cls->properties_;
}

bool Runtime::addMethod(Class *cls, Selector selector, std::string types, MethodInvoker invoker) {
    if (!cls || selector.isNull() || !invoker || !validTypes(selector.name(), types)) return false;
    std::lock_guard guard(lock_);
    for (const auto &m : cls->instanceMethods_)
        if (m->selector == selector) return false;
    // Each Method has its own allocation, so pointers given out earlier stay valid when this
    // vector grows.
    cls->instanceMethods_.push_back(std::make_unique<Method>(Method{selector, std::move(types), std::move(invoker)}));
    return true;
}

bool Runtime::add(std::unique_ptr<Class> cls) {
    std::lock_guard guard(lock_);
    if (byName_.count(cls->name_)) return false;
    // The raw pointer is read before the move below empties cls. byName_ only borrows the class;
    // classes_ owns it.
    byName_.emplace(cls->name_, cls.get());
    classes_.push_back(std::move(cls));
    return true;
}

bool Runtime::add(std::unique_ptr<Protocol> protocol) {
    std::lock_guard guard(lock_);
    if (protocolsByName_.count(protocol->name_)) return false;
    protocolsByName_.emplace(protocol->name_, protocol.get());
    protocols_.push_back(std::move(protocol));
    return true;
}

void Runtime::addFrameworkSearchFolder(const std::string &folder) {
    std::lock_guard guard(lock_);
    searchFolders_.push_back(folder);
}

std::string Runtime::loadingImage() const {
    std::lock_guard guard(lock_);
    return loadingImage_;
}

std::string Runtime::loadFramework(const std::string &nameOrPath, std::string *error) {
    namespace fs = std::filesystem;
    auto fail = [&](std::string reason) {
        if (error) *error = std::move(reason);
        return std::string();
    };
    if (nameOrPath.empty()) return fail("no framework named");
    // Held through dlopen as well: a commit on another thread waits, so it cannot take this
    // framework's image for its own.
    std::lock_guard guard(lock_);
    std::string path;
    if (nameOrPath.find('/') != std::string::npos) {
        path = nameOrPath;
    } else {
        if (nameOrPath.find("..") != std::string::npos) return fail("bad framework name " + nameOrPath);
        // The suffix is ten characters, so at least one other must precede it: "Text" becomes
        // "Text.framework", while "Text.framework" is kept.
        const std::string folderName =
            nameOrPath.size() > 10 && nameOrPath.ends_with(".framework") ? nameOrPath : nameOrPath + ".framework";
        for (const auto &folder : searchFolders_) {
            std::error_code ec;
            if (fs::is_directory(fs::path(folder) / folderName, ec)) {
                path = (fs::path(folder) / folderName).string();
                break;
            }
        }
        if (path.empty()) return fail("framework " + nameOrPath + " not found");
    }
    std::error_code ec;
    // Resolving links and dots gives one key per framework, so a second load through another path
    // returns early without a dlopen.
    const std::string canonical = fs::weakly_canonical(path, ec).string();
    if (ec) return fail("framework " + path + " not found");
    if (frameworks_.count(canonical)) return canonical;
    auto bundle = Bundle::open(canonical);
    if (!bundle) return fail("framework " + canonical + " not found");
    const std::string executable = bundle->executableFilePath();
    if (executable.empty() || !fs::exists(executable)) return fail("framework " + canonical + " has no executable");
    std::string reason;
    // This has to come before dlopen, which runs the module's initialisers at once.
    if (!PlugInModule::isSafeToLoad(*bundle, &reason)) return fail(reason);
    // The module registers its classes from its initialisers, while dlopen runs.
    const std::string outer = loadingImage_;
    loadingImage_ = executable;
    // RTLD_NOW makes missing symbols fail here instead of in a later call into the module.
    void *handle = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Put back whether or not dlopen succeeded. The saved value matters when an initialiser loads
    // a further framework: the outer one's remaining classes still get their own image.
    loadingImage_ = outer;
    if (!handle) {
        const char *text = dlerror();
        return fail(text ? text : "framework could not be loaded");
    }
    frameworks_.emplace(canonical, handle);
    return canonical;
}

// ---- builders ---------------------------------------------------------------------------------

ClassBuilder::ClassBuilder(std::string name, std::string image) : class_(std::make_unique<Class>()) {
    class_->name_ = std::move(name);
    class_->image_ = std::move(image);
    failed_ = class_->name_.empty();
}

ClassBuilder &ClassBuilder::superclass(std::string_view name) {
    superclassName_ = name;
    return *this;
}

ClassBuilder &ClassBuilder::factory(Class::Factory factory) {
    class_->factory_ = std::move(factory);
    return *this;
}

ClassBuilder &ClassBuilder::instanceMethod(std::string_view selector, std::string types, MethodInvoker invoker) {
    if (!validTypes(selector, types) || !invoker) failed_ = true;
    class_->instanceMethods_.push_back(
        std::make_unique<Method>(Method{Selector::named(selector), std::move(types), std::move(invoker)}));
    return *this;
}

ClassBuilder &ClassBuilder::classMethod(std::string_view selector, std::string types, MethodInvoker invoker) {
    if (!validTypes(selector, types) || !invoker) failed_ = true;
    class_->classMethods_.push_back(
        std::make_unique<Method>(Method{Selector::named(selector), std::move(types), std::move(invoker)}));
    return *this;
}

ClassBuilder &ClassBuilder::property(std::string name, std::string attributes) {
    if (name.empty() || attributes.empty() || attributes[0] != 'T') failed_ = true;
    class_->properties_.push_back({std::move(name), std::move(attributes)});
    return *this;
}

ClassBuilder &ClassBuilder::protocol(std::string_view name) {
    protocolNames_.emplace_back(name);
    return *this;
}

Class *ClassBuilder::commit(Runtime &runtime) {
    // class_ is null after a commit that reached add, so a builder registers at most one class.
    if (failed_ || !class_) return nullptr;
    std::lock_guard guard(runtime.lock_);
    // An empty name makes a root class. Since a superclass must already be registered, superclass
    // chains cannot loop.
    if (!superclassName_.empty() && !(class_->superclass_ = runtime.classNamed(superclassName_))) return nullptr;
    for (const auto &name : protocolNames_) {
        Protocol *p = runtime.protocolNamed(name);
        if (!p) return nullptr;
        class_->protocols_.push_back(p);
    }
    if (class_->image_.empty()) class_->image_ = runtime.loadingImage_.empty() ? ownImage() : runtime.loadingImage_;
    Class *raw = class_.get();
    if (!runtime.add(std::move(class_))) return nullptr;
    return raw;
}

ProtocolBuilder::ProtocolBuilder(std::string name) : protocol_(std::make_unique<Protocol>()) {
    protocol_->name_ = std::move(name);
    failed_ = protocol_->name_.empty();
}

ProtocolBuilder &ProtocolBuilder::method(std::string_view selector, std::string types, bool required) {
    if (!validTypes(selector, types)) failed_ = true;
    (required ? protocol_->required_ : protocol_->optional_).push_back({Selector::named(selector), std::move(types)});
    return *this;
}

ProtocolBuilder &ProtocolBuilder::protocol(std::string_view name) {
    protocolNames_.emplace_back(name);
    return *this;
}

Protocol *ProtocolBuilder::commit(Runtime &runtime) {
    if (failed_ || !protocol_) return nullptr;
    std::lock_guard guard(runtime.lock_);
    for (const auto &name : protocolNames_) {
        Protocol *p = runtime.protocolNamed(name);
        if (!p) return nullptr;
        protocol_->protocols_.push_back(p);
    }
    Protocol *raw = protocol_.get();
    if (!runtime.add(std::move(protocol_))) return nullptr;
    return raw;
}

// ---- invocations --------------------------------------------------------------------------------

Invocation::Invocation(Object *target, Selector selector) : target_(target) {
    // Returning early leaves method_ null, so ok() and invoke() give false. The target is not
    // retained here, so the caller must keep it alive until the last invoke().
    if (!target || !target->objcClass()) return;
    receiver_ = target->objcClass();
    method_ = receiver_->instanceMethod(selector);
    prepare();
}

Invocation::Invocation(Class *target, Selector selector) : receiver_(target) {
    if (!target) return;
    method_ = target->classMethod(selector);
    prepare();
}

// Turns the encoding into buffers: "v@:@" splits into v, @, : and @, giving no result bytes and
// one zeroed 8-byte argument. If a part has no known size, method_ is cleared and nothing is laid
// out, so ok() turns false.
void Invocation::prepare() {
    if (!method_) return;
    auto split = splitMethodTypeEncoding(method_->types);
    std::vector<size_t> sizes;
    if (split) {
        for (const auto &type : *split) {
            auto size = typeEncodingSize(type);
            if (!size) {
                split.reset();
                break;
            }
            sizes.push_back(*size);
        }
    }
    if (!split) {
        method_ = nullptr;
        return;
    }
    types_.push_back((*split)[0]);
    result_.assign(sizes[0], 0);
    // Entries 1 and 2 are self and the selector, so entry 3 becomes arguments_[0], which callers
    // address as index 2.
    for (size_t i = 3; i < split->size(); ++i) {
        types_.push_back((*split)[i]);
        arguments_.emplace_back(sizes[i], 0);
    }
}

void *Invocation::argumentBuffer(unsigned index) {
    // The test for less than 2 comes first because the unsigned subtraction would wrap. With one
    // argument, index 2 gives its buffer and index 3 gives null.
    if (index < 2 || index - 2 >= arguments_.size()) return nullptr;
    return arguments_[index - 2].data();
}

bool Invocation::setArgument(unsigned index, const void *bytes) {
    void *buffer = argumentBuffer(index);
    if (!buffer || !bytes) return false;
    // Reads the full size of the argument's type, so the caller's memory must hold at least that
    // many bytes.
    std::memcpy(buffer, bytes, arguments_[index - 2].size());
    return true;
}

bool Invocation::invoke() {
    if (!method_) return false;
    std::vector<void *> pointers;
    for (auto &a : arguments_)
        pointers.push_back(a.data());
    // Called without the registry's lock. The buffers are kept between calls, so a second invoke()
    // starts with the bytes the first one left unless they are set again.
    method_->invoker(target_, receiver_, pointers.data(), result_.empty() ? nullptr : result_.data());
    return true;
}

void Invocation::getReturnValue(void *bytes) const {
    // Before invoke() this copies zeros, and for a void method it leaves the caller's memory
    // untouched.
    if (bytes && !result_.empty()) std::memcpy(bytes, result_.data(), result_.size());
}

} // namespace zuv::objc
