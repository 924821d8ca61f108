#include "InspectorController.h"

#include "Attribute.h"
#include "CanvasLayers.h"
#include "Composition.h"
#include "CompositionDocument.h"
#include "InspectorValueTransformers.h"
#include "ModelValues.h"
#include "NotificationHelper.h"
#include "QuartzComponent.h"
#include "ZUVGK2ColorWell.h"
#include "ZUVGK2ImageView.h"
#include "ZUVGK2PopUpButton.h"
#include "ZUVGK2SegmentedControl.h"
#include "ZUVGK2TextField.h"
#include "ZUVGUIKit2.h"
#include "ZUVTextFonts.h"

#include <QApplication>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

// The inputs the transform, appearance and editor-settings groups edit.
const std::set<std::string> kGroupKeys = {"inputWidth", "inputHeight", "originX", "originY", "opacity",
                                          "zRotation", "marginX", "marginY", "visibleInCompositionEditor"};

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

bool SelectionBinder::isMultiple(const std::string &key) const { return selection().size() > 1 && !value(key); }

void SelectionBinder::setValue(const zuv::Value &value, const std::string &key) const {
    for (QuartzComponent *c : selection()) c->setValueForKey(value, key);
}

// ---- small controls ----

YXStepper::YXStepper(QWidget *parent) : zuv::gui::Stepper(parent) { setFocusPolicy(Qt::NoFocus); }
YXButton::YXButton(QWidget *parent) : ZUVGK2Button(parent) { setFocusPolicy(Qt::NoFocus); }

// ---- text panel ----

void TextPanelView::keyPressEvent(QKeyEvent *event) {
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
    connect(textView_, &QTextEdit::textChanged, this, [this] {
        if (changed_) changed_(stringValue());
    });
}

QString TextPanel::stringValue() const { return textView_->toPlainText(); }

void TextPanel::setStringValue(const QVariant &value) {
    const QSignalBlocker block(textView_);
    textView_->setPlainText(value.typeId() == QMetaType::QString ? value.toString() : QString());
}

void TextPanel::stopModal(bool cancelled) { done(cancelled ? 0 : 1); }

// ---- parameter view ----

QuartzParameterView::QuartzParameterView(Composition &composition, ZUVGK2InspectorView &inspector, QWidget *parent)
    : ZUVGK2InspectorGroup(parent), composition_(composition), inspector_(inspector), binder_(composition),
      observer_(std::make_unique<KeyPathObserver>([this](const std::string &) {
          if (!cleanedUp_) prepareParameterView();
      })),
      textPanel_(new TextPanel(this)) {
    setTitle("Attributes");
    NotificationHelper::addObserver(*observer_, "selectedComponentsIndexes", zuv::KeyValueObservingOptionNew, nullptr,
                                    composition_);
}

QuartzParameterView::~QuartzParameterView() { cleanUp(); }

void QuartzParameterView::cleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    NotificationHelper::removeObserver(*observer_, "selectedComponentsIndexes", composition_);
}

QStringList QuartzParameterView::labels() const {
    QStringList out;
    for (const ZUVGK2TextField *label : labelFields_) out << label->stringValue();
    return out;
}

void QuartzParameterView::prepareParameterView() {
    shown_.clear();
    labelFields_.clear();
    inspector_.removeAllControlsInGroup(this);

    // The first attribute of each key that no other group edits.
    const std::vector<QuartzComponent *> selected = binder_.selection();
    std::set<std::string> seen;
    for (QuartzComponent *component : selected)
        for (Attribute *a : component->attributes()) {
            const std::string key = a->key();
            if (kGroupKeys.count(key) || a->type() == Attribute::kVideoInputImage || a->type() == Attribute::kRichFont ||
                key.rfind('_', 0) == 0 || !seen.insert(key).second)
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
        std::sort(shown_.begin(), shown_.end(), [](const Attribute *a, const Attribute *b) { return a->key() < b->key(); });
        for (Attribute *a : shown_) {
            QString label = QString::fromStdString(a->label());
            label.replace('_', ' ');
            addControl(*a, label);
        }
    }
    inspector_.sizeGroupToFitControls(this);
    inspector_.updateKeyViewsAndSelectFirstControl(false);
}

