/*
 * Moves values both ways between the inspector's controls and the composition. The controller
 * builds fixed groups from a table of rows and records each row with its control; plain rows are
 * edited through write() and filled by refreshFixedFields(), with refreshing_ set so that filling
 * a control is not taken for an edit. The parameter view builds its rows from the selected
 * components' own attributes, anew when the selection changes. SelectionBinder gives both a key's
 * common value and writes to the whole selection. Key-path observers drive the updates until
 * cleanUp(), which needs the composition to be alive.
 */
#include "apps/Ivrent/editor/InspectorController.h"

#include "apps/Ivrent/model/Attribute.h"
#include "apps/Ivrent/editor/CanvasLayers.h"
#include "apps/Ivrent/editor/FontPanel.h"
#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/editor/InspectorValueTransformers.h"
#include "apps/Ivrent/model/ModelValues.h"
#include "apps/Ivrent/model/NotificationHelper.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/RichFontValue.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "guikit2/ZUVGK2ImageView.h"
#include "guikit2/ZUVGK2PopUpButton.h"
#include "guikit2/ZUVGK2SegmentedControl.h"
#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGK2TableView.h"
#include "platform/gui/ZUVBindings.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"
#include "guikit2/ZUVGUIKit2.h"

#include <QApplication>
#include <QColorDialog>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

// The inputs the transform, appearance and editor-settings groups edit.
const std::set<std::string> kGroupKeys = {"inputWidth", "inputHeight", "originX", "originY", "opacity",
                                          "zRotation", "marginX", "marginY", "visibleInCompositionEditor"};

// Anything that is neither a string nor null is written as a number of at most ten significant
// digits: 0.5 gives "0.5", and 12345678901 gives "1.23456789e+10".
QString displayText(const zuv::Value &value) {
    if (value.isString()) return QString::fromStdString(value.toString());
    if (value.isNull()) return {};
    return QString::number(value.toReal(), 'g', 10);
}

} // namespace

