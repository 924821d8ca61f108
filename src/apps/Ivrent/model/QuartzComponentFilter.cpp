/*
 * Wraps an image filter composition so that it works only during a time span, and manages the
 * filter objects that belong to a QuartzComponent. A chosen composition is rebuilt as a wrapper
 * file in the cache folder, and the new filter is initialised from that file, attached to its
 * component and given the component's span. The link to the component then supplies the render
 * time and the limits for start and end. Changes to the span or to an attribute are announced as a
 * change of the component's "filters" key.
 */
#include "apps/Ivrent/model/QuartzComponentFilter.h"

#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "platform/composition/ZUVQuartzCompositionModel.h"

#include <chrono>
#include <cstdio>

using zuv::Value;
using D = Value::Dictionary;

namespace {

// The suffix is the current system time in seconds with six decimals, so "Blur" gives something
// like "Blur_1700000000.250000".
std::string filterIdentifier(const std::string &title) {
    const double seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    char number[64];
    std::snprintf(number, sizeof number, "%f", seconds);
    return title + "_" + number;
}

} // namespace

std::string QuartzComponentFilter::wrappedFilterFromFile(const std::string &path) {
    std::unique_ptr<zuv::QuartzComposition> file = zuv::QuartzComposition::compositionWithFile(path);
    if (!file) return {};
    Value dictionary = file->data();
    // The loaded root patch is serialised again and replaces the one in the file's data, while the
    // other top-level entries stay as they were read.
    dictionary["rootPatch"] = file->rootPatch().patchDataForFileData();
    return wrappedFilterFromDictionary(dictionary, fileBaseName(path));
}

// Builds a macro holding the filter's nodes plus a time gate. Returns an empty string when the
// data is not a dictionary, there is no cache folder or the file cannot be written.
std::string QuartzComponentFilter::wrappedFilterFromDictionary(const Value &dictionary, const std::string &name) {
    if (!dictionary.isDictionary()) return {};
    zuv::QuartzComposition file(dictionary);
    zuv::QuartzComposition wrapper;
    zuv::QuartzPatch &macro = wrapper.rootPatch().addPatchWithClass("QCPatch");
    macro.setName("Filter " + name);
    macro.addNodesOfPatch(file.rootPatch());
    zuv::QuartzPatch &time = macro.addPatchWithClass("QCTime");
    // The expression is true from b to b + c, both ends included: with b = 2 and c = 3 the filter
    // works from 2 to 5. The defaults 0 and 100000 apply until the published inputs are set.
    zuv::QuartzPatch &expression = macro.addPatchWithClass(
        "QCExpression", Value(D{{"expression", Value("a >= b && a <= (b+c)")},
                                {"customInputPortStates", Value(D{{"b", Value(D{{"value", Value(0.0)}})},
                                                                  {"c", Value(D{{"value", Value(100000.0)}})}})}}));
    zuv::QuartzPatch &multiplexer = macro.addPatchWithClass(
        "QCMultiplexer", Value(D{{"inputCount", Value(int64_t(2))}, {"portClass", Value("QCGLImagePort")}}));
    macro.addConnectionFromComponent(time.key(), "outputTime", expression.key(), "a");
    // The truth value serves as the index: false picks source_0, the unfiltered input image, and
    // true picks source_1, the filter's result.
    macro.addConnectionFromComponent(expression.key(), "outputResult", multiplexer.key(), "inputIndex");
    macro.addConnectionFromComponent("_protocolInput_Image", "output", multiplexer.key(), "source_0");
    for (const std::unique_ptr<zuv::QuartzPatch> &node : macro.nodes())
        if (node->key() == "_protocolOutput_Image")
            macro.addConnectionFromComponent(node->key(), "output", multiplexer.key(), "source_1");
    expression.publishPort("b", "start", std::string("start"));
    expression.publishPort("c", "duration", std::string("duration"));
    // The image leaves in two steps, first from the multiplexer to the macro, then from the macro
    // to the wrapper's root.
    multiplexer.publishOutputPort("output", "output");
    macro.publishOutputPort("output", "output");
    const std::string folder = ivrentCacheFolder();
    if (folder.empty()) return {};
    const std::string wrapped = folder + "/" + name + "-Wrapped-Filter.qtz";
    return wrapper.writeToFile(wrapped, false) ? wrapped : std::string();
}

