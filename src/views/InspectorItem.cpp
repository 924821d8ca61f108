#include "views/InspectorItem.h"

#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVColorWell.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVInspectorView.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectMetadata.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVStringHelpers.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextLabel.h"
#include "guikit/ZUVTextView.h"
#include "guikit/ZUVTimecodeField.h"
#include "guikit/ZUVTouchpadView.h"

#include <QEvent>

#include <array>
#include <cmath>

namespace {

constexpr const char *kInfiniteTrackPrefix = "zuvInfiniteTrack";

bool isTrackKey(std::string_view key) {
    return key == "zuvTrack" || key == "zuvDefaultVTrack" || key == "zuvDefaultGTrack";
}
bool isEventKey(std::string_view key) { return key == "zuvStartEvent" || key == "zuvEndEvent"; }

// The lines of a multi-line string key, or 0.
int multilineLines(std::string_view key) {
    for (int lines = 2; lines <= 5; ++lines)
        if (key.starts_with("ZUV" + std::to_string(lines) + "LString")) return lines;
    return 0;
}

// Keys a playing node keeps fixed while it is on air.
bool readOnlyWhilePlaying(std::string_view key) {
    static const std::array<std::string_view, 7> keys{"zuvStart",          "zuvInPoint",      "zuvContainerType",
                                                      "zuvTrack",          "zuvInfiniteLength", "zuvPlaybackSpeed",
                                                      "zuvPlaybackDeinterlace"};
    for (auto k : keys)
        if (k == key) return true;
    return false;
}

bool isEventResource(ZUVProjectResourceType type) { return type == 6 || type == 11 || type == 12; }

QStringList toQStringList(const std::vector<std::string> &names) {
    QStringList list;
    for (const auto &n : names) list << QString::fromStdString(n);
    return list;
}

void setControlEnabled(QWidget *control, bool enabled) {
    if (!control) return;
    if (auto *field = qobject_cast<ZUVTextField *>(control)) {
        field->setEditable(enabled);
    } else if (auto *text = qobject_cast<ZUVTextView *>(control)) {
        text->setReadOnly(!enabled);
    } else if (auto *button = qobject_cast<ZUVButton *>(control)) {
        button->setEnabled(enabled);
    } else if (auto *pad = qobject_cast<ZUVTouchpadView *>(control)) {
        pad->setEnabled(enabled);
    } else {
        control->setEnabled(enabled);
    }
}

} // namespace

InspectorItemDelegate::~InspectorItemDelegate() = default;

InspectorItem::InspectorItem(NodeList nodes, ZUVProjectAttribute::Ptr attribute, std::string key,
                             ZUVProjectClient *project, const ZUVGUIResources *resources)
    : nodes_(std::move(nodes)), attribute_(std::move(attribute)), key_(std::move(key)), project_(project),
      resources_(resources ? resources : &ZUVGUIResources::sharedResources()) {
    if (attribute_->name()) {
        name_ = QString::fromStdString(*attribute_->name());
    } else if (key_.starts_with(kInfiniteTrackPrefix)) {
        const auto context = project_ ? project_->playingContextForTrack(key_.substr(16)) : nullptr;
        name_ = QStringLiteral("Hide ") + (context ? QString::fromStdString(context->name()) : QString());
    } else if (attribute_->flags() & 0x20) {
        name_ = QString::fromStdString(ZUVProjectMetadata::labelForKey(key_));
    } else if (key_.starts_with("zuv")) {
        name_ = QString::fromStdString(resources_->stringWithName(key_).value_or(key_));
        order_ = int(resources_->numberWithName(key_).value_or(0));
    }
}

InspectorItem::~InspectorItem() {
    if (slider_) slider_->setDelegate(nullptr);
    if (auto *popup = qobject_cast<ZUVPopUpButton *>(control_.data())) popup->setDelegate(nullptr);
}

