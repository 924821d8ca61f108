// The channel window's general settings of the selected channel: the
// automatic engine restarts and the master timecode offset.
#include "apps/Dravik/AutomatorChannelWindowGeneral.h"

#include "guikit2/ZUVGK2TimecodeField.h"
#include "model/ZUVProjectTimecode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>

#include <cstdlib>

namespace {

// Builds the rows for the two engine restart limits and the signed timecode offset, and carries
// values between them and the selected channel. Each control passes itself to a handler, which
// tells by that pointer what to write to the channel. A stored 0 means switched off, so the check
// boxes have no state of their own in the channel. After a change the restart rows are filled
// again from the channel, while the offset handler adjusts its own controls and saves at once.
constexpr int32_t kDefaultMasterDrift = 5, kDefaultReconnects = 3;

} // namespace

QWidget *AutomatorChannelWindowGeneral::buildAdvancedSettings() {
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    form->addRow(buildGeneralSettings());
    // The box and field come in as references to the member pointers, so the row fills the members
    // themselves. The connections below capture the pointers by value and so stay valid after this
    // function returns.
    const auto restartRow = [&](const QString &title, QCheckBox *&box, QLineEdit *&field, const char *name) {
        box = new QCheckBox(title);
        box->setObjectName(QString(name) + "Enable");
        field = new QLineEdit;
        field->setObjectName(QString(name) + "Field");
        // With the validator, editingFinished comes only for a whole number from 0 to 1000000, so
        // the handler can use toInt() without a check of its own. 0 is allowed and switches the
        // restart off.
        field->setValidator(new QIntValidator(0, 1000000, field));
        field->setMaximumWidth(80);
        auto *row = new QHBoxLayout;
        row->addWidget(box);
        row->addWidget(field);
        row->addStretch();
        form->addRow(row);
        // clicked comes only from the user, not from setChecked(), so updateRestartStatus() can
        // set the box without calling the handler again.
        connect(box, &QCheckBox::clicked, this, [this, box] { restartChanged(box); });
        connect(field, &QLineEdit::editingFinished, this, [this, field] { restartChanged(field); });
    };
    restartRow("Restart engines drifting from the master by frames:", restartDriftEnable_, restartDriftField_,
               "restartDrift");
    restartRow("Restart engines after reconnects:", restartReconnectEnable_, restartReconnectField_,
               "restartReconnect");

    masterTimecodeOffsetEnable_ = new QCheckBox("Master timecode offset:");
    masterTimecodeOffsetEnable_->setObjectName("masterTimecodeOffsetEnable");
    masterTimecodeOffsetPopup_ = new QComboBox;
    masterTimecodeOffsetPopup_->setObjectName("masterTimecodeOffsetPopup");
    // The item data, not the text or the index, carries the sign: 0 for plus, 1 for minus.
    // showMasterTimecodeOffset() finds the item by it and masterTimecodeOffsetChanged() reads it
    // back.
    masterTimecodeOffsetPopup_->addItem("+", 0);
    masterTimecodeOffsetPopup_->addItem("−", 1);
    masterTimecodeOffsetField_ = new ZUVGK2TimecodeField;
    masterTimecodeOffsetField_->setObjectName("masterTimecodeOffsetField");
    auto *offset = new QHBoxLayout;
    offset->addWidget(masterTimecodeOffsetEnable_);
    offset->addWidget(masterTimecodeOffsetPopup_);
    offset->addWidget(masterTimecodeOffsetField_);
    offset->addStretch();
    form->addRow(offset);
    connect(masterTimecodeOffsetEnable_, &QCheckBox::clicked, this,
            [this] { masterTimecodeOffsetChanged(masterTimecodeOffsetEnable_); });
    // activated, like clicked, is left out when code changes the selection, so showing a channel's
    // offset does not write it back.
    connect(masterTimecodeOffsetPopup_, &QComboBox::activated, this,
            [this] { masterTimecodeOffsetChanged(masterTimecodeOffsetPopup_); });
    // The handler is named by a string here, so renaming the method means changing this text too.
    masterTimecodeOffsetField_->setTargetAction({this, "masterTimecodeOffsetChanged"});
    return page;
}

void AutomatorChannelWindowGeneral::restartChanged(QObject *sender) {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    // Switching off stores 0 and so forgets the number. With 12 stored, off and on again gives the
    // default 5, not 12; a number other than 0 is left as it is when the box is ticked.
    if (sender == restartDriftEnable_) {
        if (!restartDriftEnable_->isChecked())
            channel->setRestartEngineMasterDrift(0);
        else if (channel->restartEngineMasterDrift() == 0)
            channel->setRestartEngineMasterDrift(kDefaultMasterDrift);
    } else if (sender == restartDriftField_) {
        // Typing 0 has the same effect as clearing the box: the update at the end then unticks it
        // and disables the field.
        channel->setRestartEngineMasterDrift(restartDriftField_->text().toInt());
    } else if (sender == restartReconnectEnable_) {
        if (!restartReconnectEnable_->isChecked())
            channel->setRestartEngineReconnects(0);
        else if (channel->restartEngineReconnects() == 0)
            channel->setRestartEngineReconnects(kDefaultReconnects);
    } else if (sender == restartReconnectField_) {
        channel->setRestartEngineReconnects(restartReconnectField_->text().toInt());
    }
    // Written with the channel's next save.
    updateRestartStatus();
}

