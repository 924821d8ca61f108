/*
 * Builds a tree of objects from a property list, connects their outlets and actions, and lets a
 * controller load its window that way on first use. Factories come from a registry of class names
 * and read their settings through a coder that answers a default for missing or mistyped values. A
 * load runs in fixed stages: make everything, check every connection, connect, take ownership,
 * then wake the objects. A failure before the connecting deletes what was made and reports the
 * first reason.
 */
#include "platform/gui/ZUVInterfaceFile.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "platform/base/ZUVPropertyList.h"

#include <QMetaMethod>

namespace zuv::gui {

// ---- Coder ---------------------------------------------------------------------

bool Coder::decodeBool(std::string_view key) const {
    const Value *v = object_.find(key);
    if (!v) return false;
    if (v->isBool()) return v->toBool();
    // Anything that is neither a Boolean nor an integer reads as false.
    return v->isInteger() && v->toInteger() != 0;
}

int64_t Coder::decodeInteger(std::string_view key) const {
    const Value *v = object_.find(key);
    if (!v) return 0;
    if (v->isBool()) return v->toBool() ? 1 : 0;
    return v->isNumber() ? v->toInteger() : 0;
}

double Coder::decodeDouble(std::string_view key) const {
    const Value *v = object_.find(key);
    return v && v->isNumber() ? v->toReal() : 0.0;
}

std::string Coder::decodeString(std::string_view key) const {
    const Value *v = object_.find(key);
    return v && v->isString() ? v->toString() : std::string();
}

std::string Coder::decodeLocalizedString(std::string_view key) const {
    std::string text = decodeString(key);
    // Only text starting with "!" is looked up, and the mark is passed along with it.
    return !text.empty() && text[0] == '!' ? localizedString(text) : text;
}

QRectF Coder::decodeRect(std::string_view key) const {
    const Value *v = object_.find(key);
    const Value::Array *a = v ? v->array() : nullptr;
    // Needs exactly four numbers, read as x, y, width and height. Anything else gives an empty
    // rect, which a caller cannot tell from a missing key.
    if (!a || a->size() != 4) return {};
    for (const auto &n : *a)
        if (!n.isNumber()) return {};
    return QRectF((*a)[0].toReal(), (*a)[1].toReal(), (*a)[2].toReal(), (*a)[3].toReal());
}

std::optional<Color> Coder::decodeColor(std::string_view key) const {
    return colorWithHexRepresentation(decodeString(key));
}

void decodeViewKeys(QWidget &view, const Coder &coder) {
    const QRectF frame = coder.decodeRect("frame");
    // A frame without width or height leaves the geometry the view already has.
    if (!frame.isEmpty()) view.setGeometry(frame.toRect());
    if (coder.containsValue("enabled")) view.setEnabled(coder.decodeBool("enabled"));
}

// ---- ClassRegistry ---------------------------------------------------------------

ClassRegistry &ClassRegistry::shared() {
    // Never deleted, so classes can be registered and found during static initialisation and
    // destruction alike.
    static auto *registry = new ClassRegistry;
    return *registry;
}

void ClassRegistry::registerClass(const std::string &name, Factory make, std::map<std::string, OutletSetter> outlets) {
    std::lock_guard lock(mutex_);
    // Registering a name again replaces its factory and all its outlets.
    classes_[name] = ClassInfo{std::move(make), std::move(outlets)};
}

const ClassRegistry::ClassInfo *ClassRegistry::find(const std::string &name) const {
    std::lock_guard lock(mutex_);
    auto it = classes_.find(name);
    return it == classes_.end() ? nullptr : &it->second;
}

ActionSender::~ActionSender() = default;

// ---- InterfaceFile ---------------------------------------------------------------

namespace {
// Reserved: connections use this id for the owner, so make refuses it for an object of the file.
const char *const kOwnerId = "owner";

// The description points into the parsed property list and the info into the registry, so a record
// is of use only during the load.
struct Made {
    QObject *object;
    const Value *description;
    const ClassRegistry::ClassInfo *info;
};

// Holds the state of one load. makeAll must succeed before connectAll, since ids are resolved
// against the objects already made; that also lets a connection name an object that comes later in
// the file. After that the caller either takes over topLevel or calls discard.
class Loader {
  public:
    Loader(const ClassRegistry &registry, InterfaceOwner &owner) : registry_(registry), owner_(owner) {}

