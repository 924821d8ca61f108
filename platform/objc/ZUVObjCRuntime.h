// The class registry that stands in for the Objective-C runtime: classes and
// protocols registered by C++ code, their methods (a selector, a type
// encoding and an invoker), declared properties and adopted protocols,
// calls by selector through an Invocation, and frameworks whose modules
// register their classes as they load.
//
// What the registry holds is all that scripts can reach: nothing of the
// process is found unless a module registered it with a ClassBuilder.
// Registered classes and protocols live as long as the process.
#pragma once

#include "platform/objc/ZUVObjCObject.h"
#include "platform/base/zuv_export.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zuv::objc {

class Class;

// Calls a method. self is the receiving object (null for a class method);
// receiver is the class the call was sent to (self's class for an instance
// method). arguments[i] points to the buffer of the i-th argument after self
// and the selector, laid out as its type encoding says; result points to a
// buffer of the result type's size (null for 'v').
using MethodInvoker =
    std::function<void(Object *self, Class *receiver, void *const *arguments, void *result)>;

struct Method {
    Selector selector;
    std::string types; // e.g. "v@:@"
    MethodInvoker invoker;
};

struct Property {
    std::string name;
    std::string attributes; // e.g. "T@\"NSString\",R,Gname"
};

struct MethodDescription {
    Selector selector;
    std::string types;
};

class ZUV_EXPORT Protocol {
  public:
    const std::string &name() const { return name_; }
    const std::vector<MethodDescription> &requiredMethods() const { return required_; }
    const std::vector<MethodDescription> &optionalMethods() const { return optional_; }
    const std::vector<Protocol *> &protocols() const { return protocols_; }
    // True for this protocol and every protocol it adopts, however deep.
    bool conformsTo(const Protocol *other) const;

  private:
    friend class ProtocolBuilder;
    friend class Runtime;
    std::string name_;
    std::vector<MethodDescription> required_, optional_;
    std::vector<Protocol *> protocols_;
};

class ZUV_EXPORT Class {
  public:
    using Factory = std::function<Object *(Class *cls)>;

    const std::string &name() const { return name_; }
    Class *superclass() const { return superclass_; }
    // The module that registered the class: a framework's executable, or a library or program path.
    const std::string &image() const { return image_; }

    // A new object with one reference (the nearest factory up the chain); null when none has one.
    Object *allocate();
    // The method for a selector, the class's own first, then up the chain; null when none.
    const Method *instanceMethod(Selector selector) const;
    const Method *classMethod(Selector selector) const;
    // The class's own methods and properties, in the order they were added.
    std::vector<const Method *> instanceMethods() const;
    std::vector<const Method *> classMethods() const;
    const std::vector<Property> &properties() const { return properties_; }
    const Property *property(std::string_view name) const;
    const std::vector<Protocol *> &protocols() const { return protocols_; }
    // The class or a superclass adopts the protocol (or one that adopts it).
    bool conformsTo(const Protocol *protocol) const;
    bool isSubclassOf(const Class *other) const;

  private:
    friend class ClassBuilder;
    friend class Runtime;
    const Method *find(const std::vector<std::unique_ptr<Method>> &own, Selector selector, bool classSide) const;

    std::string name_;
    Class *superclass_ = nullptr;
    std::string image_;
    Factory factory_;
    std::vector<std::unique_ptr<Method>> instanceMethods_, classMethods_;
    std::vector<Property> properties_;
    std::vector<Protocol *> protocols_;
};

class ZUV_EXPORT Runtime {
  public:
    // The process's registry; the Foundation classes are registered in it from the start.
    static Runtime &shared();

    Class *classNamed(std::string_view name) const;
    Protocol *protocolNamed(std::string_view name) const;
    // Every registered class, in the order of registration.
    std::vector<Class *> classList() const;
    // The names of the classes an image registered.
    std::vector<std::string> classNamesForImage(std::string_view image) const;
    std::vector<const Method *> methodList(const Class *cls, bool classMethods = false) const;
    std::vector<Property> propertyList(const Class *cls) const;

    // Adds an instance method at run time; false when the class has one of its own for the selector.
    bool addMethod(Class *cls, Selector selector, std::string types, MethodInvoker invoker);

