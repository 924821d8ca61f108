// The channel window's Clients tab, the registered interfaces that may connect, and the
// configuration sheets of the channel's engines and interfaces with their repositories.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include "server/ZUVAutomatorClient.h"
#include "server/ZUVAutomatorRepository.h"
#include "server/ZUVAutomatorTrack.h"

#include <QObject>

#include <optional>
#include <set>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QWidget;
class AutomatorTable;

class AutomatorChannelWindowClients : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowClients(AutomatorChannelWindowController &window);

    // ---- the configuration sheets of engines and interfaces ----
    struct ClientConfigurationPanel {
        QDialog *engine = nullptr, *interface = nullptr;
        QLabel *errorText = nullptr, *applyModeLabel = nullptr, *hostWarning = nullptr,
               *videoBufferDescription = nullptr, *liveInputWarning = nullptr;
        // Tags 0: the track given, 1: tracks without an engine in the role, 2: every track.
        QComboBox *applyMode = nullptr;
        QLineEdit *name = nullptr, *host = nullptr, *port = nullptr;
        QButtonGroup *outputDevice = nullptr;
        QSpinBox *audioChannels = nullptr, *movieDelay = nullptr, *liveInputDelay = nullptr;
        QSlider *videoBuffer = nullptr;
        QCheckBox *streaming = nullptr, *fixedKeyFrames = nullptr, *engineOverride = nullptr,
                  *interfaceOverride = nullptr;
        QLineEdit *destination = nullptr, *streamingUser = nullptr, *streamingPassword = nullptr,
                  *keyFrameInterval = nullptr;
        QComboBox *videoBitRate = nullptr, *profileLevel = nullptr, *resolution = nullptr,
                  *sampleRate = nullptr, *audioBitRate = nullptr, *streamingAudioChannels = nullptr;
        // The add pop-ups of the two repository tables (their items tagged by type).
        QComboBox *engineAdd = nullptr, *interfaceAdd = nullptr;
    };
    // What a new engine is attached by: the track whose menu made it, and the role.
    struct NewEngineArguments {
        ZUVAutomatorTrack::Ptr track;
        bool master = true;
    };
    const ClientConfigurationPanel &clientConfigurationPanel() const { return client_; }
    // What the engine sheet leaves of the screen's height for a window manager's frame.
    static constexpr int kSheetFrameAllowance = 48;
    // The engine sheet as large as its content, within its screen (where it scrolls up and down).
    void fitEngineSheetToScreen();
    QScrollArea &engineSheetArea() const { return *engineSheetArea_; }
    // The engine sheet's (tag 0) or the interface sheet's (other tags) repository table.
    AutomatorTable *clientRepositoryTableForTag(int tag) const;
    const std::vector<ZUVAutomatorRepository::Ptr> &clientRepositories() const { return clientRepositories_; }
    std::vector<ZUVAutomatorRepository::Ptr> &clientRepositories() { return clientRepositories_; }
    // Whether the table is the repository table of the engine sheet or of the interface sheet.
    bool isClientRepositoryTable(const AutomatorTable &table) const {
        return &table == clientRepositoryTable_ || &table == clientRegisteredClientRepositories_;
    }
    // The five video-buffer descriptions, by index.
    static const std::vector<QString> &videoBufferDescriptions();
    static int videoBufferIndex(double seconds);
    static double videoBufferSeconds(int index);
    static std::optional<std::string> stringByRemovingURLSchema(const std::optional<std::string> &text);
    // Opens the client's sheet; with arguments, the client is a new engine joining the channel when applied.
    void configureClient(const ZUVAutomatorClient::Ptr &client,
                         const std::optional<NewEngineArguments> &arguments = std::nullopt);
    Q_INVOKABLE void configureClientOk(QObject *sender);
    void clientConfigurationSheetDidEnd(int64_t returnCode);
    void engineVideoBufferChanged();
    void updateStreamingOutput();
    void updateClientRepositories();
    void clientAddRepository(int tag, int type);
    void clientChooseRepository(QWidget *sender, int tag);
    void clientSetRepository(QWidget *sender, int tag, const QString &text);
    // ---- the registered interfaces ----
    AutomatorTable &clientRegisteredTable() const { return *clientRegisteredTable_; }
    QCheckBox &clientOnlyRegisteredClients() const { return *clientOnlyRegisteredClients_; }
    QPushButton &clientAddRegisteredButton() const { return *clientAddRegisteredButton_; }
    // The check box: only the listed interfaces may connect. Not saved here.
    void clientOnlyRegistered();
    void updateClientInterfaces();
    // A new interface on "localhost" of the channel's default client type; saved.
    void clientAddRegistered();
    // The registered-clients table's cells, by the row of the sender.
    void clientSetName(QWidget *sender, const QString &text);
    void clientSetHost(QWidget *sender, const QString &text);
    void clientSetApplication(QComboBox *sender);
    void clientSetSendHeartbeats(QAbstractButton *sender);
    void clientConfigureRepositories(QWidget *sender);
    void buildClientConfigurationPanels();
    QWidget *buildRegisteredClients();

  private:
    AutomatorChannelWindowController &window_;
    ClientConfigurationPanel client_;
    ZUVAutomatorClient::Ptr clientConfigure_;
    ZUVAutomator::Channel clientChannel_;
    std::optional<NewEngineArguments> clientArguments_;
    std::vector<ZUVAutomatorRepository::Ptr> clientRepositories_;
    AutomatorTable *clientRepositoryTable_ = nullptr, *clientRegisteredClientRepositories_ = nullptr;
    QScrollArea *engineSheetArea_ = nullptr;
    QCheckBox *clientOnlyRegisteredClients_ = nullptr;
    AutomatorTable *clientRegisteredTable_ = nullptr;
    QPushButton *clientAddRegisteredButton_ = nullptr;
    QDialog &clientSheet() const;
    ZUVAutomatorChannel *selectedChannelFor(const ZUVAutomatorClient::Ptr &client);
    void applyEngineSheet(ZUVAutomatorEngine &engine);
};