void QuartzParameterView::addControl(Attribute &attribute, const QString &label) {
    const std::string key = attribute.key();
    const std::optional<zuv::Value> value = binder_.value(key);
    const bool multiple = binder_.isMultiple(key);
    ZUVGK2TextField *labelField = nullptr;
    auto textField = [&](ZUVGK2TextField *field) {
        if (multiple) field->setPlaceholderText("Multiple Values");
        const bool number = attribute.type() == Attribute::kIndex || attribute.type() == Attribute::kNumber;
        if (number) field->setValidator(new QDoubleValidator(field));
        connect(field, &QLineEdit::editingFinished, this, [this, field, key, number] {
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
        const bool path = attribute.type() != Attribute::kString;
        connect(extra, &QPushButton::clicked, this, [this, target, path, key] {
            if (!path) return showTextPanel(*target);
            const QString file = QFileDialog::getOpenFileName(this);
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
        inspector_.addCheckboxToGroup(this, label, value && value->toBool(), &labelField, box);
        connect(box, &QPushButton::clicked, this, [this, box, key] { binder_.setValue(zuv::Value(box->isChecked()), key); });
        break;
    }
    case Attribute::kMenuIndex: {
        ZUVGK2PopUpButton *popup = nullptr;
        inspector_.addPopupButtonToGroup(this, label, &labelField, popup);
        const zuv::Value possible = attribute.valueForKey("possibleValues");
        if (const zuv::Value::Array *items = possible.array())
            for (const zuv::Value &item : *items) popup->addItemWithTitle(QString::fromStdString(item.toString()));
        if (value) popup->selectItemAtIndex(int(value->toInteger()));
        connect(popup, &zuv::gui::PopUpButton::selectionChanged, this,
                [this, key](int index) { binder_.setValue(zuv::Value(int64_t(index)), key); });
        break;
    }
    case Attribute::kColor: {
        ZUVGK2ColorWell *well = nullptr;
        const std::optional<zuv::Color> colour = value ? ivrent::colorFromValue(*value) : std::nullopt;
        inspector_.addColorWellToGroup(this, label, colour.value_or(zuv::Color::rgb(0, 0, 0, 1)), false, &labelField,
                                       well);
        controlKeys_[well] = key;
        well->setTargetAction({this, "controlChanged"});
        break;
    }
    case Attribute::kImage: {
        ZUVGK2ImageView *image = nullptr;
        const std::optional<zuv::Image> picture = value ? ivrent::imageFromValue(*value) : std::nullopt;
        inspector_.addImageViewToGroup(this, label, picture ? qImageFromPicture(*picture) : QImage(), &labelField, image);
        controlKeys_[image] = key;
        image->setTargetAction({this, "controlChanged"});
        break;
    }
    case Attribute::kFont: {
        ZUVGK2Button *button = nullptr;
        inspector_.addButtonToGroup(this, label, "Choose...", &labelField, button);
        Attribute *target = &attribute;
        connect(button, &QPushButton::clicked, this, [this, target] { showFontPanel(*target); });
        break;
    }
    case Attribute::kRichText: {
        ZUVGK2TextView *text = nullptr;
        inspector_.addTextViewToGroup(this, label, QString(), 3, &labelField, text);
        if (value) textDocumentFromRTF(value->toString(), *text->document());
        connect(text, &QTextEdit::textChanged, this,
                [this, text, key] { binder_.setValue(zuv::Value(rtfFromTextDocument(*text->document())), key); });
        break;
    }
    default:
        return;
    }
    if (labelField) {
        labelField->setToolTip(label);
        labelFields_.push_back(labelField);
    }
}

// A colour well or image view changed: its value goes to every selected component.
void QuartzParameterView::controlChanged(QObject *sender) {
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

void QuartzParameterView::showTextPanel(Attribute &attribute) {
    AbstractComponent *owner = attribute.component();
    if (!owner) return;
    const std::string key = attribute.key();
    const zuv::Value kept = attribute.currentValue();
    textPanel_->setStringValue(QString::fromStdString(kept.toString()));
    textPanel_->setWindowTitle(QString::fromStdString(attribute.label()));
    // The canvas follows the typing; cancelling puts the kept string back.
    textPanel_->setTextChanged([owner, key](const QString &text) { owner->setValueForKey(zuv::Value(text.toStdString()), key); });
    const int code = textPanel_->exec();
    textPanel_->setTextChanged(nullptr);
    if (code != 1) owner->setValueForKey(kept, key);
}

void QuartzParameterView::showFontPanel(Attribute &attribute) {
    selectedFontAttribute_ = &attribute;
    if (!fontPanel_) {
        fontPanel_ = new QFontDialog(this);
        fontPanel_->setModal(false);
        fontPanel_->setOption(QFontDialog::NoButtons);
        connect(fontPanel_, &QFontDialog::currentFontChanged, this, [this](const QFont &font) {
            Attribute *a = selectedFontAttribute_;
            if (!a || !a->component()) return;
            std::string postScript;
            zuv::text::resolveFont(font.family().toStdString(), &postScript);
            a->component()->setValueForKey(zuv::Value(postScript), a->key());
        });
    }
    if (const auto face = zuv::text::faceForName(attribute.currentValue().toString()))
        fontPanel_->setCurrentFont(QFont(QString::fromStdString(face->family)));
    fontPanel_->show();
    fontPanel_->raise();
}

// ---- the controller ----

InspectorController::InspectorController(CompositionDocument &document, QWidget *parent)
    : QWidget(parent), document_(document), observer_(std::make_unique<KeyPathObserver>([this](const std::string &) {
          if (!cleanedUp_) updateGroups();
      })) {
    registerInspectorValueTransformers();
    Composition &composition = *document_.composition();
    binder_ = std::make_unique<SelectionBinder>(composition);
    tabSelection_ = new ZUVGK2SegmentedControl(this);
    tabSelection_->setSegmentCount(3);
    tabSelection_->setLabel("Component", ComponentTab);
    tabSelection_->setLabel("Permissions", PermissionsTab);
    tabSelection_->setLabel("Document", DocumentTab);
    tabSelection_->setSelected(true, ComponentTab);
    inspector_ = new ZUVGK2InspectorView;
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inspector_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(tabSelection_, 0, Qt::AlignHCenter);
    layout->addWidget(scroll);

    editorSettingsView_ = fixedGroup("Editor Settings", {{"Visible", "visibleInCompositionEditor"}});
    transformView_ = fixedGroup("Transform", {{"X", "originX"}, {"Y", "originY"}, {"Width", "inputWidth"},
                                              {"Height", "inputHeight"}, {"Rotation", "zRotation"}});
    appearanceView_ = fixedGroup("Appearance", {{"Opacity", "opacityHumanReadable"}, {"Margin X", "marginX"},
                                                {"Margin Y", "marginY"}});
    timingView_ = fixedGroup("Timing", {{"Start", "startTime"}, {"End", "endTime"}});
    attributesView_ = new QuartzParameterView(composition, *inspector_);
    inspector_->addGroup(attributesView_, false);
    permissionView_ = fixedGroup("Permissions", {{"Move", "permissionToMove"}, {"Resize", "permissionToResize"},
                                                 {"Change", "permissionToChangeAttributes"}});
    documentTimingView_ = fixedGroup("Document Timing", {{"Duration", "=duration"}, {"Poster Frame", "=posterFrameTimepoint"}});
    backgroundView_ = fixedGroup("Background", {{"Mode", "=backgroundMode"}, {"Movie", "=backgroundMovie"}});
    overlaySettingsView_ = fixedGroup("Overlay Settings", {{"Safe Areas", "=showsSafeZones"}});

    tabSelection_->setTargetAction({this, "tabChanged"});
    NotificationHelper::addObserver(*observer_, "selectedComponentsIndexes", zuv::KeyValueObservingOptionNew, nullptr,
                                    composition);
    updateGroups();
}

InspectorController::~InspectorController() { cleanUp(); }

void InspectorController::cleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    NotificationHelper::removeObserver(*observer_, "selectedComponentsIndexes", *document_.composition());
    attributesView_->cleanUp();
}

ZUVGK2InspectorGroup *InspectorController::fixedGroup(const QString &title,
                                                      const std::vector<std::pair<QString, std::string>> &fields) {
    ZUVGK2InspectorGroup *group = inspector_->addGroupWithTitle(title);
    for (const auto &[label, key] : fields) {
        ZUVGK2TextField *field = nullptr;
        inspector_->addTextFieldToGroup(group, label, QString(), nullptr, field);
        const bool ofComposition = key.front() == '=';
        const std::string name = ofComposition ? key.substr(1) : key;
        fields_.push_back({field, name, ofComposition});
        connect(field, &QLineEdit::editingFinished, this, [this, field, name, ofComposition] {
            bool number = false;
            const double n = field->text().toDouble(&number);
            const zuv::Value value = number ? zuv::Value(n) : zuv::Value(field->text().toStdString());
            if (ofComposition)
                document_.composition()->setValue(value, name);
            else
                binder_->setValue(value, name);
        });
    }
    inspector_->sizeGroupToFitControls(group);
    return group;
}

void InspectorController::refreshFixedFields() {
    for (const Field &f : fields_) {
        const std::optional<zuv::Value> value = f.ofComposition
                                                    ? std::optional<zuv::Value>(document_.composition()->valueForKey(f.key))
                                                    : binder_->value(f.key);
        f.field->setPlaceholderText(!f.ofComposition && binder_->isMultiple(f.key) ? "Multiple Values" : QString());
        f.field->setText(value ? displayText(*value) : QString());
    }
}

void InspectorController::selectTab(int tab) {
    for (int segment = 0; segment < 3; ++segment) tabSelection_->setSelected(segment == tab, segment);
    updateGroups();
}

void InspectorController::updateGroups() {
    Composition &composition = *document_.composition();
    const int tab = tabSelection_->selectedSegment();
    const std::vector<QuartzComponent *> selected = composition.selectedComponents();
    const size_t n = selected.size();
    bool sameFile = n > 0;
    for (const QuartzComponent *c : selected) sameFile = sameFile && c->compositionFilename() == selected[0]->compositionFilename();
    const bool componentTab = tab == ComponentTab && n > 0;
    for (ZUVGK2InspectorGroup *group : {editorSettingsView_, transformView_, appearanceView_, timingView_})
        inspector_->groupVisible(group, componentTab);
    inspector_->groupVisible(attributesView_, tab == ComponentTab && (n == 1 || (n > 1 && sameFile)));
    inspector_->groupVisible(permissionView_, tab == PermissionsTab);
    for (ZUVGK2InspectorGroup *group : {documentTimingView_, backgroundView_, overlaySettingsView_})
        inspector_->groupVisible(group, tab == DocumentTab);
    attributesView_->prepareParameterView();
    refreshFixedFields();
}

void InspectorController::setPosterFrame() {
    Composition &composition = *document_.composition();
    composition.setValue(zuv::Value(composition.editorTimepoint()), "posterFrameTimepoint");
}

} // namespace ivrent