const std::vector<std::string> *InspectorItem::fixedIndexNames(std::string_view key) {
    static const std::vector<std::pair<std::string_view, std::vector<std::string>>> lists{
        {"zuvContainerType", {"Timed", "Chained"}},
        {"zuvPlaybackSpeed", {"100%", "75%", "66%", "50%", "33%", "25%"}},
        {"zuvAspectRatio", {"Unknown", "4:3", "16:9"}},
        {"zuvFieldOrder", {"Interlaced, Upper", "Interlaced, Lower", "Progressive"}},
        {"zuvFrameRate", {"23.98", "24", "25", "29.97", "30", "50", "59.94", "60", "Unknown"}},
        {"zuv4to3in16to9Conversion", {"Full Frame", "Pillar Box", "Scale", "V-Stretch"}},
        {"zuv4to3in4to3Conversion", {"Play 4:3", "V-Stretch", "Scale", "V-Squeeze to Letterbox", "H-Stretch"}},
        {"zuv16to9in4to3Conversion", {"Full Frame", "Letterbox", "Scale", "H-Stretch"}},
        {"zuv16to9in16to9Conversion", {"Play 16:9", "H-Stretch", "Scale", "H-Squeeze to Pillarbox", "V-Stretch"}},
    };
    if (key == "zuvNextAction" || key == "zuvDefaultVNextAction" || key == "zuvDefaultGNextAction")
        return &ZUVProjectPlay::nextActionNames();
    if (key == "zuvEMType") return &ZUVProjectPlay::emvarTypeNames();
    for (const auto &[k, names] : lists)
        if (k == key) return &names;
    return nullptr;
}

// ---- building ----------------------------------------------------------------------------------

void InspectorItem::addToInspectorView(ZUVInspectorView *view, QWidget *group, int tense) {
    addControls(view, group);
    connectControls();
    setTense(tense);
}

void InspectorItem::addControls(ZUVInspectorView *view, QWidget *group) {
    const QString label = name_;
    switch (attribute_->type()) {
    case ZUVProjectAttributeTypeString: {
        const QString value = QString::fromStdString(attribute_->stringValue().value_or(""));
        if (isTrackKey(key_)) {
            addTrackPopup(view, group);
        } else if (isEventKey(key_)) {
            addEventPopup(view, group);
        } else if (const int lines = multilineLines(key_)) {
            ZUVTextView *text = nullptr;
            view->addMultilineTextFieldToGroup(group, label, value, lines, nullptr, text);
            control_ = text;
        } else {
            ZUVTextField *field = nullptr;
            view->addTextFieldToGroup(group, label, value, nullptr, field);
            control_ = field;
        }
        break;
    }
    case ZUVProjectAttributeTypeInteger: {
        ZUVTextField *field = nullptr;
        view->addTextFieldToGroup(group, label, QString::number(attribute_->integerValue()), nullptr, field);
        control_ = field;
        fieldMinimum_ = std::numeric_limits<int32_t>::min();
        fieldMaximum_ = std::numeric_limits<int32_t>::max();
        break;
    }
    case ZUVProjectAttributeTypeDouble:
        if (key_ == "zuvFadeIn" || key_ == "zuvFadeOut") {
            addNumberField(view, group, 0.0, 10.0, true);
        } else {
            const double maximum = attribute_->doubleMaximumValue();
            addNumberField(view, group, attribute_->doubleMinimumValue(), maximum,
                           maximum != ZUVProjectAttribute::kDoubleMaximum);
        }
        break;
    case ZUVProjectAttributeTypeBool:
        if ((attribute_->flags() & ZUVProjectAttributeFlagInput) && key_.starts_with("ZUVPulse")) {
            ZUVButton *button = nullptr;
            view->addButtonToGroup(group, label, QStringLiteral("Pulse"), nullptr, button);
            control_ = button;
        } else {
            ZUVCheckbox *box = nullptr;
            view->addCheckboxToGroup(group, label, attribute_->boolValue(), nullptr, box);
            control_ = box;
        }
        break;
    case ZUVProjectAttributeTypeIndex: {
        const std::vector<std::string> *fixed = fixedIndexNames(key_);
        const auto valueNames = attribute_->indexValueNames();
        if (fixed || valueNames) {
            const QStringList names = toQStringList(fixed ? *fixed : *valueNames);
            addPopupButtonToInspectorView(view, group, &names, names.size(), attribute_->indexValue());
        } else {
            const uint32_t maximum = attribute_->indexMaximumValue();
            addPopupButtonToInspectorView(view, group, nullptr, maximum == uint32_t(-1) ? -1 : int64_t(maximum),
                                          attribute_->indexValue());
            if (maximum == uint32_t(-1)) {
                // No upper bound: a plain number field.
                fieldMinimum_ = 0;
                fieldMaximum_ = ZUVProjectAttribute::kDoubleMaximum;
                ZUVTextField *field = nullptr;
                view->addTextFieldToGroup(group, label, QString(), nullptr, field);
                field->setText(QString::number(attribute_->indexValue()));
                control_ = field;
            }
        }
        break;
    }
    case ZUVProjectAttributeTypeTimecode:
        if (key_ == zuvNodeScheduledDurationKey || key_ == zuvNodeActualDurationKey)
            addDurationReadout(view, group);
        else
            addTimecodeField(view, group);
        break;
    case ZUVProjectAttributeTypeColor: {
        ZUVColorWell *well = nullptr;
        view->addColorWellToGroup(group, label, attribute_->colorValue().value_or(zuv::Color::white(1, 1)),
                                  key_ == zuvNodeColorKey, nullptr, well);
        control_ = well;
        break;
    }
    case ZUVProjectAttributeTypeButton: {
        ZUVButton *button = nullptr;
        view->addButtonToGroup(group, QString(), label, nullptr, button);
        control_ = button;
        break;
    }
    case ZUVProjectAttributeTypeTouchpad: {
        ZUVTouchpadView *pad = nullptr;
        view->addTouchpadToGroup(group, label, attribute_->touchpadXValue(), attribute_->touchpadYValue(), nullptr,
                                 pad);
        control_ = pad;
        break;
    }
    default: // dictionaries and arrays have no control
        break;
    }
}

