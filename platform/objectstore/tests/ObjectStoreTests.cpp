/*
 * Exercises the object store through its public interface, mostly on one small model of shows,
 * items and tags. The tests cover inverse links, cascading deletion with undo, change reports,
 * observation, and saving and loading. Store files are either written by a context or assembled as
 * XML text, which allows files that a context would not write itself. Tests that count undo steps
 * turn off grouping by event and open their groups explicitly, so that one undo call matches one
 * known group.
 */
#include "platform/base/ZUVFileIO.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using zuv::Value;

namespace {

// A small model: a show owns its items (cascade), an item has tags (nullify).
std::shared_ptr<ZUVManagedObjectModel> makeModel(int version = 2) {
    auto model = std::make_shared<ZUVManagedObjectModel>(version);
    // The title has a default and the length has none, so a new show has a title at once while its
    // length is null.
    model->addEntity("Show")
        .addAttribute({"title", ZUVAttributeType::String, Value("untitled")})
        .addAttribute({"length", ZUVAttributeType::Real, {}})
        .addRelationship({"items", "Item", "show", true, ZUVDeleteRule::Cascade});
    // The relationship fields are name, destination entity, inverse, to-many flag and delete rule.
    // "show" is to-one against the to-many "items", so an item belongs to one show at most, and
    // deleting the item leaves the show alone.
    model->addEntity("Item")
        .addAttribute({"count", ZUVAttributeType::Integer, {}})
        .addAttribute({"payload", ZUVAttributeType::Any, {}})
        .addRelationship({"show", "Show", "items", false, ZUVDeleteRule::Nullify})
        .addRelationship({"tags", "Tag", "items", true, ZUVDeleteRule::Nullify});
    // Tags and items are to-many on both sides, so linking them displaces nothing.
    model->addEntity("Tag").addRelationship({"items", "Item", "tags", true, ZUVDeleteRule::Nullify});
    // A sub-entity without properties of its own; it uses the attributes and relationships of
    // Item.
    model->addEntity("SpecialItem", "Item");
    return model;
}

TEST(ObjectStore, ModelIsConsistentAndNamesItsInverses) {
    auto model = makeModel();
    std::string error;
    EXPECT_TRUE(model->isConsistent(&error)) << error;
    ZUVManagedObjectModel broken(1);
    // A.b names "a" as its inverse, but B is added without any relationship, so the model must be
    // reported as inconsistent.
    broken.addEntity("A").addRelationship({"b", "B", "a", false, ZUVDeleteRule::Nullify});
    broken.addEntity("B");
    EXPECT_FALSE(broken.isConsistent(&error));
}

TEST(ObjectStore, RelationshipsKeepTheirInverses) {
    ZUVManagedObjectContext context(makeModel());
    auto show1 = context.insertNewObjectForEntityForName("Show");
    auto show2 = context.insertNewObjectForEntityForName("Show");
    // A SpecialItem serves where an Item is expected, which also tests that relationships are
    // inherited.
    auto item = context.insertNewObjectForEntityForName("SpecialItem");
    EXPECT_EQ(show1->valueForKey("title"), Value("untitled"));
    // Only the show's side is set; the next check reads the link from the item's side.
    show1->addObject(item.get(), "items");
    EXPECT_EQ(item->objectForKey("show"), show1.get());
    // Setting the to-one side moves the item out of the first show's set.
    item->setObject(show2.get(), "show");
    EXPECT_TRUE(show1->objectsForKey("items").empty());
    ASSERT_EQ(show2->objectsForKey("items").size(), 1u);
    // Null on the to-one side must also empty the list of the second show.
    item->setObject(nullptr, "show");
    EXPECT_TRUE(show2->objectsForKey("items").empty());
    EXPECT_EQ(context.fetchObjectsForEntityForName("Item").size(), 1u); // sub-entities too
}

TEST(ObjectStore, DeleteCascadesAndOneUndoBringsEverythingBack) {
    ZUVManagedObjectContext context(makeModel());
    auto undo = context.undoManager();
    // Without this, steps could be grouped by event; the test needs the insertions and the
    // deletion in two separate groups.
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    auto show = context.insertNewObjectForEntityForName("Show");
    auto item = context.insertNewObjectForEntityForName("Item");
    auto tag = context.insertNewObjectForEntityForName("Tag");
    show->addObject(item.get(), "items");
    item->addObject(tag.get(), "tags");
    undo->endUndoGrouping();

    undo->beginUndoGrouping();
    // The item goes with its show because "items" cascades. The tag stays, as "tags" does not, but
    // loses its link to the item. One of three objects remains.
    context.deleteObject(show.get());
    undo->endUndoGrouping();
    EXPECT_TRUE(show->isDeleted());
    EXPECT_TRUE(item->isDeleted());
    EXPECT_FALSE(tag->isDeleted());
    EXPECT_TRUE(tag->objectsForKey("items").empty());
    EXPECT_EQ(context.registeredObjectCount(), 1u);

    // One call reverses the whole second group: both objects are registered again, then their
    // links are restored on both sides.
    undo->undo();
    EXPECT_EQ(context.registeredObjectCount(), 3u);
    EXPECT_FALSE(item->isDeleted());
    EXPECT_EQ(item->objectForKey("show"), show.get());
    ASSERT_EQ(tag->objectsForKey("items").size(), 1u);
    EXPECT_EQ(tag->objectsForKey("items").front(), item.get());
    // Redo deletes again, which shows that the actions run by undo recorded their own reverse.
    undo->redo();
    EXPECT_TRUE(item->isDeleted());
    // The first call takes back the repeated deletion, the second the group with the three
    // insertions, leaving no objects.
    undo->undo();
    undo->undo(); // the insertions
    EXPECT_EQ(context.registeredObjectCount(), 0u);
}

TEST(ObjectStore, ProcessPendingChangesReportsWhatChanged) {
    ZUVManagedObjectContext context(makeModel());
    Value::Dictionary seen;
    std::vector<std::string> entities;
    // Its address identifies the observer when it is added and removed.
    int marker = 0;
    auto &center = zuv::NotificationCenter::defaultCenter();
    // The default centre is shared by the whole process, so the observer asks for notifications
    // sent by this context alone.
    center.addObserver(&marker, kZUVManagedObjectContextObjectsDidChangeNotification, &context,
                       [&](const zuv::Notification &n) {
                           seen = n.userInfo;
                           // The lookup happens inside the notification on purpose: a deleted
                           // object can be found by id through the context while the report runs.
                           for (const Value &id : *n.userInfo.at(kZUVDeletedObjectsKey).array())
                               entities.push_back(context.objectWithID(id.toInteger())->entity().name());
                       });
    auto show = context.insertNewObjectForEntityForName("Show");
    auto item = context.insertNewObjectForEntityForName("Item");
    context.processPendingChanges();
    // Both new objects appear as inserted, and none as updated.
    EXPECT_EQ(seen[kZUVInsertedObjectsKey].size(), 2u);
    EXPECT_EQ(seen[kZUVUpdatedObjectsKey].size(), 0u);
    // After the first report the show counts as known, so a new title makes it updated. The item
    // was reported as inserted, so its deletion is now reported as well.
    show->setValue(Value("News"), "title");
    context.deleteObject(item.get());
    context.processPendingChanges();
    EXPECT_EQ(seen[kZUVUpdatedObjectsKey], Value(Value::Array{Value(show->objectID())}));
    // The first report had no deleted objects, so the one name comes from the second.
    EXPECT_EQ(entities, std::vector<std::string>{"Item"});
    // The callback refers to local variables and the centre outlives the test, so it has to be
    // removed here.
    center.removeObserver(&marker);
}

TEST(ObjectStore, ChangesAreObservedAndUndoable) {
    // Collects the old and new value of each change. It is declared before the context and the
    // show, and so outlives the object it watches.
    struct Watcher : zuv::KeyValueObject {
        std::vector<std::pair<Value, Value>> changes;
        void observeValueForKeyPath(const std::string &, zuv::KeyValueObject &, const zuv::KeyValueChange &c,
                                    void *) override {
            changes.emplace_back(c.oldValue, c.newValue);
        }
    } watcher;
    ZUVManagedObjectContext context(makeModel());
    auto show = context.insertNewObjectForEntityForName("Show");
    show->addObserver(watcher, "title", zuv::KeyValueObservingOptionNew | zuv::KeyValueObservingOptionOld, nullptr);
    // Forgets the insertion, so that the undo below concerns the title alone.
    context.undoManager()->removeAllActions();
    context.undoManager()->setGroupsByEvent(false);
    context.undoManager()->beginUndoGrouping();
    show->setValue(Value("A"), "title");
    context.undoManager()->endUndoGrouping();
    context.undoManager()->disableUndoRegistration();
    // Observers are still told of this change; only the undo action is missing.
    show->setValue(Value("B"), "title"); // not recorded
    context.undoManager()->enableUndoRegistration();
    context.undoManager()->undo();
    // Undo sets the value captured when "A" was stored, not the one that preceded "B", so the
    // title goes from "B" straight back to "untitled".
    EXPECT_EQ(show->valueForKey("title"), Value("untitled"));
    // The three changes are untitled to A, A to B, and B to untitled; the undo itself is observed
    // too.
    ASSERT_EQ(watcher.changes.size(), 3u);
    EXPECT_EQ(watcher.changes[0], std::make_pair(Value("untitled"), Value("A")));
    EXPECT_EQ(watcher.changes[2], std::make_pair(Value("B"), Value("untitled")));
}

TEST(ObjectStore, StoreRoundTripKeepsObjectsAndLinks) {
    zuv::test::TempFolder folder;
    const std::string path = folder.file("data.xml");
    {
        // The writing context ends with this block, so the objects checked below can come from the
        // file alone.
        ZUVManagedObjectContext context(makeModel());
        auto show = context.insertNewObjectForEntityForName("Show");
        show->setValue(Value(12.5), "length");
        for (int i = 0; i < 3; ++i) {
            // The last of the three is of the sub-entity, to check that the exact entity is stored
            // and not just Item.
            auto item = context.insertNewObjectForEntityForName(i == 2 ? "SpecialItem" : "Item");
            item->setValue(Value(i), "count");
            // An attribute of type Any can hold a dictionary, so nested values have to survive the
            // file as well.
            item->setValue(Value(Value::Dictionary{{"red", Value(0.5)}}), "payload");
            show->addObject(item.get(), "items");
        }
        std::string error;
        ASSERT_TRUE(context.writeToFile(path, &error)) << error;
    }
    ZUVManagedObjectContext context(makeModel());
    std::string error;
    ASSERT_TRUE(context.readFromFile(path, &error)) << error;
    auto shows = context.fetchObjectsForEntityForName("Show");
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0]->valueForKey("length"), Value(12.5));
    const auto &items = shows[0]->objectsForKey("items");
    ASSERT_EQ(items.size(), 3u);
    int64_t sum = 0;
    for (auto *item : items) {
        // Both directions of each link must be present after loading.
        EXPECT_EQ(item->objectForKey("show"), shows[0].get());
        EXPECT_EQ(item->valueForKey("payload"), Value(Value::Dictionary{{"red", Value(0.5)}}));
        sum += item->valueForKey("count").toInteger();
    }
    // The counts were 0, 1 and 2. Adding them up checks the values without depending on the order
    // of the items.
    EXPECT_EQ(sum, 3);
    EXPECT_EQ(context.fetchObjectsForEntityForName("SpecialItem").size(), 1u);
    // Loading must leave nothing to undo, or one undo could take the opened document apart.
    EXPECT_FALSE(context.undoManager()->canUndo());
}