// Derives both rows from the stored numbers alone. Without a channel the field is empty and
// everything is disabled; with a stored 0 the field shows 0 and is disabled, while the box stays
// available to an authorized user.
void AutomatorChannelWindowGeneral::updateRestartStatus() {
    const ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    const auto show = [&](QCheckBox *box, QLineEdit *field, int32_t value) {
        box->setChecked(channel && value != 0);
        box->setEnabled(window_.authorized() && channel);
        field->setText(channel ? QString::number(value) : QString());
        field->setEnabled(window_.authorized() && channel && value != 0);
    };
    show(restartDriftEnable_, restartDriftField_, channel ? channel->restartEngineMasterDrift() : 0);
    show(restartReconnectEnable_, restartReconnectField_, channel ? channel->restartEngineReconnects() : 0);
}

void AutomatorChannelWindowGeneral::setMasterTimecodeOffset() {
    // The frame rate is set before the parts, which are meant for that rate. Only the amount is
    // shown here: an offset of -250 appears as the timecode of 250 frames, and the pop-up carries
    // the minus.
    masterTimecodeOffsetField_->setFps(int64_t(ZUVProjectTimecode::timecodeFieldFps()));
    const int32_t offset = window_.selectedChannel() ? window_.selectedChannel()->frameOffset() : 0;
    const ZUVProjectTimecode::Ptr shown = ZUVProjectTimecode::timecodeWithFrames(uint32_t(std::abs(offset)));
    masterTimecodeOffsetField_->setHoursMinutesSecondsFrames(shown->hours(), shown->minutes(), shown->seconds(),
                                                             shown->frames());
}

// The offset controls from the selected channel.
void AutomatorChannelWindowGeneral::showMasterTimecodeOffset() {
    // This sets values but not which controls are enabled. enableMasterTimecodeOffset() reads the
    // check box set here, so it has to run after this when the channel changes.
    const int32_t offset = window_.selectedChannel() ? window_.selectedChannel()->frameOffset() : 0;
    masterTimecodeOffsetEnable_->setChecked(offset != 0);
    masterTimecodeOffsetPopup_->setCurrentIndex(masterTimecodeOffsetPopup_->findData(offset < 0 ? 1 : 0));
    setMasterTimecodeOffset();
}

void AutomatorChannelWindowGeneral::enableMasterTimecodeOffset(bool withChannel) {
    masterTimecodeOffsetEnable_->setEnabled(withChannel);
    masterTimecodeOffsetField_->setEnabled(withChannel && masterTimecodeOffsetEnable_->isChecked());
    if (window_.selectedChannel())
        masterTimecodeOffsetPopup_->setEnabled(withChannel && masterTimecodeOffsetEnable_->isChecked());
}

void AutomatorChannelWindowGeneral::masterTimecodeOffsetChanged(QObject *sender) {
    ZUVAutomatorChannel *channel = window_.selectedChannel().get();
    if (!channel) return;
    if (sender == masterTimecodeOffsetEnable_) {
        // Ticking the box only fills the field and leaves the channel's offset as it was; a new
        // offset is stored once the field or the sign is changed.
        if (masterTimecodeOffsetEnable_->isChecked())
            setMasterTimecodeOffset();
        else
            channel->setFrameOffset(0);
    } else if (sender == masterTimecodeOffsetField_ || sender == masterTimecodeOffsetPopup_) {
        // A change of the sign reads the field again as well, so amount and sign are stored
        // together. Text that gives no timecode counts as 0 frames.
        const ZUVProjectTimecode::Ptr typed =
            ZUVProjectTimecode::timecodeWithString(masterTimecodeOffsetField_->stringValue());
        const int32_t frames = typed ? int32_t(typed->framesSinceMidnight()) : 0;
        const int sign = masterTimecodeOffsetPopup_->currentData().toInt();
        // An offset of 0 is the same as none, so the box is cleared too. With 50 frames typed,
        // sign data 0 stores 50 and 1 stores -50.
        if (frames == 0) {
            channel->setFrameOffset(0);
            masterTimecodeOffsetEnable_->setChecked(false);
        } else if (sign == 0 || sign == 1) {
            channel->setFrameOffset(sign == 0 ? frames : -frames);
        }
    } else {
        return;
    }
    // Worked out last, because an amount of 0 may just have cleared the box.
    const bool on = window_.authorized() && masterTimecodeOffsetEnable_->isChecked();
    masterTimecodeOffsetField_->setEnabled(on);
    masterTimecodeOffsetPopup_->setEnabled(on);
    channel->saveConfig();
}