    std::string error;
    std::vector<QObject *> topLevel;
    std::vector<Made> made;
    std::map<std::string, QObject *> ids;

    bool makeAll(const Value &root) {
        const Value *objects = root.find("objects");
        if (!objects || !objects->isArray()) return fail("the file has no \"objects\" array");
        for (const auto &description : *objects->array()) {
            // On failure make has already freed the object it was working on; the finished ones
            // before it wait in topLevel for discard.
            QObject *object = make(description, nullptr, 1);
            if (!object) return false;
            topLevel.push_back(object);
        }
        return true;
    }

    // Checks every connection first, so that a bad one leaves the owner untouched.
    bool connectAll(const Value &root) {
        std::vector<std::function<void()>> connections;
        if (const Value *ownerPart = root.find("owner")) {
            if (!ownerPart->isDictionary()) return fail("\"owner\" is not a dictionary");
            if (const Value *outlets = ownerPart->find("outlets")) {
                if (!outlets->isDictionary()) return fail("the owner's \"outlets\" is not a dictionary");
                for (const auto &[name, id] : *outlets->dictionary()) {
                    auto declared = owner_.outlets.find(name);
                    if (declared == owner_.outlets.end()) return fail("the owner has no outlet \"" + name + "\"");
                    QObject *destination = resolve(id);
                    if (!destination) return false;
                    connections.push_back([setter = declared->second, destination] { setter(destination); });
                }
            }
        }
        for (const Made &m : made) {
            if (!collectOutlets(m, connections) || !collectActions(m, connections)) return false;
        }
        // Runs the owner's outlets first, then each object's outlets and actions in the order the
        // objects were made.
        for (auto &connect : connections) connect();
        return true;
    }

    void awakeAll() {
        // Runs a parent before its subviews, as made lists them in that order. Objects whose
        // meta-object knows no such method are passed over, and the direct connection makes the
        // call before the loop goes on.
        for (const Made &m : made)
            if (m.object->metaObject()->indexOfMethod("awakeFromNib()") >= 0)
                QMetaObject::invokeMethod(m.object, "awakeFromNib", Qt::DirectConnection);
    }

    void discard() {
        for (QObject *object : topLevel) delete object; // subviews go with their window
        topLevel.clear();
        made.clear();
    }

  private:
    const ClassRegistry &registry_;
    InterfaceOwner &owner_;

    bool fail(std::string why) {
        // The first reason is the one kept. The false result lets callers fail in a single return
        // statement, with a comma and nullptr where a pointer is due.
        if (error.empty()) error = std::move(why);
        return false;
    }