namespace ivrent {

// ---- selection binder ----

std::vector<QuartzComponent *> SelectionBinder::selection() const { return composition_.selectedComponents(); }

std::optional<zuv::Value> SelectionBinder::value(const std::string &key) const {
    const std::vector<QuartzComponent *> selected = selection();
    if (selected.empty()) return std::nullopt;
    const zuv::Value first = selected.front()->valueForKey(key);
    for (const QuartzComponent *c : selected)
        if (!(c->valueForKey(key) == first)) return std::nullopt;
    return first;
}

// Needs at least two components, so the nullopt that value() returns for an empty selection does
// not count as differing values.
bool SelectionBinder::isMultiple(const std::string &key) const { return selection().size() > 1 && !value(key); }

// selection() returns its own vector, so the loop keeps to the components selected at the start
// even if a write leads to a change of selection. With nothing selected, nothing is written.
void SelectionBinder::setValue(const zuv::Value &value, const std::string &key) const {
    for (QuartzComponent *c : selection()) c->setValueForKey(value, key);
}

// ---- small controls ----

YXStepper::YXStepper(QWidget *parent) : zuv::gui::Stepper(parent) { setFocusPolicy(Qt::NoFocus); }
// Without a focus policy a click leaves the keyboard focus where it is, so a text field being
// edited is not made to commit by losing it.
YXButton::YXButton(QWidget *parent) : ZUVGK2Button(parent) { setFocusPolicy(Qt::NoFocus); }

// ---- text panel ----

void TextPanelView::keyPressEvent(QKeyEvent *event) {
    // The cast gives null when the view sits in some other window, and the keys then keep their
    // ordinary meaning. In a TextPanel, Return and Enter end the panel whatever modifiers are
    // held, so neither can type a line break.
    auto *panel = qobject_cast<TextPanel *>(window());
    if (panel && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        panel->stopModal(false);
        return;
    }
    if (panel && event->key() == Qt::Key_Escape) {
        panel->stopModal(true);
        return;
    }
    ZUVGK2TextView::keyPressEvent(event);
}

TextPanel::TextPanel(QWidget *parent) : QDialog(parent) {
    setModal(true);
    textView_ = new TextPanelView(this);
    // The panel hands out plain text, so formatting pasted in would be lost anyway.
    textView_->setAcceptRichText(false);
    okButton_ = new ZUVGK2Button(this);
    okButton_->setText("OK");
    cancelButton_ = new ZUVGK2Button(this);
    cancelButton_->setText("Cancel");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(textView_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    buttons->addWidget(okButton_);
    layout->addLayout(buttons);
    resize(360, 200);
    connect(okButton_, &QPushButton::clicked, this, [this] { stopModal(false); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { stopModal(true); });
    // The callback is there only while a caller has set one; showTextPanel() sets it for the
    // length of its modal run.
    connect(textView_, &QTextEdit::textChanged, this, [this] {
        if (changed_) changed_(stringValue());
    });
}

QString TextPanel::stringValue() const { return textView_->toPlainText(); }

// Signals are blocked so that loading a text is not reported through changed_ as typing. A value
// that is not a QString empties the view.
void TextPanel::setStringValue(const QVariant &value) {
    const QSignalBlocker block(textView_);
    textView_->setPlainText(value.typeId() == QMetaType::QString ? value.toString() : QString());
}

// The codes 1 and 0 are those of QDialog's Accepted and Rejected. Closing the window rejects the
// dialog too, so showTextPanel() sees it as a cancel.
void TextPanel::stopModal(bool cancelled) { done(cancelled ? 0 : 1); }

// ---- parameter view ----

QuartzParameterView::QuartzParameterView(Composition &composition, ZUVGK2InspectorView &inspector, QWidget *parent)
    : ZUVGK2InspectorGroup(parent), composition_(composition), inspector_(inspector), binder_(composition),
      observer_(std::make_unique<KeyPathObserver>([this](const std::string &) {
          // The lambda holds this view, so a notification that still arrives after cleanUp() must
          // not rebuild anything.
          if (!cleanedUp_) prepareParameterView();
      })),
      textPanel_(new TextPanel(this)) {
    setTitle("Attributes");
    // Paired with the removal in cleanUp(), which has to name the same key and the same
    // composition.
    NotificationHelper::addObserver(*observer_, "selectedComponentsIndexes", zuv::KeyValueObservingOptionNew, nullptr,
                                    composition_);
}

namespace {

// A view's text fields commit into nothing once it is cleaned up: the field with the keys loses them
// as its window goes, when the view is no longer whole.
void stopFieldCommits(QObject &view) {
    // findChildren() also searches nested widgets, so fields inside groups are found. Only
    // connections whose receiver is the given view are cut; the controller's call therefore leaves
    // the parameter view's fields to that view's own cleanUp().
    for (QLineEdit *field : view.findChildren<QLineEdit *>())
        QObject::disconnect(field, &QLineEdit::editingFinished, &view, nullptr);
}

} // namespace

// Runs while the child fields still exist, since QWidget deletes its children after this body.
QuartzParameterView::~QuartzParameterView() { cleanUp(); }

void QuartzParameterView::cleanUp() {
    // The controller calls cleanUp() on this view and the destructor calls it again; the flag
    // keeps the observer from being removed twice.
    if (cleanedUp_) return;
    cleanedUp_ = true;
    stopFieldCommits(*this);
    NotificationHelper::removeObserver(*observer_, "selectedComponentsIndexes", composition_);
}

QStringList QuartzParameterView::labels() const {
    QStringList out;
    for (const ZUVGK2TextField *label : labelFields_) out << label->stringValue();
    return out;
}

// Throws away the rows and builds them again from the current selection. The controller's
// updateGroups() also calls this, so it has to work when run repeatedly for the same selection.
void QuartzParameterView::prepareParameterView() {
    // Both lists hold plain pointers, those in labelFields_ to controls that the next call
    // removes, so they are emptied first.
    shown_.clear();
    labelFields_.clear();
    inspector_.removeAllControlsInGroup(this);

    // The first attribute of each key that no other group edits.
    const std::vector<QuartzComponent *> selected = binder_.selection();
    // One attribute stands for its key in all selected components: two components that both have
    // an input "title" give one row, and the row's common value comes from the binder.
    std::set<std::string> seen;
    for (QuartzComponent *component : selected)
        for (Attribute *a : component->attributes()) {
            const std::string key = a->key();
            // The insertion is tested last, so an attribute turned away by an earlier test does
            // not use up its key, and a later component's attribute of that key can still be
            // shown.
            if (kGroupKeys.count(key) || a->type() == Attribute::kVideoInputImage || key.starts_with('_') ||
                !seen.insert(key).second)
                continue;
            shown_.push_back(a);
        }
    if (shown_.empty()) {
        const double y = inspector_.positionOfLastControlInGroup(this, 14);
        auto *label = new ZUVGK2TextField(this);
        label->setStringValue(selected.empty() ? "No Selection" : "No Attributes");
        label->setReadOnly(true);
        label->setFrame(false);
        QFont font = label->font();
        font.setBold(true);
        font.setPointSizeF(ZUVGUIKit2::smallControlFontSize);
        label->setFont(font);
        const QRectF rect = fromRowCoordinates(QRectF(10, y, 100, 14));
        label->setGeometry(rect.toRect());
        label->show();
        labelFields_.push_back(label);
    } else {
        // Sorted by key and not by the label shown. The keys in shown_ are unique, so the order
        // does not depend on which component was selected first.
        std::sort(shown_.begin(), shown_.end(), [](const Attribute *a, const Attribute *b) { return a->key() < b->key(); });
        for (Attribute *a : shown_) {
            QString label = QString::fromStdString(a->label());
            // A label such as "Line_Width" reads as "Line Width"; the key used for reading and
            // writing keeps its underscores.
            label.replace('_', ' ');
            addControl(*a, label);
        }
    }
    // Done once all rows are in, because both calls work on the controls the group now has.
    inspector_.sizeGroupToFitControls(this);
    inspector_.updateKeyViewsAndSelectFirstControl(false);
}

// Adds one row, with its control chosen by the attribute's type. Most closures keep the key and
// write through the binder to every component selected at that moment. The text and font panels
// instead work on this attribute's own component. Initial values are set before the signals are
// connected, so that building a row writes nothing to the model.
void QuartzParameterView::addControl(Attribute &attribute, const QString &label) {
    const std::string key = attribute.key();
    const std::optional<zuv::Value> value = binder_.value(key);
    const bool multiple = binder_.isMultiple(key);
    // Filled in by the kit's add functions; the common code after the switch registers it.
    ZUVGK2TextField *labelField = nullptr;
    // Wiring shared by the text and number rows. It may capture by reference because it is used
    // only during this call, whereas the inner closure outlives the call and therefore copies the
    // field, key and flag.
    auto textField = [&](ZUVGK2TextField *field) {
        if (multiple) field->setPlaceholderText("Multiple Values");
        const bool number = attribute.type() == Attribute::kIndex || attribute.type() == Attribute::kNumber;
        // The validator has the field as its parent and is deleted with it.
        if (number) field->setValidator(new QDoubleValidator(field));
        // A committed text is the model's: later changes show in the field, also while it keeps the keys.
        connect(field, &QLineEdit::editingFinished, this, [this, field, key, number] {
            field->setModified(false);
            binder_.setValue(number ? zuv::Value(field->text().toDouble()) : zuv::Value(field->text().toStdString()), key);
        });
    };
    switch (attribute.type()) {
    case Attribute::kString:
    case Attribute::kFilePath:
    case Attribute::kFilePathAlternate: {
        ZUVGK2TextField *field = nullptr;
        ZUVGK2Button *extra = nullptr;
        inspector_.addTextFieldWithExtraButtonToGroup(this, label, value ? displayText(*value) : QString(), &labelField,
                                                      field, extra, 24, "...");
        textField(field);
        Attribute *target = &attribute;
        // A path row's extra button opens a file chooser, a string row's opens the larger text
        // panel.
        const bool path = attribute.type() != Attribute::kString;
        connect(extra, &QPushButton::clicked, this, [this, target, path, key] {
            if (!path) return showTextPanel(*target);
            const QString file = QFileDialog::getOpenFileName(this);
            // The chooser returns an empty name when it is cancelled, and the current value then
            // stays.
            if (!file.isEmpty()) binder_.setValue(zuv::Value(file.toStdString()), key);
        });
        break;
    }
    case Attribute::kIndex:
    case Attribute::kNumber: {
        ZUVGK2TextField *field = nullptr;
        inspector_.addTextFieldToGroup(this, label, value ? displayText(*value) : QString(), &labelField, field);
        textField(field);
        break;
    }
    case Attribute::kBoolean: {
        ZUVGK2Button *box = nullptr;
        // Without a common value the box starts unchecked.
        inspector_.addCheckboxToGroup(this, label, value && value->toBool(), &labelField, box);
        connect(box, &QPushButton::clicked, this, [this, box, key] { binder_.setValue(zuv::Value(box->isChecked()), key); });
        break;
    }
    case Attribute::kMenuIndex: {
        ZUVGK2PopUpButton *popup = nullptr;
        inspector_.addPopupButtonToGroup(this, label, &labelField, popup);
        const zuv::Value possible = attribute.valueForKey("possibleValues");
        // array() gives null when the value is no array, and the menu then stays empty.
        if (const zuv::Value::Array *items = possible.array())
            for (const zuv::Value &item : *items) popup->addItemWithTitle(QString::fromStdString(item.toString()));
        // Selected before the signal is connected, so showing the current choice does not write it
        // back.
        if (value) popup->selectItemAtIndex(int(value->toInteger()));
        connect(popup, &zuv::gui::PopUpButton::selectionChanged, this,
                [this, key](int index) { binder_.setValue(zuv::Value(int64_t(index)), key); });
        break;
    }
    case Attribute::kColor: {
        ZUVGK2ColorWell *well = nullptr;
        // Differing values, and a value that holds no colour, are both shown as opaque black.
        const std::optional<zuv::Color> colour = value ? ivrent::colorFromValue(*value) : std::nullopt;
        inspector_.addColorWellToGroup(this, label, colour.value_or(zuv::Color::rgb(0, 0, 0, 1)), false, &labelField,
                                       well);
        // The action passes only its sender, so the map is what leads controlChanged() from the
        // control back to its key.
        controlKeys_[well] = key;
        well->setTargetAction({this, "controlChanged"});
        break;
    }
    case Attribute::kImage: {
        ZUVGK2ImageView *image = nullptr;
        const std::optional<zuv::Image> picture = value ? ivrent::imageFromValue(*value) : std::nullopt;
        inspector_.addImageViewToGroup(this, label, picture ? qImageFromPicture(*picture) : QImage(), &labelField, image);
        // The kit's row starts empty: the well shows the input's picture.
        if (picture) image->setImage(qImageFromPicture(*picture));
        controlKeys_[image] = key;
        image->setTargetAction({this, "controlChanged"});
        break;
    }
    case Attribute::kFont:
    case Attribute::kRichFont: {
        ZUVGK2Button *button = nullptr;
        inspector_.addButtonToGroup(this, label, "Choose...", &labelField, button);
        // The button has no value to show; the current font is read when the panel opens.
        Attribute *target = &attribute;
        connect(button, &QPushButton::clicked, this, [this, target] { showFontPanel(*target); });
        break;
    }
    case Attribute::kRichText: {
        ZUVGK2TextView *text = nullptr;
        inspector_.addTextViewToGroup(this, label, QString(), 3, &labelField, text);
        // Loaded before textChanged is connected; otherwise filling the view would already write
        // the text back to the whole selection.
        if (value) textDocumentFromRTF(value->toString(), *text->document());
        // Each change to the text writes the complete document again as RTF, so no separate commit
        // is needed.
        connect(text, &QTextEdit::textChanged, this,
                [this, text, key] { binder_.setValue(zuv::Value(rtfFromTextDocument(*text->document())), key); });
        break;
    }
    // A type without a control gets neither a row nor a label entry.
    default:
        return;
    }
    if (labelField) {
        // The tooltip repeats the label, so a name too long for its row can still be read.
        labelField->setToolTip(label);
        labelFields_.push_back(labelField);
    }
}

// A colour well or image view changed: its value goes to every selected component.
void QuartzParameterView::controlChanged(QObject *sender) {
    // A sender that was never registered is ignored. For the others the control's class decides
    // how the value is packed, and the map supplies the key.
    const auto it = controlKeys_.find(sender);
    if (it == controlKeys_.end()) return;
    if (auto *well = qobject_cast<ZUVGK2ColorWell *>(sender)) {
        binder_.setValue(ivrent::colorValue(well->color()), it->second);
    } else if (auto *image = qobject_cast<ZUVGK2ImageView *>(sender)) {
        // A removed picture leaves the input without one.
        binder_.setValue(image->image().isNull() ? zuv::Value() : ivrent::imageValue(pictureFromQImage(image->image())),
                         it->second);
    }
}

// Edits the string live on the attribute's own component, even when several are selected. The
// value at opening is kept, because by the time of a cancel the component already holds what was
// typed.
void QuartzParameterView::showTextPanel(Attribute &attribute) {
    AbstractComponent *owner = attribute.component();
    if (!owner) return;
    const std::string key = attribute.key();
    const zuv::Value kept = attribute.currentValue();
    textPanel_->setStringValue(QString::fromStdString(kept.toString()));
    textPanel_->setWindowTitle(QString::fromStdString(attribute.label()));
    // The canvas follows the typing; cancelling puts the kept string back.
    textPanel_->setTextChanged([owner, key](const QString &text) { owner->setValueForKey(zuv::Value(text.toStdString()), key); });
    // exec() runs its own event loop and returns after stopModal() or a close, so the typing
    // callback fires during this call.
    const int code = textPanel_->exec();
    // Removed at once, since the callback holds a plain pointer to the owner and the panel lives
    // on for the next attribute.
    textPanel_->setTextChanged(nullptr);
    if (code != 1) owner->setValueForKey(kept, key);
}

void QuartzParameterView::showFontPanel(Attribute &attribute) {
    // The panel is shared by all font rows, and this pointer says which attribute its changes
    // belong to. It is weak, so a panel left open does not keep a deleted attribute alive.
    selectedFontAttribute_ = attribute.weak_from_this();
    // Created on first use and given its target once. The closures look up selectedFontAttribute_
    // when called, so opening the panel for another row needs no new target.
    if (!fontPanel_) {
        fontPanel_ = new FontPanel(this);
        fontPanel_->setTarget([this](const zuv::text::Font &font) { changeFont(font); },
                              [this](const auto &change) { changeAttributes(change); });
    }
    const zuv::Value value = attribute.currentValue();
    if (attribute.type() == Attribute::kRichFont) {
        const RichFontValue rich = RichFontValue::fromArchive(value);
        const zuv::text::Font named{rich.valueForInputKey("Rich_Font_Name").toString(),
                                    rich.valueForInputKey("Rich_Font_Size").toReal(12)};
        // An archive without a font of its own falls back on the name and size stored under its
        // input keys.
        fontPanel_->showFont(rich.font().value_or(named), rich.textAttributes());
    } else {
        // A plain font value is looked up by entry: a missing name gives an empty one and a
        // missing size gives 12. Passing no attributes makes the panel hide its effects.
        const zuv::Value *name = value.find("name"), *size = value.find("size");
        fontPanel_->showFont({name ? name->toString() : std::string(), size ? size->toReal(12) : 12},
                             std::nullopt);
    }
    fontPanel_->show();
    fontPanel_->raise();
}

// Does nothing once the attribute is gone or has no component, as the lock and the cast then give
// null.
void QuartzParameterView::changeFont(const zuv::text::Font &font) {
    auto *attribute = dynamic_cast<Attribute *>(selectedFontAttribute_.lock().get());
    AbstractComponent *owner = attribute ? attribute->component() : nullptr;
    if (!owner) return;
    if (attribute->type() == Attribute::kRichFont) {
        // The archive is read, changed and stored again, so what it holds besides the font is
        // carried over. A plain font below is simply replaced.
        RichFontValue rich = RichFontValue::fromArchive(attribute->currentValue());
        rich.setFont(font);
        owner->setValueForKey(rich.archive(), attribute->key());
    } else {
        owner->setValueForKey(ivrent::fontValue(font.postScriptName, font.size), attribute->key());
    }
}

// The panel's change is a function, not a finished value: it is applied to the attributes just
// read from the model, so a colour change leaves the underline and shadow stored there as they
// are. Plain fonts have no such attributes and are skipped.
void QuartzParameterView::changeAttributes(const std::function<void(zuv::text::TextAttributes &)> &change) {
    auto *attribute = dynamic_cast<Attribute *>(selectedFontAttribute_.lock().get());
    AbstractComponent *owner = attribute ? attribute->component() : nullptr;
    if (!owner || attribute->type() != Attribute::kRichFont) return;
    RichFontValue rich = RichFontValue::fromArchive(attribute->currentValue());
    zuv::text::TextAttributes attributes = rich.textAttributes();
    change(attributes);
    rich.setTextAttributes(attributes);
    owner->setValueForKey(rich.archive(), attribute->key());
}

// ---- the controller ----

namespace {

// The composition's properties the document tab shows.
const char *const kCompositionKeys[] = {"duration",        "posterFrameTimepoint", "backgroundMode", "backgroundColor",
                                        "backgroundImage", "backgroundMovie",      "showsSafeZones", "showsRulers",
                                        "stopFrames",      "editorTimepoint"};
// What a selected component announces when a value the component tab shows changes.
const char *const kComponentKeys[] = {"needsUpdate", "startTime", "endTime", "title", "constrainProportions"};

// Times closer than a hundredth can look alike: 1.501 and 1.504 both give "1.50".
QString timeText(double seconds) { return QString::number(seconds, 'f', 2); }

} // namespace

InspectorController::InspectorController(CompositionDocument &document, QWidget *parent)
    : QWidget(parent), document_(document), observer_(std::make_unique<KeyPathObserver>([this](const std::string &) {
          if (!cleanedUp_) updateGroups();
      })),
      changes_(std::make_unique<KeyPathObserver>([this](const std::string &key) {
          // One observer serves the composition's keys and the selected components' keys.
          // Notifications that come while controls are being filled are dropped, which keeps a
          // refresh from starting another.
          if (cleanedUp_ || refreshing_) return;
          // The list is rebuilt for this key alone, because refreshFixedFields() passes over it
          // and a rebuild replaces all its items.
          if (key == "stopFrames") refreshStopFrames();
          refreshFixedFields();
      })) {
    registerInspectorValueTransformers();
    Composition &composition = *document_.composition();
    // Needed before the first refresh, since rows that belong to components are read through it.
    binder_ = std::make_unique<SelectionBinder>(composition);
    tabSelection_ = new ZUVGK2SegmentedControl(this);
    tabSelection_->setSegmentCount(3);
    tabSelection_->setLabel("Component", ComponentTab);
    tabSelection_->setLabel("Permissions", PermissionsTab);
    tabSelection_->setLabel("Document", DocumentTab);
    tabSelection_->setSelected(true, ComponentTab);
    // Made without a parent; the scroll area takes ownership in setWidget().
    inspector_ = new ZUVGK2InspectorView;
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inspector_);
    // The rows are laid out for the width of the inspector's dock; wider frames keep their controls at the right.
    inspector_->resize(280, 600);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(tabSelection_, 0, Qt::AlignHCenter);
    layout->addWidget(scroll);

    // The groups in the inspector's order: the fixed ones of the interface,
    // with the parameter view after the timing group.
    for (const InspectorGroupInterface &description : inspectorInterface()) {
        // The name decides which member remembers the group, and updateGroups() shows and hides
        // groups through those members. A group with an unknown name is built and filled, but no
        // tab switch affects it.
        ZUVGK2InspectorGroup *group = buildGroup(description);
        const std::string &name = description.name;
        if (name == "editorSettingsView") editorSettingsView_ = group;
        else if (name == "transformView") transformView_ = group;
        else if (name == "appearanceView") appearanceView_ = group;
        else if (name == "timingView") {
            timingView_ = group;
            // Added inside this branch to get its place after the timing group. The interface must
            // therefore contain a "timingView", as updateGroups() and cleanUp() use
            // attributesView_ without testing it.
            attributesView_ = new QuartzParameterView(composition, *inspector_);
            inspector_->addGroup(attributesView_, false);
        } else if (name == "permissionView") permissionView_ = group;
        else if (name == "documentTimingView") documentTimingView_ = group;
        else if (name == "backgroundView") backgroundView_ = group;
        else if (name == "overlaySettingsView") overlaySettingsView_ = group;
    }

    // Connected after the first tab was selected, so that selection does not call tabChanged()
    // while the groups are still being built.
    tabSelection_->setTargetAction({this, "tabChanged"});
    NotificationHelper::addObserver(*observer_, "selectedComponentsIndexes", zuv::KeyValueObservingOptionNew, nullptr,
                                    composition);
    for (const char *key : kCompositionKeys)
        NotificationHelper::addObserver(*changes_, key, zuv::KeyValueObservingOptionNew, nullptr, composition);
    // addRow() sets this pointer when it meets a movie row, so it stays null in an interface
    // without one. The binding goes through this object's backgroundMovie property, not through
    // write().
    if (backgroundImageView_) {
        backgroundImageView_->setAcceptsMovies(true);
        zuv::gui::Bindings::bind(*backgroundImageView_, "movieFilename", this, "backgroundMovie");
    }
    // Called separately because the refresh inside updateGroups() does not fill the stop frame
    // list. updateGroups() then sets the visible groups, starts observing the selected components
    // and fills the remaining controls.
    refreshStopFrames();
    updateGroups();
}

InspectorController::~InspectorController() { cleanUp(); }

// Undoes what the constructor and observeSelection() registered. It reads the composition from the
// document, so it has to run before either goes away, and it may be called early, as the
// destructor's second call then returns at once.
void InspectorController::cleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    stopFieldCommits(*this);
    Composition &composition = *document_.composition();
    NotificationHelper::removeObserver(*observer_, "selectedComponentsIndexes", composition);
    for (const char *key : kCompositionKeys) NotificationHelper::removeObserver(*changes_, key, composition);
    // Components are held weakly: one that has been deleted since is skipped, and only those still
    // alive have their observers removed.
    for (const std::weak_ptr<ZUVManagedObject> &observed : observedComponents_)
        if (const std::shared_ptr<ZUVManagedObject> component = observed.lock())
            for (const char *key : kComponentKeys) NotificationHelper::removeObserver(*changes_, key, *component);
    observedComponents_.clear();
    if (backgroundImageView_) zuv::gui::Bindings::unbind(*backgroundImageView_, "movieFilename");
    // The view's own destructor runs only after this one's body, when the children are deleted, so
    // its observing is ended here together with the rest.
    attributesView_->cleanUp();
}

ZUVGK2InspectorGroup *InspectorController::buildGroup(const InspectorGroupInterface &description) {
    ZUVGK2InspectorGroup *group = inspector_->addGroupWithTitle(QString::fromStdString(description.title));
    for (const InspectorRow &row : description.rows) addRow(group, row);
    // The group is fitted after its last row, when its full content is known.
    inspector_->sizeGroupToFitControls(group);
    return group;
}

// Creates a row's control empty and connects its edits; the first values come with
// refreshFixedFields(). The closures copy the row, since they live longer than the reference
// passed in. The pair stored at the end is what later refreshes and look-ups go through.
void InspectorController::addRow(ZUVGK2InspectorGroup *group, const InspectorRow &row) {
    const QString label = QString::fromStdString(row.label);
    QWidget *control = nullptr;
    switch (row.kind) {
    case InspectorRow::Number:
    case InspectorRow::Text: {
        ZUVGK2TextField *field = nullptr;
        inspector_->addTextFieldToGroup(group, label, QString(), nullptr, field);
        const bool number = row.kind == InspectorRow::Number;
        if (number) field->setValidator(new QDoubleValidator(field));
        // A committed text is the model's: later changes show in the field, also while it keeps the keys.
        connect(field, &QLineEdit::editingFinished, this, [this, field, row, number] {
            field->setModified(false);
            write(row, number ? zuv::Value(field->text().toDouble()) : zuv::Value(field->text().toStdString()));
        });
        control = field;
        break;
    }
    case InspectorRow::Checkbox: {
        ZUVGK2Button *box = nullptr;
        inspector_->addCheckboxToGroup(group, label, false, nullptr, box);
        // A mixed box becomes on with the click, as its cell does.
        connect(box, &QPushButton::clicked, this, [this, box, row] {
            const bool on = box->state() == zuv::gui::CellState::On;
            // Keys that start with "permission" take the integers 1 and 0, other flags a bool.
            // This matches the refresh, where a permission can also read as -1 for some.
            write(row, row.key.starts_with("permission") ? zuv::Value(int64_t(on ? 1 : 0)) : zuv::Value(on));
        });
        control = box;
        break;
    }
    case InspectorRow::PopUp: {
        ZUVGK2PopUpButton *popup = nullptr;
        inspector_->addPopupButtonToGroup(group, label, nullptr, popup);
        for (const std::string &item : row.items) popup->addItemWithTitle(QString::fromStdString(item));
        connect(popup, &zuv::gui::PopUpButton::selectionChanged, this, [this, row](int index) {
            // Refreshing selects items as well, and that must not count as the user's choice.
            if (!refreshing_) write(row, zuv::Value(int64_t(index)));
        });
        control = popup;
        break;
    }
    case InspectorRow::ColorWell: {
        ZUVGK2ColorWell *well = nullptr;
        inspector_->addColorWellToGroup(group, label, zuv::Color::rgb(0, 0, 0, 1), false, nullptr, well);
        // The action names only the control, so fixedControlChanged() finds the row by searching
        // bindings_.
        well->setTargetAction({this, "fixedControlChanged"});
        control = well;
        break;
    }
    case InspectorRow::Image:
    case InspectorRow::Movie: {
        ZUVGK2ImageView *image = nullptr;
        inspector_->addImageViewToGroup(group, label, QImage(), nullptr, image);
        image->setTargetAction({this, "fixedControlChanged"});
        // Remembered for the constructor, which binds the view's movie path once all groups exist.
        if (row.kind == InspectorRow::Movie) backgroundImageView_ = image;
        control = image;
        break;
    }
    case InspectorRow::Button: {
        ZUVGK2Button *button = nullptr;
        inspector_->addButtonToGroup(group, label, QString::fromStdString(row.title), nullptr, button);
        const std::string action = row.key;
        connect(button, &QPushButton::clicked, this, [this, action] { performAction(action); });
        control = button;
        break;
    }
    case InspectorRow::AttributePermissions: {
        const QRect rect = inspector_->createLabelInGroup(group, label, nullptr, 120);
        // The table has no ready-made row in the kit, so it is placed by hand in the rectangle
        // that came back with the label.
        attributePermissionList_ = new ZUVGK2TableView(group);
        attributePermissionList_->setGeometry(rect);
        attributePermissionModel_ = new QStandardItemModel(0, 1, attributePermissionList_);
        attributePermissionModel_->setHorizontalHeaderLabels({"Input"});
        attributePermissionList_->setModel(attributePermissionModel_);
        attributePermissionList_->verticalHeader()->hide();
        attributePermissionList_->horizontalHeader()->setStretchLastSection(true);
        ZUVGK2InspectorView::prepareControl(attributePermissionList_);
        attributePermissionList_->show();
        // A check written to the input of that key of every selected component.
        connect(attributePermissionModel_, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
            // Filling the list changes items too, and without this test each refresh would write
            // its own check marks back to the model.
            if (refreshing_) return;
            // The visible text is a title with its underscores replaced, so the real key travels
            // in the item's user data.
            const std::string key = item->data(Qt::UserRole).toString().toStdString();
            const bool on = item->checkState() == Qt::Checked;
            // Components that lack an input of this key are passed over. The click leaves the item
            // fully on or off, and that one state goes to all the others.
            for (QuartzComponent *component : binder_->selection())
                if (Attribute *attribute = component->attributeForKey(key)) attribute->setValue(zuv::Value(on), "permissionToChange");
            // Reads everything back, so the check marks and the other permission rows agree with
            // what is now stored.
            refreshFixedFields();
        });
        control = attributePermissionList_;
        break;
    }
    case InspectorRow::StopFrames: {
        const QRect rect = inspector_->createLabelInGroup(group, label, nullptr, 96);
        stopFrameList_ = new ZUVGK2TableView(group);
        stopFrameList_->setGeometry(rect);
        stopFrameModel_ = new QStandardItemModel(0, 2, stopFrameList_);
        stopFrameModel_->setHorizontalHeaderLabels({"Time", "Trigger"});
        stopFrameList_->setModel(stopFrameModel_);
        stopFrameList_->setSelectionBehavior(QAbstractItemView::SelectRows);
        // One whole row at a time, which is what removeStopFrame() relies on when it takes the
        // first selected row.
        stopFrameList_->setSelectionMode(QAbstractItemView::SingleSelection);
        stopFrameList_->verticalHeader()->hide();
        stopFrameList_->horizontalHeader()->resizeSection(0, 48);
        stopFrameList_->horizontalHeader()->setStretchLastSection(true);
        stopFrameList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ZUVGK2InspectorView::prepareControl(stopFrameList_);
        stopFrameList_->show();
        // The trigger text is the one column edited here.
        connect(stopFrameModel_, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
            // Items set during a refresh are ignored, as are changes in the time column.
            if (refreshing_ || item->column() != 1) return;
            // A row number means a position in the time-sorted list, so the frames are fetched in
            // that same order. The bounds test covers a table that still has more rows than there
            // are frames.
            const std::vector<StopFrame *> frames = stopFrames();
            if (size_t(item->row()) < frames.size())
                frames[size_t(item->row())]->setValue(zuv::Value(item->text().toStdString()), "triggerInformation");
        });
        control = stopFrameList_;
        break;
    }
    }
    // Keeps the row beside its control for every kind. The static casts in refreshFixedFields()
    // depend on the control's class matching the row's kind as chosen above.
    bindings_.push_back({row, control});
}

