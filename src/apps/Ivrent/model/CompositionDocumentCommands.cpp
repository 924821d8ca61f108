// The document's menu and toolbar commands over its composition: transport,
// stop frames and the poster frame, the export command and the clipboard's
// copy forms.
#include "apps/Ivrent/model/CompositionDocument.h"

#include "apps/Ivrent/model/AbstractComponent.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVSystemLog.h"

#include <algorithm>
#include <filesystem>

using zuv::Value;

namespace {

// Where the search for the next key frame starts; a minimum still equal to it means that no
// selected component offered an earlier time.
constexpr double kNoKeyframe = 1e14;

// Property lists hold no null: a missing value is left out, which reads back as null.
Value withoutNulls(const Value &value) {
    // Works through the whole tree, so a null nested inside an attribute's dictionary goes too.
    // Array entries move up when a null before them is dropped: [1, null, 2] becomes [1, 2]. A
    // null passed in at the top comes back unchanged.
    if (const Value::Dictionary *dictionary = value.dictionary()) {
        Value::Dictionary kept;
        for (const auto &[key, entry] : *dictionary)
            if (!entry.isNull()) kept[key] = withoutNulls(entry);
        return Value(std::move(kept));
    }
    if (const Value::Array *array = value.array()) {
        Value::Array kept;
        for (const Value &entry : *array)
            if (!entry.isNull()) kept.push_back(withoutNulls(entry));
        return Value(std::move(kept));
    }
    return value;
}

// A copy form at least names its composition data and its attributes.
bool isCopyForm(const Value &form) {
    // The composition data must be there as bytes. The attributes may be absent, but when present
    // they must be an array. Anything that is not a dictionary fails without a lookup.
    const Value *data = form.dictionary() ? form.find("quartzCompositionData") : nullptr;
    const Value *attributes = form.dictionary() ? form.find("attributes") : nullptr;
    return data && data->isData() && (!attributes || attributes->array());
}

} // namespace

// The stem drops folder and extension, so ".../TextScroller.qtz" matches wherever it is stored.
// Two scrollers ask for the same name here; the exporter's allocateName tells them apart, the
// second becoming "EAS_TRANSLATION_1".
std::string compositionDocumentExportKeyForComponent(const AbstractComponent &component, const std::string &separator,
                                                     const std::string &key) {
    if (std::filesystem::path(component.compositionFilename()).stem() == "TextScroller" && key == "Strings_1Input")
        return "EAS_TRANSLATION";
    return compositionDocumentKeyForComponent(component, separator, key);
}

void CompositionDocument::jumpToBeginning() {
    if (!composition_) return;
    // Read before playback is stopped, so that a composition at rest stays at rest after the jump.
    const bool playing = composition_->playMode();
    if (playing) composition_->setPlayMode(false);
    composition_->setEditorTimepoint(0);
    if (playing) composition_->setPlayMode(true);
}

void CompositionDocument::jumpToEnd() {
    if (composition_) composition_->setEditorTimepoint(composition_->duration());
}

void CompositionDocument::play() {
    if (composition_) composition_->setPlayMode(!composition_->playMode());
}

void CompositionDocument::jumpToNextFrame() {
    // With 25 ticks per second the step is 0.04f, which is 0.0399999991 once widened to double.
    // The validation may adjust t to the allowed range and grid, hence the variable is not const.
    if (!composition_) return;
    // The tick in single precision, added in double.
    double t = composition_->editorTimepoint() + double(1.0f / float(composition_->ticksPerSecond()));
    if (composition_->validateEditorTimepoint(t)) composition_->setEditorTimepoint(t);
}

void CompositionDocument::jumpToPreviousFrame() {
    if (!composition_) return;
    // The same single-precision tick as in the forward step, so that both commands move by equal
    // amounts.
    double t = composition_->editorTimepoint() - double(1.0f / float(composition_->ticksPerSecond()));
    if (composition_->validateEditorTimepoint(t)) composition_->setEditorTimepoint(t);
}

void CompositionDocument::jumpToNextKeyframe() {
    if (!composition_) return;
    const double now = composition_->editorTimepoint();
    double next = kNoKeyframe;
    // The nearest time over the whole selection wins: with answers of 3.5 and 2.0 the editor goes
    // to 2.0. With an empty selection the loop does nothing and the editor stays where it is.
    for (const QuartzComponent *component : composition_->selectedComponents())
        next = std::min(next, component->nextTimePoint(now));
    if (next != kNoKeyframe) composition_->setEditorTimepoint(next);
}

void CompositionDocument::jumpToPreviousKeyframe() {
    if (!composition_) return;
    const double now = composition_->editorTimepoint();
    // The starting value is also the fallback, and it keeps a negative answer from winning the
    // maximum. So, unlike the forward command, this one moves the editor even with an empty
    // selection.
    double previous = 0;
    for (const QuartzComponent *component : composition_->selectedComponents())
        previous = std::max(previous, component->previousTimePoint(now));
    composition_->setEditorTimepoint(previous);
}

