#include "apps/Ivrent/model/tests/ModelFixture.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/RichFontValue.h"
#include "apps/Ivrent/model/Ruler.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVPropertyList.h"

#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

using zuv::Value;

namespace {

// An object with its attributes and, recursively, what it owns, for comparing documents.
Value describe(const ZUVManagedObject &object, int depth = 0) {
    Value d;
    d["entity"] = Value(object.entity().name());
    for (const ZUVAttributeDescription *a : object.entity().allAttributes())
        if (!object.valueForKey(a->name).isNull()) d[a->name] = object.primitiveValueForKey(a->name);
    if (depth < 4)
        for (const ZUVRelationshipDescription *r : object.entity().allRelationships()) {
            if (!r->toMany) continue;
            std::vector<Value> owned;
            for (ZUVManagedObject *o : object.objectsForKey(r->name))
                owned.push_back(describe(*o, depth + 1));
            std::sort(owned.begin(), owned.end(), [](const Value &x, const Value &y) {
                return zuv::writeXMLPropertyList(x).value_or("") < zuv::writeXMLPropertyList(y).value_or("");
            });
            d[r->name] = Value(Value::Array(owned.begin(), owned.end()));
        }
    return d;
}

std::shared_ptr<Composition> openStore(ZUVManagedObjectContext &context, const std::string &path) {
    std::string error;
    EXPECT_TRUE(context.readFromFile(path, &error)) << error;
    auto found = context.fetchObjectsForEntityForName("Composition");
    return found.size() == 1 ? std::dynamic_pointer_cast<Composition>(found[0]) : nullptr;
}

TEST(CompositionStore, ADocumentIsSavedAndReopenedEqual) {
    ModelFixture f;
    zuv::test::TempFolder folder;
    Composition &c = *f.composition;
    c.setVideoResolution(VideoResolution::videoResolutionForBroadcastMode("HD 720p59.94"));
    for (auto [time, trigger] : {std::pair{2.0, "Go"}, std::pair{5.0, ""}}) {
        auto s = std::dynamic_pointer_cast<StopFrame>(f.context->insertNewObjectForEntityForName("StopFrame"));
        s->setObject(&c, "composition");
        s->setTimepoint(time);
        s->setValue(Value(trigger), "triggerInformation");
    }
    c.addRulerAtPosition(10.5f, false);
    auto x = f.attribute("inputX", Attribute::kNumber, Value(0.0));
    f.keyFrames(*x, {{0, Value(0.0)}, {2, Value(10.0)}});
    auto text = f.attribute("inputText", Attribute::kString, Value());
    f.keyFrames(*text, {{1, Value()}, {2, Value("B")}}); // a null marker among the key frames
    RichFontValue rich({{"Title_Rich_Font_Name", Value("DejaVuSans")},
                        {"Title_Rich_Font_Color", ivrent::colorValue(1, 0, 0, 1)}},
                       "Title_%@");
    f.attribute("Title_Rich_Font_Name", Attribute::kRichFont, rich.archive());
    // A loaded component gains margins and editor visibility when it has none; this one has them already.
    std::dynamic_pointer_cast<QuartzComponent>(f.component)->initializeAttributeObservers();
    const std::string path = folder.file("data.xml");
    std::string error;
    ASSERT_TRUE(f.context->writeToFile(path, &error)) << error;

    ZUVManagedObjectContext reopened(ivrentManagedObjectModel());
    auto loaded = openStore(reopened, path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(describe(*loaded), describe(c));
    EXPECT_EQ(loaded->ticksPerSecond(), 60u);
    EXPECT_EQ(loaded->editorTimepoint(), 0);
    auto attributes = loaded->componentArray().at(0)->attributes();
    ASSERT_EQ(attributes.size(), 6u);
    for (Attribute *a : attributes) {
        EXPECT_EQ(a->position(), 0u);
        if (a->key() == "inputText") {
            EXPECT_TRUE(a->hasKeyframeAtTimePoint(1));
            EXPECT_TRUE(a->valueForTimepoint(1).isNull());
        }
        if (a->type() == Attribute::kRichFont) EXPECT_EQ(RichFontValue::fromArchive(a->currentValue()), rich);
    }
    loaded->cleanUp();
}

TEST(CompositionStore, AVersionOneStoreOpensWithTheModeName) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    const std::string path = folder.file("data.xml");
    ASSERT_TRUE(zuv::replaceFileContents(
        path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
              "<key>format</key><string>ZUVObjectStore</string><key>version</key><integer>1</integer>"
              "<key>objects</key><array><dict><key>entity</key><string>Composition</string>"
              "<key>id</key><integer>1</integer><key>attributes</key><dict>"
              "<key>videoResolution</key><integer>3</integer><key>duration</key><real>4</real></dict>"
              "</dict></array></dict></plist>"));
    ZUVManagedObjectContext context(ivrentManagedObjectModel());
    auto loaded = openStore(context, path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->broadcastMode(), "SD NTSC Widescreen");
    EXPECT_EQ(loaded->width(), 854u);
    EXPECT_EQ(loaded->ticksPerSecond(), 30u);
    loaded->cleanUp();
}

TEST(CompositionStore, ATruncatedOrOverfullStoreDoesNotOpenAndStaysAsItWas) {
    ModelFixture f;
    zuv::test::TempFolder folder;
    const std::string path = folder.file("data.xml");
    auto a = f.attribute("inputX", Attribute::kNumber, Value(0.0));
    ASSERT_TRUE(f.context->writeToFile(path));
    std::string text = zuv::readFileBytes(path).value();
    const std::string truncated = text.substr(0, text.size() / 2);
    // An attribute with one key frame more than the limit.
    a->setAnimateable(true);
    a->setValue(Value(), "values");
    Value::Array many;
    for (size_t i = 0; i <= Attribute::kMaximumKeyFrames; ++i)
        many.push_back(Value(Value::Dictionary{{"time", Value(double(i))}, {"value", Value(1.0)}}));
    a->setValue(Value(std::move(many)), "values");
    const std::string overfullPath = folder.file("overfull.xml");
    ASSERT_TRUE(f.context->writeToFile(overfullPath));
    const std::string overfull = zuv::readFileBytes(overfullPath).value();
    for (const auto &[file, contents, reason] :
         {std::tuple{path, truncated, "no store"}, std::tuple{overfullPath, overfull, "key frames"}}) {
        ASSERT_TRUE(zuv::replaceFileContents(file, contents));
        ZUVManagedObjectContext context(ivrentManagedObjectModel());
        std::string error;
        EXPECT_FALSE(context.readFromFile(file, &error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_EQ(context.registeredObjectCount(), 0u);
        EXPECT_EQ(zuv::readFileBytes(file), contents);
    }
}

} // namespace