void InspectorController::fixedControlChanged(QObject *sender) {
    for (const Binding &b : bindings_) {
        // Compares addresses; the first match is the only one, as addRow() records a control once,
        // and the loop ends with it.
        if (b.control != sender) continue;
        if (auto *well = qobject_cast<ZUVGK2ColorWell *>(sender)) {
            write(b.row, ivrent::colorValue(well->color()));
        } else if (auto *image = qobject_cast<ZUVGK2ImageView *>(sender)) {
            // The movie view writes its path through its binding; its picture is only the movie's poster.
            if (b.row.kind == InspectorRow::Image)
                write(b.row, image->image().isNull() ? zuv::Value()
                                                     : ivrent::imageValue(pictureFromQImage(image->image())));
        }
        return;
    }
}

// The common way from a fixed row to the model. Component rows go to the whole selection;
// composition rows go to their own setter where there is one, otherwise by key.
void InspectorController::write(const InspectorRow &row, const zuv::Value &value) {
    if (refreshing_) return;
    // A field left without a change (its focus moving on) writes nothing.
    if (const std::optional<zuv::Value> shown = read(row); shown && *shown == value) return;
    Composition &composition = *document_.composition();
    if (!row.ofComposition) {
        binder_->setValue(value, row.key);
    } else if (row.key == "backgroundColor") {
        composition.setBackgroundColor(value);
    } else if (row.key == "duration") {
        // A negative length is raised to zero: typing -3 passes 0 to setDuration(). The refresh
        // below can then correct the field even while it has the focus, because its commit handler
        // has already cleared the modified flag.
        composition.setDuration(std::max(0.0, value.toReal()));
    } else {
        composition.setValue(value, row.key);
    }
    refreshFixedFields();
}