// Wraps records in a complete store file. The text is inserted without escaping, so callers pass
// finished XML; an empty string gives a store without objects.
std::string storeText(const std::string &objects, int version = 2) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
           "<key>format</key><string>ZUVObjectStore</string><key>version</key><integer>" +
           std::to_string(version) + "</integer><key>objects</key><array>" + objects + "</array></dict></plist>";
}

// Builds one record; attributes and links are the XML inside their dictionaries and may be empty.
std::string record(const std::string &entity, int id, const std::string &attributes, const std::string &links) {
    return "<dict><key>entity</key><string>" + entity + "</string><key>id</key><integer>" + std::to_string(id) +
           "</integer><key>attributes</key><dict>" + attributes + "</dict><key>relationships</key><dict>" + links +
           "</dict></dict>";
}

TEST(ObjectStore, StoresThatDoNotHoldTogetherDoNotOpen) {
    // Show 1 and Item 2 name each other, so together they form a sound store. Either one alone has
    // a link that cannot be resolved.
    const std::string show = record("Show", 1, "", "<key>items</key><array><integer>2</integer></array>");
    const std::string item = record("Item", 2, "", "<key>show</key><array><integer>1</integer></array>");
    // A null reason marks the store that must open; otherwise the error has to contain the reason.
    // Most cases break one rule: id 9 does not exist, the Tag with id 1 lists itself where an Item
    // belongs, and version 3 is above the model's 2. The truncated text stops inside the first
    // record, so it fails as a property list.
    struct Case {
        const char *what;
        std::string text;
        const char *reason;
    } cases[] = {
        {"sound", storeText(show + item), nullptr},
        {"unknown entity", storeText(record("Bogus", 1, "", "")), "unknown entity Bogus"},
        {"dangling", storeText(record("Show", 1, "", "<key>items</key><array><integer>9</integer></array>")),
         "missing object"},
        {"no inverse", storeText(show + record("Item", 2, "", "")), "not answered"},
        {"wrong type", storeText(record("Item", 1, "<key>count</key><string>3</string>", "")), "wrong type"},
        {"wrong destination", storeText(record("Tag", 1, "", "<key>items</key><array><integer>1</integer></array>")),
         "refers to a Tag"},
        {"unknown attribute", storeText(record("Show", 1, "<key>colour</key><string>x</string>", "")),
         "unknown attribute"},
        {"newer version", storeText("", 3), "unknown store version"},
        {"truncated", storeText(show + item).substr(0, 200), "no store"},
    };
    zuv::test::TempFolder folder;
    for (const Case &c : cases) {
        // The cases share one path, and each replaces the file of the case before.
        const std::string path = folder.file("data.xml");
        ASSERT_TRUE(zuv::replaceFileContents(path, c.text));
        // A new context for each case, since a context that holds objects refuses to read.
        ZUVManagedObjectContext context(makeModel());
        std::string error;
        const bool opened = context.readFromFile(path, &error);
        EXPECT_EQ(opened, c.reason == nullptr) << c.what << ": " << error;
        if (c.reason) {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
            // A refused store must leave no objects behind, even when the fault shows up after
            // some records were built.
            EXPECT_EQ(context.registeredObjectCount(), 0u) << c.what;
        }
        // Reading must not alter the file, whether or not it opens.
        EXPECT_EQ(zuv::readFileBytes(path), c.text) << c.what;
    }
}