    // Loads "<Name>.framework" (a folder laid out like a bundle: Contents/Info.plist
    // naming the executable, Contents/Linux/<executable>.so); the module registers
    // its classes as it loads. A path or a name looked up in the search folders.
    // The framework's path (also when it was loaded before); "" with the reason on failure.
    std::string loadFramework(const std::string &nameOrPath, std::string *error = nullptr);
    void addFrameworkSearchFolder(const std::string &folder);
    // The image whose classes are being registered: the framework being loaded, else "".
    std::string loadingImage() const;

  private:
    friend class Class;
    friend class ClassBuilder;
    friend class ProtocolBuilder;
    Runtime() = default;
    bool add(std::unique_ptr<Class> cls);
    bool add(std::unique_ptr<Protocol> protocol);

    mutable std::recursive_mutex lock_;
    std::vector<std::unique_ptr<Class>> classes_;
    std::map<std::string, Class *, std::less<>> byName_;
    std::vector<std::unique_ptr<Protocol>> protocols_;
    std::map<std::string, Protocol *, std::less<>> protocolsByName_;
    std::vector<std::string> searchFolders_;
    std::map<std::string, void *> frameworks_; // path → module handle
    std::string loadingImage_;
};

// How C++ code registers a class:
//   ClassBuilder("ZUVTitle").superclass("NSObject").factory(...)
//       .instanceMethod("setTitle:", "v@:@", invoker).property("title", "T@\"NSString\",&")
//       .commit();
class ZUV_EXPORT ClassBuilder {
  public:
    // image "": the framework being loaded, else the module that holds this library.
    explicit ClassBuilder(std::string name, std::string image = "");
    ClassBuilder &superclass(std::string_view name);
    ClassBuilder &factory(Class::Factory factory);
    ClassBuilder &instanceMethod(std::string_view selector, std::string types, MethodInvoker invoker);
    ClassBuilder &classMethod(std::string_view selector, std::string types, MethodInvoker invoker);
    ClassBuilder &property(std::string name, std::string attributes);
    ClassBuilder &protocol(std::string_view name);
    // Registers the class; null when a class of that name exists, a superclass or
    // protocol named is unknown, or a method's type encoding is malformed.
    Class *commit() { return commit(Runtime::shared()); }
    Class *commit(Runtime &runtime);

  private:
    std::unique_ptr<Class> class_;
    std::string superclassName_;
    std::vector<std::string> protocolNames_;
    bool failed_ = false;
};

class ZUV_EXPORT ProtocolBuilder {
  public:
    explicit ProtocolBuilder(std::string name);
    ProtocolBuilder &method(std::string_view selector, std::string types, bool required = true);
    ProtocolBuilder &protocol(std::string_view name);
    Protocol *commit() { return commit(Runtime::shared()); }
    Protocol *commit(Runtime &runtime);

  private:
    std::unique_ptr<Protocol> protocol_;
    std::vector<std::string> protocolNames_;
    bool failed_ = false;
};

// A call by selector: argument buffers filled by index (0 is self and 1 the
// selector, as the runtime numbers them, so the first real argument is 2),
// a result buffer read after invoke().
class ZUV_EXPORT Invocation {
  public:
    // An instance method of target's class, or (with a class) a class method; ok() is false
    // when there is no such method or its encoding cannot be laid out.
    Invocation(Object *target, Selector selector);
    Invocation(Class *target, Selector selector);

    bool ok() const { return method_ != nullptr; }
    const Method *method() const { return method_; }
    // The result type, then the types of arguments 2 and up.
    const std::vector<std::string> &types() const { return types_; }
    unsigned argumentCount() const { return unsigned(arguments_.size()); }
    // Copies the argument's bytes in (its type's size); false for an index out of range.
    bool setArgument(unsigned index, const void *bytes);
    void *argumentBuffer(unsigned index);
    bool invoke();
    // Copies the result's bytes out (its type's size).
    void getReturnValue(void *bytes) const;
    size_t returnSize() const { return result_.size(); }

  private:
    void prepare();
    Object *target_ = nullptr;
    Class *receiver_ = nullptr;
    const Method *method_ = nullptr;
    std::vector<std::string> types_;
    std::vector<std::vector<unsigned char>> arguments_;
    std::vector<unsigned char> result_;
};

} // namespace zuv::objc