// A composition row always has a value, possibly null. A component row gives nullopt for an empty
// selection or for values that differ.
std::optional<zuv::Value> InspectorController::read(const InspectorRow &row) const {
    if (row.ofComposition) return document_.composition()->valueForKey(row.key);
    return binder_->value(row.key);
}

// The key alone may not be enough to find a row, since a component and the composition can use the
// same one. Returns null when no row matches.
QWidget *InspectorController::controlForKey(const std::string &key, bool ofComposition) const {
    for (const Binding &b : bindings_)
        if (b.row.key == key && b.row.ofComposition == ofComposition) return b.control;
    return nullptr;
}

// Copies the model into all fixed controls, including those in hidden groups. The guard puts back
// the earlier value of refreshing_ and not simply false, so a refresh started inside another does
// not lift the outer one's protection.
void InspectorController::refreshFixedFields() {
    const QScopedValueRollback<bool> guard(refreshing_, true);
    for (const Binding &b : bindings_) {
        const InspectorRow &row = b.row;
        const std::optional<zuv::Value> value = read(row);
        // There is one composition, so only component rows can hold several values.
        const bool multiple = !row.ofComposition && binder_->isMultiple(row.key);
        // Writes are held back while refreshing (refreshing_), so no signal needs blocking.
        switch (row.kind) {
        case InspectorRow::Number:
        case InspectorRow::Text: {
            auto *field = static_cast<ZUVGK2TextField *>(b.control);
            field->setPlaceholderText(multiple ? "Multiple Values" : QString());
            // Only a changed text is set (playing refreshes often), and never over the user's typing.
            const QString text = value ? displayText(*value) : QString();
            // Typing sets the modified flag; setText() and the commit handlers clear it. A
            // half-typed "12" in the focused field is thus left alone while playback refreshes,
            // and is replaced again after its commit.
            if (text != field->text() && (!field->hasFocus() || !field->isModified())) field->setText(text);
            break;
        }
        case InspectorRow::Checkbox: {
            // The permissions read as -1 (some), 0 (none) or 1 (all); a flag as itself.
            const int64_t state = !value ? (multiple ? -1 : 0) : value->isBool() ? (value->toBool() ? 1 : 0) : value->toInteger();
            // Two components with the flag on and off have no common value, which gives -1 and a
            // mixed box. With nothing selected the state is 0 and the box is off.
            static_cast<ZUVGK2Button *>(b.control)->setState(state < 0   ? zuv::gui::CellState::Mixed
                                                             : state > 0 ? zuv::gui::CellState::On
                                                                         : zuv::gui::CellState::Off);
            break;
        }
        case InspectorRow::PopUp:
            // Without a common value the menu shows its first item.
            static_cast<ZUVGK2PopUpButton *>(b.control)->selectItemAtIndex(value ? int(value->toInteger()) : 0);
            break;
        case InspectorRow::ColorWell: {
            const std::optional<zuv::Color> colour = value ? ivrent::colorFromValue(*value) : std::nullopt;
            static_cast<ZUVGK2ColorWell *>(b.control)->setColor(colour.value_or(zuv::Color::rgb(0, 0, 0, 1)));
            break;
        }
        case InspectorRow::Image: {
            const std::optional<zuv::Image> picture = value ? ivrent::imageFromValue(*value) : std::nullopt;
            auto *image = static_cast<ZUVGK2ImageView *>(b.control);
            const QImage shown = picture ? qImageFromPicture(*picture) : QImage();
            if (shown.isNull() != image->image().isNull() || shown.size() != image->image().size()) image->setImage(shown);
            break;
        }
        case InspectorRow::Movie: {
            auto *image = static_cast<ZUVGK2ImageView *>(b.control);
            const QString path = value ? QString::fromStdString(value->toString()) : QString();
            // Refreshes are frequent and a poster has to be read from the movie, so it is fetched
            // only when the path differs. An empty path, or a movie that yields no poster, clears
            // the picture.
            if (path != image->movieFilename()) {
                image->setMovieFilename(path);
                const std::optional<QImage> poster =
                    path.isEmpty() ? std::nullopt : zuvgk2MoviePosterImage({path.toStdString()});
                image->setImage(poster.value_or(QImage()));
            }
            break;
        }
        case InspectorRow::AttributePermissions:
            refreshAttributePermissions();
            break;
        // A button has no value, and the stop frame list has its own refresh.
        case InspectorRow::Button:
        case InspectorRow::StopFrames:
            break;
        }
    }
}