void CompositionDocument::addStopFrame() {
    if (!composition_) return;
    const double now = composition_->editorTimepoint();
    for (const StopFrame *stopFrame : composition_->stopFrames())
        if (stopFrame->timepoint() == now) return;
    // The object is created in the document's context first, because only then can it be given an
    // owner and a time.
    auto stopFrame =
        std::dynamic_pointer_cast<StopFrame>(managedObjectContext().insertNewObjectForEntityForName("StopFrame"));
    if (!stopFrame) return;
    // Setting the owner adds it to the composition's stop frames.
    stopFrame->setObject(composition_.get(), "composition");
    stopFrame->setTimepoint(now);
}

void CompositionDocument::toggleStopframe() {
    if (!composition_) return;
    const double now = composition_->editorTimepoint();
    for (StopFrame *stopFrame : composition_->stopFrames())
        if (stopFrame->timepoint() == now) {
            // Only the first match is removed, and the loop is left at once, so it does not go on
            // over a list that still names the deleted object. Pending changes are processed
            // before returning, so that the removal does not wait for a later moment.
            managedObjectContext().deleteObject(stopFrame);
            managedObjectContext().processPendingChanges();
            return;
        }
    addStopFrame();
}

void CompositionDocument::togglePosterframe() {
    if (composition_) composition_->setValue(Value(composition_->editorTimepoint()), "posterFrameTimepoint");
}

void CompositionDocument::setZoomModeFromMenu(int tag) {
    if (composition_) composition_->setZoomMode(tag);
}

bool CompositionDocument::exportQuartzCompositionToPath(const std::string &path, std::string *error) const {
    // Without a composition the answer is false and the error keeps whatever the caller had in it.
    return composition_ && composition_->exportToPath(path, false, compositionDocumentExportKeyForComponent, error);
}

bool CompositionDocument::keyDown(int qtKey) {
    // The space bar counts as taken even without a composition, where play() does nothing.
    if (qtKey != 0x20) return false; // the space bar
    play();
    return true;
}

std::optional<std::string> CompositionDocument::copyFormsOfSelection() const {
    // The components are written without nulls, because one null anywhere would not fit into a
    // property list.
    if (!composition_ || !composition_->validSelection()) return std::nullopt;
    Value::Array forms;
    for (const QuartzComponent *component : composition_->selectedComponents())
        forms.push_back(withoutNulls(component->dictionaryWithData()));
    std::string why;
    std::optional<std::string> bytes = zuv::writeXMLPropertyList(Value(std::move(forms)), &why);
    // A failed write is logged and answered with none, which cutSelection takes as a reason to
    // remove nothing.
    if (!bytes) zuv::systemlog::log(4, "Ivrent", "Could not copy the components: " + why);
    return bytes;
}

std::optional<std::string> CompositionDocument::cutSelection() {
    std::optional<std::string> forms = copyFormsOfSelection();
    // Removal comes after the copy and depends on it, so components whose copy forms could not be
    // written stay in the composition. Forms exist only when there is a composition, so the
    // pointer needs no test of its own here.
    if (forms) composition_->removeComponents(composition_->selectedComponents());
    return forms;
}

bool CompositionDocument::pasteCopyForms(std::string_view bytes) {
    if (!composition_) return false;
    const std::optional<Value> forms = zuv::parsePropertyList(bytes);
    const Value::Array *list = forms ? forms->array() : nullptr;
    if (!list || list->empty()) return false;
    // Each form is checked before the first one is added; with a single loop, a bad third form
    // would leave two components behind. A form that passes but yields no component is passed
    // over, and the answer is still true.
    for (const Value &form : *list)
        if (!isCopyForm(form)) return false;
    for (const Value &form : *list)
        if (auto component = QuartzComponent::componentWithDictionaryData(form, *composition_))
            composition_->addComponent(*component);
    return true;
}

std::string CompositionDocument::standardComponentPath(const std::string &name) {
    const std::string path = Composition::standardComponentsFolder() + "/" + name + ".qtz";
    std::error_code error;
    // The overload with an error code does not throw, so a folder that cannot be read gives the
    // same empty answer as a missing file.
    return std::filesystem::is_regular_file(path, error) ? path : std::string();
}

QuartzComponent *CompositionDocument::pasteImage(const Value &image) {
    const std::string path = standardComponentPath("ImageComponent");
    if (!composition_ || path.empty()) return nullptr;
    // The dictionary is passed by address and lives until the call returns.
    const Value::Dictionary inputs{{"Image", image}};
    return composition_->addComponenWithQuartzCompositionFile(path, &inputs);
}

QuartzComponent *CompositionDocument::pasteString(const std::string &text) {
    const std::string path = standardComponentPath("TextComponent");
    if (!composition_ || path.empty()) return nullptr;
    const Value::Dictionary inputs{{"Text", Value(text)}};
    return composition_->addComponenWithQuartzCompositionFile(path, &inputs);
}