void InspectorItem::addPopupButtonToInspectorView(ZUVInspectorView *view, QWidget *group, const QStringList *names,
                                                  int64_t maxValue, int64_t selected) {
    if (names) {
        ZUVPopUpButton *popup = nullptr;
        view->addPopupButtonToGroup(group, name_, nullptr, popup);
        popup->addItemsWithTitles(*names);
        popup->selectItemAtIndex(selected);
        popup->setDelegate(this);
        control_ = popup;
    } else if (maxValue != -1) {
        fieldMinimum_ = 0;
        fieldMaximum_ = double(maxValue);
        ZUVSlider *slider = nullptr;
        ZUVTextField *field = nullptr;
        view->addTextFieldWithSliderToGroup(group, name_, 0, double(maxValue), double(selected), nullptr, slider,
                                            field);
        field->setText(QString::number(selected));
        control_ = field;
        slider_ = slider;
    }
}

void InspectorItem::addNumberField(ZUVInspectorView *view, QWidget *group, double minimum, double maximum,
                                   bool withSlider) {
    const double value = attribute_->doubleValue();
    fieldMinimum_ = minimum;
    fieldMaximum_ = withSlider ? maximum : ZUVProjectAttribute::kDoubleMaximum;
    ZUVTextField *field = nullptr;
    if (withSlider) {
        ZUVSlider *slider = nullptr;
        view->addTextFieldWithSliderToGroup(group, name_, minimum, maximum, value, nullptr, slider, field);
        slider_ = slider;
    } else {
        view->addTextFieldToGroup(group, name_, QString(), nullptr, field);
    }
    field->setText(numberText(value));
    control_ = field;
}

QString InspectorItem::numberText(double value) const {
    if (attribute_->type() != ZUVProjectAttributeTypeDouble) return QString::number(std::llround(value));
    // At least two fraction digits, at most ten integer digits' worth of precision kept.
    QString text = QString::number(value, 'f', 10);
    while (text.endsWith('0') && text.indexOf('.') >= 0 && text.size() - text.indexOf('.') > 3) text.chop(1);
    return text;
}