// The inputs listed for permissions come from one component, the composition's first selected or
// else the front of the selection. Others matter only when the check states are counted.
std::vector<Attribute *> InspectorController::permissionAttributes() const {
    const std::vector<QuartzComponent *> selected = binder_->selection();
    std::vector<Attribute *> shown;
    if (selected.empty()) return shown;
    QuartzComponent *first = document_.composition()->firstSelected();
    const std::vector<Attribute *> own = (first ? first : selected.front())->nonStandardAttributes();
    // The title-sorted list supplies the order, and nonStandardAttributes() decides membership.
    // Inputs without a quartzAttribute() and those whose key starts with an underscore are left
    // out.
    for (Attribute *attribute : (first ? first : selected.front())->attributesSortedByTitle())
        if (std::find(own.begin(), own.end(), attribute) != own.end() && attribute->quartzAttribute() &&
            !attribute->key().starts_with('_'))
            shown.push_back(attribute);
    return shown;
}

// Must run with refreshing_ set, as it does from refreshFixedFields(): setting items and check
// states emits itemChanged, whose handler would otherwise write to the model.
void InspectorController::refreshAttributePermissions() {
    if (!attributePermissionModel_) return;
    const std::vector<Attribute *> shown = permissionAttributes();
    // Surplus rows are dropped here, and new rows start without an item, which the loop then
    // creates.
    attributePermissionModel_->setRowCount(int(shown.size()));
    for (size_t i = 0; i < shown.size(); ++i) {
        // Checked when every selected component lets the operator change that input, partly when some do.
        const std::string key = shown[i]->key();
        // With three components selected, two of them having the input and one of those allowing
        // changes, count is 2 and allowed is 1, so the box is partly checked. The component
        // without the input does not count.
        int allowed = 0, count = 0;
        for (QuartzComponent *component : binder_->selection())
            if (const Attribute *attribute = component->attributeForKey(key)) {
                ++count;
                allowed += attribute->permissionToChange() ? 1 : 0;
            }
        // A row already showing the input keeps its item (a check may be arriving through it).
        QStandardItem *item = attributePermissionModel_->item(int(i), 0);
        if (!item || item->data(Qt::UserRole).toString().toStdString() != key) {
            item = new QStandardItem(QString::fromStdString(shown[i]->title()).replace('_', ' '));
            item->setEditable(false);
            item->setCheckable(true);
            // The itemChanged handler reads the key from here.
            item->setData(QString::fromStdString(key), Qt::UserRole);
            attributePermissionModel_->setItem(int(i), 0, item);
        }
        item->setCheckState(allowed == 0 ? Qt::Unchecked : allowed == count ? Qt::Checked : Qt::PartiallyChecked);
    }
}