    // Makes one object and, recursively, its subviews. Top-level objects have depth 1 and no
    // parent. Whoever has no parent is deleted here on failure; a subview already attached is left
    // to its parent, so nothing is deleted twice.
    QObject *make(const Value &description, QWidget *parent, int depth) {
        if (depth > InterfaceFile::MaxDepth) return fail("objects are nested too deeply"), nullptr;
        if (made.size() >= InterfaceFile::MaxObjects) return fail("the file has too many objects"), nullptr;
        if (!description.isDictionary()) return fail("an object is not a dictionary"), nullptr;
        const Coder coder(description);
        const std::string className = coder.decodeString("class");
        const ClassRegistry::ClassInfo *info = registry_.find(className);
        if (!info) return fail("unknown class \"" + className + "\""), nullptr;
        QObject *object = info->make(coder);
        if (!object) return fail("class \"" + className + "\" made no object"), nullptr;
        auto *widget = qobject_cast<QWidget *>(object);
        if (parent) {
            if (!widget) {
                // Not attached to the parent yet, so nobody else would free it.
                delete object;
                return fail("a subview of class \"" + className + "\" is not a view"), nullptr;
            }
            widget->setParent(parent);
        }
        // Recorded before the subviews are made, so parents come first and the object counts
        // towards MaxObjects.
        made.push_back({object, &description, info});
        if (const Value *id = description.find("id")) {
            const std::string name = id->isString() ? id->toString() : std::string();
            // An object without an id is allowed, but no connection can refer to it. An id that is
            // not a string ends up as an empty name and is refused here.
            if (name.empty() || name == kOwnerId || ids.count(name)) {
                if (!parent) delete object;
                return fail("object id \"" + name + "\" is empty, reserved or used twice"), nullptr;
            }
            ids[name] = object;
            // The id names the object, so that tests and tools find it as the file names it.
            if (object->objectName().isEmpty()) object->setObjectName(QString::fromStdString(name));
        }
        // Set once the parent is known, so the position is relative to it, and after the factory,
        // so the file's frame wins over any geometry set there.
        if (widget && coder.containsValue("frame")) widget->setGeometry(coder.decodeRect("frame").toRect());
        if (const Value *subviews = description.find("subviews")) {
            if (!subviews->isArray() || !widget) {
                if (!parent) delete object;
                return fail("\"subviews\" of class \"" + className + "\" is not an array of a view"), nullptr;
            }
            for (const auto &sub : *subviews->array())
                if (!make(sub, widget, depth + 1)) {
                    // The failure climbs to the object at depth 1, whose deletion takes the whole
                    // tree with it. made may still list the freed objects, but discard only clears
                    // that list.
                    if (!parent) delete object;
                    return nullptr;
                }
        }
        return object;
    }

    QObject *resolve(const Value &id) {
        // An id that is not a string becomes the empty name, which make never registers, so it
        // fails as unknown.
        const std::string name = id.isString() ? id.toString() : std::string();
        if (name == kOwnerId) {
            if (!owner_.object) return fail("the file refers to an owner it was not given"), nullptr;
            return owner_.object;
        }
        auto it = ids.find(name);
        if (it == ids.end()) return fail("no object has the id \"" + name + "\""), nullptr;
        return it->second;
    }

    bool collectOutlets(const Made &m, std::vector<std::function<void()>> &connections) {
        const Value *outlets = m.description->find("outlets");
        if (!outlets) return true;
        if (!outlets->isDictionary()) return fail("\"outlets\" is not a dictionary");
        for (const auto &[name, id] : *outlets->dictionary()) {
            auto declared = m.info->outlets.find(name);
            if (declared == m.info->outlets.end()) return fail("no class declares the outlet \"" + name + "\"");
            QObject *destination = resolve(id);
            if (!destination) return false;
            // The setter is copied and only called once every connection has passed its checks.
            connections.push_back([setter = declared->second, self = m.object, destination] { setter(self, destination); });
        }
        return true;
    }