std::vector<std::string> InspectorItem::contentTrackIds() const {
    std::vector<std::string> ids;
    if (!project_) return ids;
    for (const auto &context : project_->playingContext())
        if (ZUVProjectNode::contentTrack(context->trackIdentifier())) ids.push_back(context->trackIdentifier());
    return ids;
}

void InspectorItem::addTrackPopup(ZUVInspectorView *view, QWidget *group) {
    ZUVPopUpButton *popup = nullptr;
    view->addPopupButtonToGroup(group, name_, nullptr, popup);
    const std::string value = attribute_->stringValue().value_or("");
    QStringList names;
    long long selected = 0;
    const auto ids = contentTrackIds();
    for (size_t i = 0; i < ids.size(); ++i) {
        names << QString::fromStdString(project_->playingContextForTrack(ids[i])->name());
        if (ids[i] == value) selected = (long long)i;
    }
    popup->addItemsWithTitles(names);
    popup->selectItemAtIndex(selected);
    for (size_t i = 0; i < ids.size(); ++i) {
        const bool infinite = project_->playingContextForTrack(ids[i])->infinite();
        // An empty value names no kind of track: every content track may be chosen.
        const bool otherKind = !value.empty() && ids[i].front() != value.front();
        if (infinite || otherKind) popup->setEnabledForItemAtIndex(false, (long long)i);
    }
    control_ = popup;
}

InspectorItem::NodeList InspectorItem::eventNodes() const {
    NodeList events;
    const auto focus = project_ ? project_->focusNode() : nullptr;
    if (!focus) return events;
    for (const auto &child : focus->childNodes())
        if (auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(child); play && isEventResource(play->resourceType()))
            events.push_back(child);
    return events;
}

void InspectorItem::addEventPopup(ZUVInspectorView *view, QWidget *group) {
    ZUVPopUpButton *popup = nullptr;
    view->addPopupButtonToGroup(group, name_, nullptr, popup);
    const std::string value = attribute_->stringValue().value_or("");
    QStringList names{QStringLiteral("No Event")};
    long long selected = 0;
    const auto events = eventNodes();
    for (size_t i = 0; i < events.size(); ++i) {
        names << QString::fromStdString(events[i]->name().value_or(""));
        if (!value.empty() && events[i]->uid() == value) selected = (long long)i + 1;
    }
    popup->addItemsWithTitles(names);
    popup->selectItemAtIndex(selected);
    control_ = popup;
}

void InspectorItem::addDurationReadout(ZUVInspectorView *view, QWidget *group) {
    const auto a = attribute_->timecodeValue();
    const auto d = nodes_.empty() ? nullptr : nodes_.front()->absoluteDuration();
    QString text;
    if (a && d) {
        const bool scheduled = key_ == zuvNodeScheduledDurationKey;
        const bool plus = scheduled ? a->ticks() < d->ticks() : d->ticks() < a->ticks();
        const bool aLarger = scheduled ? !plus : plus;
        // The larger minus the smaller (timecodeSubtracting(x, y) is y - x).
        const auto difference = ZUVProjectTimecode::timecodeSubtracting(aLarger ? *d : *a, aLarger ? *a : *d, true);
        text = QString::fromStdString(difference->descriptionWithPrefix(plus ? "+ " : "- "));
    }
    ZUVTextField *field = nullptr;
    view->addTextFieldToGroup(group, name_, text, nullptr, field);
    control_ = field;
}

void InspectorItem::addTimecodeField(ZUVInspectorView *view, QWidget *group) {
    ZUVTimecodeField *field = nullptr;
    view->addTimecodeFieldToGroup(group, name_, nullptr, field);
    field->setFps(ZUVProjectTimecode::timecodeFieldFps());
    if (const auto tc = attribute_->timecodeValue())
        field->setHoursMinutesSecondsFrames(tc->hours(), tc->minutes(), tc->seconds(), tc->frames());
    if (key_ == zuvNodeDurationKey) {
        field->setShowDays(true);
        if (const auto tc = attribute_->timecodeValue()) field->setDays(tc->day());
        bool allContainers = !nodes_.empty();
        for (const auto &node : nodes_) allContainers = allContainers && node->classType() == ZUVProjectNodeClassContainer;
        field->setEditDays(allContainers);
    }
    control_ = field;
}