// The one order shared by filling the list, editing a trigger and removing a frame. The sort is
// stable, so frames at the same time keep the order the composition gives them and a row number
// stays meaningful.
std::vector<StopFrame *> InspectorController::stopFrames() const {
    std::vector<StopFrame *> frames = document_.composition()->stopFrames();
    std::stable_sort(frames.begin(), frames.end(),
                     [](const StopFrame *a, const StopFrame *b) { return a->timepoint() < b->timepoint(); });
    return frames;
}

void InspectorController::refreshStopFrames() {
    if (!stopFrameModel_) return;
    // Sets its own guard, because it is also called outside refreshFixedFields(), and new items
    // would otherwise be taken for edited trigger texts.
    const QScopedValueRollback<bool> guard(refreshing_, true);
    const std::vector<StopFrame *> frames = stopFrames();
    stopFrameModel_->setRowCount(int(frames.size()));
    for (size_t i = 0; i < frames.size(); ++i) {
        auto *time = new QStandardItem(timeText(frames[i]->timepoint()));
        time->setEditable(false);
        stopFrameModel_->setItem(int(i), 0, time);
        stopFrameModel_->setItem(int(i), 1, new QStandardItem(QString::fromStdString(frames[i]->triggerInformation())));
    }
}

// The action is the key of a button row; a name not listed here does nothing.
void InspectorController::performAction(const std::string &action) {
    if (action == "addStopFrame") addStopFrame();
    else if (action == "removeStopFrame") removeStopFrame();
    else if (action == "addRuler") addRuler();
    else if (action == "setPosterFrame") setPosterFrame();
}