TEST(ObjectStore, OlderStoresAreMigratedStepByStep) {
    // The model is at version 3 and the store below at 1, so two migrations are needed.
    auto model = makeModel(3);
    std::vector<int> steps;
    for (int from : {1, 2})
        model->setMigration(from, [&steps, from](Value::Array &objects, std::string *) {
            steps.push_back(from);
            // Each step writes the version it leads to into the title, working directly on the raw
            // records before any object exists.
            for (Value &o : objects)
                if (o["entity"] == Value("Show")) o["attributes"]["title"] = Value("v" + std::to_string(from + 1));
            return true;
        });
    zuv::test::TempFolder folder;
    // The record has no title, so the value checked at the end comes from the migrations; the
    // model's default would be "untitled".
    ASSERT_TRUE(zuv::replaceFileContents(folder.file("data.xml"), storeText(record("Show", 5, "", ""), 1)));
    ZUVManagedObjectContext context(model);
    std::string error;
    ASSERT_TRUE(context.readFromFile(folder.file("data.xml"), &error)) << error;
    // The order matters as well as the number: step 2 runs on the result of step 1, and its "v3"
    // replaces "v2".
    EXPECT_EQ(steps, (std::vector<int>{1, 2}));
    EXPECT_EQ(context.fetchObjectsForEntityForName("Show").at(0)->valueForKey("title"), Value("v3"));
}