void InspectorItem::connectControls() {
    QWidget *control = control_;
    if (auto *base = dynamic_cast<ZUVBaseControl *>(control)) {
        base->setTarget(this);
        base->setAction("controlAction");
    } else if (auto *button = qobject_cast<ZUVButton *>(control)) {
        button->setTarget(this);
        button->setAction("controlAction");
    } else if (auto *pad = qobject_cast<ZUVTouchpadView *>(control)) {
        pad->setTarget(this);
        pad->setAction("controlAction");
    } else if (auto *field = qobject_cast<ZUVTextField *>(control)) {
        connect(field, &QLineEdit::editingFinished, this, [this, field] { controlAction(field); });
    } else if (auto *text = qobject_cast<ZUVTextView *>(control)) {
        // The text view's editing ends when it loses the focus.
        text->installEventFilter(this);
    }
    if (slider_) {
        slider_->setTarget(this);
        slider_->setAction("controlAction");
        slider_->setDelegate(this);
    }
}

bool InspectorItem::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusOut && watched == control_.data()) controlAction(watched);
    return QObject::eventFilter(watched, event);
}

// ---- read only -----------------------------------------------------------------------------------

void InspectorItem::setTense(int tense) {
    tense_ = tense;
    if (attribute_->flags() & ZUVProjectAttributeFlagReadOnly)
        readOnly_ = true;
    else
        readOnly_ = !nodes_.empty() && nodes_.front()->isLockedForAttribute(*attribute_);
    if (!(attribute_->flags() & ZUVProjectAttributeFlagInput)) {
        if (tense < 0) {
            readOnly_ = true;
        } else if (tense == 0) {
            if (readOnlyWhilePlaying(key_)) readOnly_ = true;
            if (key_ == zuvNodeDurationKey && !nodes_.empty()) {
                const auto infinite = nodes_.front()->attributeForKey(zuvNodeInfiniteLengthKey);
                if (infinite && infinite->boolValue()) readOnly_ = true;
            }
        }
    }
    setControlEnabled(control_, !readOnly_);
    if (slider_) slider_->setEnabled(!readOnly_);
}

void InspectorItem::attributeFlagsChanged() {
    const bool enabled = !(attribute_->flags() & ZUVProjectAttributeFlagReadOnly);
    setControlEnabled(control_, enabled);
    if (slider_) slider_->setEnabled(enabled);
}

// ---- view to model -------------------------------------------------------------------------------

void InspectorItem::sliderStarting(ZUVSlider *) {
    // A single node's composition input follows every step as an ordinary change.
    const bool inputOfOne = (attribute_->flags() & ZUVProjectAttributeFlagInput) && nodes_.size() == 1;
    if (!inputOfOne) sliding_ = true;
}

void InspectorItem::sliderFinished(ZUVSlider *slider) {
    const bool wasSliding = sliding_;
    sliding_ = false;
    if (wasSliding) controlAction(slider);
}