    bool collectActions(const Made &m, std::vector<std::function<void()>> &connections) {
        const Value *actions = m.description->find("actions");
        if (!actions) return true;
        // A cross-cast: ActionSender is a separate interface that the object's class may also
        // implement.
        auto *sender = dynamic_cast<ActionSender *>(m.object);
        if (!actions->isArray() || !sender) return fail("\"actions\" on an object that sends none");
        for (const auto &a : *actions->array()) {
            const Coder coder(a);
            const std::string action = coder.decodeString("action");
            const Value *targetId = a.find("target");
            if (!a.isDictionary() || action.empty() || !targetId) return fail("an action without name or target");
            QObject *target = resolve(*targetId);
            if (!target) return false;
            // For the owner an action must be declared in its actions and also exist as an
            // invokable method; for other targets the method is enough.
            if (target == owner_.object && !owner_.actions.count(action))
                return fail("the owner does not take the action \"" + action + "\"");
            if (!TargetAction::answers(target, QByteArray::fromStdString(action)))
                return fail("the target has no action \"" + action + "\"");
            // Captures by value, because the loop's locals are gone by the time this runs.
            connections.push_back([sender, target, action] {
                sender->setTargetAction(TargetAction{target, QByteArray::fromStdString(action)});
            });
        }
        return true;
    }
};
} // namespace

InterfaceFile::~InterfaceFile() {
    // Only top-level objects are deleted; subviews go with their parents.
    for (auto &object : topLevel_) delete object.data();
}

bool InterfaceFile::load(std::string_view bytes, InterfaceOwner &owner, std::string *error,
                         const ClassRegistry &registry) {
    auto refuse = [&](const std::string &why) {
        if (error) *error = "interface file refused: " + why;
        return false;
    };
    // Checked before parsing, so an oversized file costs no parsing work.
    if (bytes.size() > MaxFileBytes) return refuse("the file is too large");
    std::string parseError;
    auto root = parsePropertyList(bytes, &parseError);
    if (!root) return refuse("not a property list (" + parseError + ")");
    if (!root->isDictionary()) return refuse("the top level is not a dictionary");
    Loader loader(registry, owner);
    if (!loader.makeAll(*root) || !loader.connectAll(*root)) {
        // No setter has run at this point, so the owner holds no pointer to the objects deleted
        // here, and topLevel_ and ids_ are unchanged.
        loader.discard();
        return refuse(loader.error);
    }
    for (QObject *object : loader.topLevel) topLevel_.emplace_back(object);
    // Loading another file into the same object adds to what is there; an id used by both then
    // means the newer object. Filled before awakeAll, so lookups by id already work while objects
    // wake.
    for (const auto &[id, object] : loader.ids) ids_[id] = object;
    loader.awakeAll();
    return true;
}

bool InterfaceFile::loadFile(const std::string &path, InterfaceOwner &owner, std::string *error,
                             const ClassRegistry &registry) {
    auto bytes = readFileBytes(path);
    if (!bytes) {
        if (error) *error = "interface file refused: cannot read " + path;
        return false;
    }
    return load(*bytes, owner, error, registry);
}

bool InterfaceFile::loadNamed(const std::string &name, InterfaceOwner &owner, std::string *error,
                              const Bundle *bundle) {
    // Keeps the main bundle alive until its path has been read.
    std::shared_ptr<Bundle> main;
    if (!bundle) {
        main = Bundle::main();
        bundle = main.get();
    }
    // With no bundle at all the path stays empty and the load is refused below.
    const std::string path = bundle ? bundle->pathForResource(name, "interface") : std::string();
    if (path.empty()) {
        if (error) *error = "interface file refused: no interface file \"" + name + "\"";
        return false;
    }
    return loadFile(path, owner, error);
}

QObject *InterfaceFile::objectWithId(const std::string &id) const {
    auto it = ids_.find(id);
    return it == ids_.end() ? nullptr : it->second.data();
}

// ---- WindowController --------------------------------------------------------------

WindowController::WindowController(std::string interfaceName, const Bundle *bundle)
    : interfaceName_(std::move(interfaceName)), bundle_(bundle) {}

WindowController::~WindowController() = default;

void WindowController::declare(InterfaceOwner &owner) {
    // An object that is not a widget leaves window_ null.
    owner.outlets["window"] = [this](QObject *object) { window_ = qobject_cast<QWidget *>(object); };
}

QWidget *WindowController::window() {
    if (!loaded_) {
        // Set before the load, so a failed load is not tried again and a call made while objects
        // wake does not start a second one. By then the outlets are connected, so such a call
        // already gets the window.
        loaded_ = true;
        InterfaceOwner owner;
        owner.object = this;
        declare(owner);
        // windowDidLoad runs only after a successful load, when every object has been connected
        // and woken.
        if (file_.loadNamed(interfaceName_, owner, &error_, bundle_)) windowDidLoad();
    }
    return window_;
}

void WindowController::showWindow() {
    // Does nothing when the load failed or the file left the window outlet unconnected.
    if (QWidget *w = window()) {
        w->show();
        w->raise();
    }
}

} // namespace zuv::gui