TEST(ObjectStore, AValidatorRefusesAStore) {
    auto model = makeModel();
    // The model hands out its entities as const, so the cast is needed to attach a validator.
    const_cast<ZUVEntityDescription *>(model->entityNamed("Item"))
        ->setValidator([](const ZUVManagedObject &o, std::string *error) {
            // Ten is the highest count allowed, and the store below holds 11. The record is well
            // formed and of the right type, so the validator alone can refuse it.
            if (o.valueForKey("count").toInteger() <= 10) return true;
            *error = "too many";
            return false;
        });
    zuv::test::TempFolder folder;
    ASSERT_TRUE(zuv::replaceFileContents(folder.file("data.xml"),
                                         storeText(record("Item", 1, "<key>count</key><integer>11</integer>", ""))));
    ZUVManagedObjectContext context(model);
    std::string error;
    EXPECT_FALSE(context.readFromFile(folder.file("data.xml"), &error));
    // The validator's own words must reach the caller inside the longer message.
    EXPECT_NE(error.find("too many"), std::string::npos);
}

} // namespace

namespace {

// Records its hooks by name in a list shared by all instances, because the factory creates objects
// without arguments. The list must be set before the first object is made and must outlive the
// contexts, as their destruction calls willTurnIntoFault. Undone updates are not recorded.
struct HookedShow : ZUVManagedObject {
    static inline std::vector<std::string> *calls = nullptr;
    void awakeFromInsert() override { calls->push_back("insert"); }
    void awakeFromFetch() override { calls->push_back("fetch"); }
    void willTurnIntoFault() override { calls->push_back("fault"); }
    void awakeFromSnapshotEvents(unsigned events) override {
        if (events & ZUVSnapshotEventUndoDeletion) calls->push_back("undo deletion");
        if (events & ZUVSnapshotEventUndoInsertion) calls->push_back("undo insertion");
    }
};

TEST(ObjectStore, HooksRunWhenObjectsAreMadeLoadedUndoneAndLetGo) {
    std::vector<std::string> calls;
    HookedShow::calls = &calls;
    auto model = makeModel();
    // Shows are made as HookedShow from here on, whether inserted or loaded from a store.
    const_cast<ZUVEntityDescription *>(model->entityNamed("Show"))->setFactory([] {
        return std::make_shared<HookedShow>();
    });
    zuv::test::TempFolder folder;
    {
        ZUVManagedObjectContext context(model);
        auto undo = context.undoManager();
        undo->setGroupsByEvent(false);
        undo->beginUndoGrouping();
        auto show = context.insertNewObjectForEntityForName("Show");
        undo->endUndoGrouping();
        undo->beginUndoGrouping();
        context.deleteObject(show.get());
        undo->endUndoGrouping();
        // Takes back the deletion, so that the show is registered and gets written to the file.
        undo->undo();
        ASSERT_TRUE(context.writeToFile(folder.file("data.xml")));
        // Takes back the insertion. The context is then empty, and its end adds no "fault" to the
        // list.
        undo->undo();
        EXPECT_EQ(context.registeredObjectCount(), 0u);
    }
    {
        // Loading calls the fetch hook instead of the insert hook, and the end of this block lets
        // the show go.
        ZUVManagedObjectContext context(model);
        ASSERT_TRUE(context.readFromFile(folder.file("data.xml")));
    }
    // The first three entries come from the first context, the last two from the second. The
    // deletion itself calls none of the recorded hooks.
    EXPECT_EQ(calls, (std::vector<std::string>{"insert", "undo deletion", "undo insertion", "fetch", "fault"}));
    // The list is a local variable, so the static pointer must not keep its address after the
    // test.
    HookedShow::calls = nullptr;
}

} // namespace