std::shared_ptr<QuartzComponentFilter>
QuartzComponentFilter::filterWithComposition(const zuv::QCRepositoryComposition &chosen, QuartzComponent &component,
                                             ZUVManagedObjectContext &context) {
    // An empty path means that the composition is supplied as a dictionary instead of a file.
    const std::string wrapped = chosen.path.empty() ? wrappedFilterFromDictionary(chosen.dictionary, chosen.name)
                                                    : wrappedFilterFromFile(chosen.path);
    if (wrapped.empty()) return nullptr;
    auto filter = std::dynamic_pointer_cast<QuartzComponentFilter>(context.insertNewObjectForEntityForName("ComponentFilter"));
    if (!filter) return nullptr;
    if (!filter->initWithQuartzCompositionFile(wrapped, nullptr, nullptr)) {
        // The object is already in the context at this point, so a failed load has to delete it
        // again.
        context.deleteObject(filter.get());
        return nullptr;
    }
    // The owner must be set before the span, because both setters skip their limits while there is
    // no component.
    filter->setObject(&component, "component");
    filter->setStartTime(component.startTime());
    filter->setEndTime(component.endTime());
    const std::string title = chosen.name.empty() ? fileBaseName(chosen.path) : chosen.name;
    filter->setValue(Value(title), "title");
    filter->setValue(Value(filterIdentifier(title)), "identifier");
    return filter;
}

std::shared_ptr<QuartzComponentFilter> QuartzComponentFilter::filterWithDictionaryData(const Value &data,
                                                                                       QuartzComponent &component,
                                                                                       ZUVManagedObjectContext &context) {
    auto filter = std::dynamic_pointer_cast<QuartzComponentFilter>(context.insertNewObjectForEntityForName("ComponentFilter"));
    if (!filter) return nullptr;
    // Attached first, so that the span is clamped against this component.
    filter->setObject(&component, "component");
    filter->initWithDictionaryData(data);
    return filter;
}

QuartzComponent *QuartzComponentFilter::component() const {
    return dynamic_cast<QuartzComponent *>(objectForKey("component"));
}

double QuartzComponentFilter::renderTimepoint() const {
    const QuartzComponent *owner = component();
    return owner ? owner->renderTimepoint() : 0;
}

// Limits the start to the owner's span. For a component from 2 to 10, a start of 1 becomes 2 and a
// start of 12 becomes 9.5; exactly 10 is kept.
void QuartzComponentFilter::setStartTime(double x) {
    if (const QuartzComponent *owner = component()) {
        if (x < owner->startTime()) x = owner->startTime();
        if (x > owner->endTime()) x = owner->endTime() - 0.5;
    }
    AbstractComponent::setStartTime(x);
    notifyComponentFilters();
}

// Mirrors the start's limits: for a component from 2 to 10, an end of 12 becomes 10 and an end of
// 1 becomes 2.5.
void QuartzComponentFilter::setEndTime(double x) {
    if (const QuartzComponent *owner = component()) {
        if (x < owner->startTime()) x = owner->startTime() + 0.5;
        if (x > owner->endTime()) x = owner->endTime();
    }
    AbstractComponent::setEndTime(x);
    notifyComponentFilters();
}

// "start" and "duration" are the names the wrapper publishes for its time gate, so they get no
// attribute of their own, and neither does the incoming image.
bool QuartzComponentFilter::shallCreateAttributeForKey(const std::string &key) const {
    return key != "start" && key != "duration" && key != "inputImage";
}

void QuartzComponentFilter::attributeValueChanged(Attribute *) { notifyComponentFilters(); }

Value QuartzComponentFilter::dictionaryWithData() const {
    Value form = AbstractComponent::dictionaryWithData();
    form["identifier"] = ZUVManagedObject::valueForKey("identifier");
    return form;
}

void QuartzComponentFilter::removeFilterFromComponent() {
    QuartzComponent *owner = component();
    if (!owner) return;
    // Kept alive until the end of this call.
    std::shared_ptr<ZUVManagedObject> keep = shared_from_this();
    // The owner was fetched beforehand and also provides the context, so neither has to be looked
    // up through this filter once it has left the relationship.
    owner->removeObject(this, "filters");
    if (ZUVManagedObjectContext *context = owner->managedObjectContext()) context->deleteObject(this);
}

// Nothing is modified between the two calls; the pair only makes observers of "filters" react to a
// change inside one filter. Without a component it does nothing.
void QuartzComponentFilter::notifyComponentFilters() {
    if (QuartzComponent *owner = component()) {
        owner->willChangeValueForKey("filters");
        owner->didChangeValueForKey("filters");
    }
}