void InspectorController::addStopFrame() {
    document_.addStopFrame();
    // The list is rebuilt directly and does not wait for a notification.
    refreshStopFrames();
}

// Does nothing without a selected row. The row is checked against the frames fetched now, since
// the table may be older than the model.
void InspectorController::removeStopFrame() {
    const QModelIndexList chosen = stopFrameList_ ? stopFrameList_->selectionModel()->selectedRows() : QModelIndexList();
    if (chosen.isEmpty()) return;
    const std::vector<StopFrame *> frames = stopFrames();
    const size_t row = size_t(chosen.front().row());
    if (row >= frames.size()) return;
    ZUVManagedObjectContext &context = document_.managedObjectContext();
    context.deleteObject(frames[row]);
    // The deletion is carried through before the refresh, so that the list read back is the one
    // without the frame.
    context.processPendingChanges();
    refreshStopFrames();
}

void InspectorController::addRuler() { document_.composition()->addRulerAtPosition(0, false); }

// Takes the editor's present time. The poster field follows by itself, as its key is among those
// observed on the composition.
void InspectorController::setPosterFrame() {
    Composition &composition = *document_.composition();
    composition.setValue(zuv::Value(composition.editorTimepoint()), "posterFrameTimepoint");
}

QString InspectorController::backgroundMovie() const {
    return QString::fromStdString(document_.composition()->valueForKey("backgroundMovie").toString());
}