bool InspectorItem::takeValueFromSender(QObject *sender, ZUVProjectAttribute &copy) {
    auto *field = qobject_cast<ZUVTextField *>(sender);
    auto *slider = qobject_cast<ZUVSlider *>(sender);
    auto *popup = qobject_cast<ZUVPopUpButton *>(sender);
    // A number typed into a field: none when it is no number or lies outside the bounds.
    auto typedNumber = [&]() -> std::optional<double> {
        bool ok = false;
        const double value = field->text().trimmed().toDouble(&ok);
        if (!ok || value < fieldMinimum_ || value > fieldMaximum_) return std::nullopt;
        return value;
    };
    switch (copy.type()) {
    case ZUVProjectAttributeTypeString:
        if (isTrackKey(key_)) {
            const auto ids = contentTrackIds();
            const long long index = popup ? popup->indexOfSelectedItem() : -1;
            if (index < 0 || size_t(index) >= ids.size()) return false;
            copy.setStringValue(ids[size_t(index)]);
        } else if (isEventKey(key_)) {
            const long long index = popup ? popup->indexOfSelectedItem() : 0;
            if (index <= 0) {
                copy.setStringValue(std::string());
            } else {
                const auto events = eventNodes();
                if (size_t(index) <= events.size()) copy.setStringValue(events[size_t(index) - 1]->uid());
            }
        } else if (auto *text = qobject_cast<ZUVTextView *>(sender)) {
            copy.setStringValue(text->toPlainText().toStdString());
        } else if (field) {
            copy.setStringValue(field->text().toStdString());
        }
        return true;
    case ZUVProjectAttributeTypeInteger:
        if (field) {
            const auto value = typedNumber();
            if (!value) return false;
            copy.setIntegerValue(int32_t(std::llround(*value)));
        }
        return true;
    case ZUVProjectAttributeTypeDouble:
        if (slider) {
            copy.setDoubleValue(slider->doubleValue());
        } else if (field) {
            const auto value = typedNumber();
            if (!value) return false;
            copy.setDoubleValue(*value);
        }
        return true;
    case ZUVProjectAttributeTypeBool:
        if ((attribute_->flags() & ZUVProjectAttributeFlagInput) && key_.starts_with("ZUVPulse")) {
            if (project_) project_->requestPulseInputPortWithKey(key_, nodes_);
            return false;
        }
        if (auto *box = qobject_cast<ZUVCheckbox *>(sender)) copy.setBoolValue(box->boolValue());
        return true;
    case ZUVProjectAttributeTypeIndex:
        if (popup) {
            copy.setIndexValue(uint32_t(popup->indexOfSelectedItem()));
            return true;
        } else {
            long long value = -1;
            if (slider) {
                value = std::llround(slider->doubleValue());
            } else if (field) {
                const auto typed = typedNumber();
                if (typed) value = std::llround(*typed);
            }
            if (value < 0) return false;
            copy.setIndexValue(uint32_t(value));
            // Unchanged, or refused above the maximum: nothing to send.
            return copy.indexValue() != attribute_->indexValue() || sliding_;
        }
    case ZUVProjectAttributeTypeTimecode:
        if (auto *tcField = qobject_cast<ZUVTimecodeField *>(sender)) {
            const auto parsed = ZUVProjectTimecode::timecodeWithString(tcField->stringValue());
            if (!parsed) return false;
            auto value = ZUVProjectTimecode::create();
            if (const auto old = copy.timecodeValue()) value->takeValues(*old);
            value->takeTimecodeValues(*parsed);
            if (tcField->editDays()) {
                auto date = ZUVProjectTimecode::create();
                date->zeroTime();
                date->addDays(uint32_t(tcField->days()));
                value->takeDateValues(*date);
            }
            copy.setTimecodeValue(value);
            return true;
        }
        return false;
    case ZUVProjectAttributeTypeColor:
        if (auto *well = qobject_cast<ZUVColorWell *>(sender)) copy.setColorValue(well->color());
        return true;
    case ZUVProjectAttributeTypeButton:
        copy.setButtonValue(attribute_->buttonValue() + 1);
        return true;
    case ZUVProjectAttributeTypeTouchpad:
        if (auto *pad = qobject_cast<ZUVTouchpadView *>(sender)) {
            copy.setTouchpadXValue(pad->x());
            copy.setTouchpadYValue(pad->y());
        }
        return true;
    default:
        return false;
    }
}

void InspectorItem::controlAction(QObject *sender) {
    if (blockUpdate_) return;
    ZUVProjectAttribute::Ptr copy = attribute_->copy();
    if (!takeValueFromSender(sender, *copy)) return;
    send(*copy);
}

