// The channel window's format sheets: a channel's format, proxy size and decoding, the
// question before a change of frame rate, and the format update of a channel; and the
// decoding strategies of the Decoding tab.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include <QObject>
#include <QString>

#include <vector>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QLineEdit;
class QWidget;

class AutomatorChannelWindowFormat : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowFormat(AutomatorChannelWindowController &window);

    // ---- the channel format, the proxy size and decoding ----
    struct ChannelFormatPanel {
        QDialog *panel = nullptr;
        // The aspect conversions by index; the others by their tags.
        QComboBox *aspect16to9in4to3 = nullptr, *aspect4to3in4to3 = nullptr, *aspect16to9in16to9 = nullptr,
                  *aspect4to3in16to9 = nullptr, *liveInput = nullptr, *antiAliased = nullptr,
                  *smpte = nullptr, *graphicEngine = nullptr;
        QLineEdit *liveInputIndex = nullptr, *proxyWidth = nullptr, *proxyHeight = nullptr;
        QCheckBox *lowLatency = nullptr, *interlacedAwareScaling = nullptr, *proxyPreserveAspect = nullptr;
    };
    const ChannelFormatPanel &channelFormatPanel() const { return format_; }
    // The frame-rate sheet (its buttons: "Cancel" tag 1, "Change" tag 0) and the format-update sheet
    // (a channel's name, its format pop-up and "OK" tag 1).
    QDialog &updateChannelFrameRateWindow() const { return *frameRateWindow_; }
    QDialog &updateChannelFormatWindow() const { return *formatUpdateWindow_; }
    QLineEdit &updateChannelFormatName() const { return *formatUpdateName_; }
    QComboBox &updateChannelFormatPopup() const { return *formatUpdatePopup_; }
    const ZUVAutomator::Channel &channelConfigure() const { return channelConfigure_; }
    // The format sheet for the channel-table row of the sender.
    void configureChannelFormat(QWidget *sender);
    Q_INVOKABLE void applyChannelFormat(QObject *sender);
    void updateChannelFormatPanel();
    void configureChannelFormatDidEnd(int64_t returnCode);
    // Proxy widths are even: the lowest bit cleared.
    static int validProxyWidth(int width);
    static int validProxyHeight(int height) { return height; }
    // The width field, the height field or the preserve-aspect check box.
    void changeChannelProxySize(QObject *sender);
    // A row's format pop-up, a button of the frame-rate sheet or of the format-update sheet.
    Q_INVOKABLE void changeChannelFormat(QObject *sender);
    // Applies a format of the current frame rate at once (YES); another frame rate asks first (NO).
    bool changeChannel(const ZUVAutomator::Channel &channel, const QString &format);
    void changeChannelFrameRateAlertDidEnd(int64_t returnCode);
    // The format-update sheet for a channel that must be given a format of this system.
    void beginFormatUpdate(const ZUVAutomator::Channel &channel);
    // A decoding row's strategy pop-up: the codec takes the selected tag; the configuration is saved.
    void changeDecode(QComboBox *sender);
    void buildChannelFormatPanel();
    void buildFrameRateSheets();
    // The format names in their groups, separators between (empty entries).
    static std::vector<QString> formatMenuTitles(bool enable4K);
    QMenu &formatMenu() const { return *formatMenu_; }
    void buildFormatMenu();

  private:
    QMenu *formatMenu_ = nullptr;
    AutomatorChannelWindowController &window_;
    ChannelFormatPanel format_;
    ZUVAutomator::Channel channelConfigure_;
    QDialog *frameRateWindow_ = nullptr, *formatUpdateWindow_ = nullptr;
    QLineEdit *formatUpdateName_ = nullptr;
    QComboBox *formatUpdatePopup_ = nullptr;
    QLabel *frameRateText_ = nullptr;
    // The format the open frame-rate sheet would apply.
    QString frameRateFormat_;
};