// An empty path is stored as null, so clearing the movie view leaves the composition without a
// movie.
void InspectorController::setBackgroundMovie(const QString &path) {
    Composition &composition = *document_.composition();
    composition.setValue(path.isEmpty() ? zuv::Value() : zuv::Value(path.toStdString()), "backgroundMovie");
}

// Moves the observers from the previous selection to the present one. The old ones are removed
// first, so a component that stays selected is not observed twice, and the list built here is what
// cleanUp() later works through.
void InspectorController::observeSelection() {
    for (const std::weak_ptr<ZUVManagedObject> &observed : observedComponents_)
        if (const std::shared_ptr<ZUVManagedObject> component = observed.lock())
            for (const char *key : kComponentKeys) NotificationHelper::removeObserver(*changes_, key, *component);
    observedComponents_.clear();
    for (QuartzComponent *component : binder_->selection()) {
        for (const char *key : kComponentKeys)
            NotificationHelper::addObserver(*changes_, key, zuv::KeyValueObservingOptionNew, nullptr, *component);
        observedComponents_.push_back(component->weak_from_this());
    }
}

// Sets all three segments, so that the previous tab is switched off along with the new one being
// switched on.
void InspectorController::selectTab(int tab) {
    for (int segment = 0; segment < 3; ++segment) tabSelection_->setSelected(segment == tab, segment);
    updateGroups();
}

// Brings the whole inspector in line with the current tab and selection; both kinds of change end
// up here.
void InspectorController::updateGroups() {
    Composition &composition = *document_.composition();
    const int tab = tabSelection_->selectedSegment();
    const std::vector<QuartzComponent *> selected = composition.selectedComponents();
    const size_t n = selected.size();
    // True when every selected component comes from the same composition file, which is trivially
    // so for one, and false for none.
    bool sameFile = n > 0;
    for (const QuartzComponent *c : selected) sameFile = sameFile && c->compositionFilename() == selected[0]->compositionFilename();
    const bool componentTab = tab == ComponentTab && n > 0;
    for (ZUVGK2InspectorGroup *group : {editorSettingsView_, transformView_, appearanceView_, timingView_})
        inspector_->groupVisible(group, componentTab);
    // Several components show their inputs together only if they share a file: two made from one
    // file do, two from different files do not.
    inspector_->groupVisible(attributesView_, tab == ComponentTab && (n == 1 || (n > 1 && sameFile)));
    // Depends on the tab alone, so the permissions stay visible with nothing selected.
    inspector_->groupVisible(permissionView_, tab == PermissionsTab);
    for (ZUVGK2InspectorGroup *group : {documentTimingView_, backgroundView_, overlaySettingsView_})
        inspector_->groupVisible(group, tab == DocumentTab);
    // The shared font and colour panels go with the groups they served.
    if (fontPanel()) fontPanel()->hide();
    if (QColorDialog *colours = ZUVGK2ColorWell::sharedColorPanel(); colours && colours->isVisible()) colours->hide();
    // Observing starts before the controls are filled, so a component's changes after this point
    // are noticed. The parameter rows are rebuilt even while their group is hidden.
    observeSelection();
    attributesView_->prepareParameterView();
    refreshFixedFields();
}

} // namespace ivrent