void InspectorItem::send(const ZUVProjectAttribute &copy) {
    if (delegate_) {
        delegate_->inspectorItem(this, copy, nodes_, sliding_);
        return;
    }
    if (!project_) return;
    project_->requestChangedAttribute(copy, key_, nodes_, sliding_);
    if (key_.starts_with(kInfiniteTrackPrefix)) {
        // The plays of a playlist follow its infinite-layer setting and cannot
        // change it while it is on.
        const bool on = copy.boolValue();
        for (const auto &node : nodes_) {
            if (node->type() != ZUVProjectNodeTypeContainer) continue;
            auto setting = ZUVProjectAttribute::boolAttribute(on, on ? 5 : 4);
            NodeList children;
            auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(node);
            if (const auto track = container ? container->trackWithIdentifier("v0") : nullptr) {
                for (const auto &child : track->childNodes()) {
                    if (const auto own = child->attributeForKey(key_))
                        own->setFlags(on ? own->flags() | ZUVProjectAttributeFlagReadOnly
                                         : own->flags() & ~uint32_t(ZUVProjectAttributeFlagReadOnly));
                    children.push_back(child);
                }
            }
            if (!children.empty()) project_->requestChangedAttribute(*setting, key_, children, false);
        }
    } else if (key_ == zuvNodeNextActionKey) {
        project_->requestUpdateNextAction(copy.indexValue(), nodes_);
    }
}

// ---- model to view -------------------------------------------------------------------------------

void InspectorItem::attributeChanged() {
    blockUpdate_ = true;
    QWidget *control = control_;
    auto *field = qobject_cast<ZUVTextField *>(control);
    switch (attribute_->type()) {
    case ZUVProjectAttributeTypeString:
        if (auto *text = qobject_cast<ZUVTextView *>(control))
            text->setPlainText(QString::fromStdString(attribute_->stringValue().value_or("")));
        else if (field)
            field->setText(QString::fromStdString(attribute_->stringValue().value_or("")));
        break;
    case ZUVProjectAttributeTypeInteger:
        if (field) field->setText(QString::number(attribute_->integerValue()));
        if (slider_) slider_->setDoubleValue(attribute_->integerValue());
        break;
    case ZUVProjectAttributeTypeDouble:
        if (field) field->setText(numberText(attribute_->doubleValue()));
        if (slider_) slider_->setDoubleValue(attribute_->doubleValue());
        break;
    case ZUVProjectAttributeTypeBool:
        if (auto *box = qobject_cast<ZUVCheckbox *>(control)) box->setBoolValue(attribute_->boolValue());
        break;
    case ZUVProjectAttributeTypeIndex:
        if (auto *popup = qobject_cast<ZUVPopUpButton *>(control)) {
            popup->selectItemAtIndex(attribute_->indexValue());
        } else {
            if (field) field->setText(QString::number(attribute_->indexValue()));
            if (slider_ && !sliding_) slider_->setDoubleValue(attribute_->indexValue());
        }
        break;
    case ZUVProjectAttributeTypeTimecode:
        if (auto *tcField = qobject_cast<ZUVTimecodeField *>(control))
            if (const auto tc = attribute_->timecodeValue()) {
                tcField->setHoursMinutesSecondsFrames(tc->hours(), tc->minutes(), tc->seconds(), tc->frames());
                tcField->update();
            }
        break;
    case ZUVProjectAttributeTypeColor:
        if (auto *well = qobject_cast<ZUVColorWell *>(control))
            if (const auto colour = attribute_->colorValue()) well->setColor(*colour);
        break;
    default:
        break;
    }
    blockUpdate_ = false;
}

void InspectorItem::prepareMenuForPopupButton(ZUVPopUpButton *button) {
    static constexpr std::array<long long, 6> holdAndCue{2, 5, 3, 6, 7, 8};
    if (key_ == "zuvDefaultGNextAction") {
        for (long long i : holdAndCue) button->setEnabledForItemAtIndex(false, i);
        return;
    }
    if (key_ != zuvNodeNextActionKey) return;
    for (const auto &node : nodes_) {
        auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
        if (!play || node->type() != ZUVProjectNodeTypePlay) continue;
        const ZUVProjectResourceType type = play->resourceType();
        if ((0x1DDAu >> type) & 1u) {
            for (long long i : holdAndCue) button->setEnabledForItemAtIndex(false, i);
        } else if (type == 0) {
            const auto loop = node->attributeForKey(zuvNodePlayLoopKey);
            const bool enabled = !(loop && loop->boolValue());
            for (long long i : {4, 5, 3, 6, 7, 8}) button->setEnabledForItemAtIndex(enabled, i);
        }
    }
}
