// The channel window's repository folders: those of the Repositories tab, and the choice
// and confirmation the engine and interface sheets share for their own.
#pragma once

#include "apps/Dravik/AutomatorChannelWindowController.h"

#include "server/ZUVAutomatorRepository.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QWidget;
class AutomatorTablePopupCellView;

class AutomatorChannelWindowRepositories : public QObject {
    Q_OBJECT
  public:
    explicit AutomatorChannelWindowRepositories(AutomatorChannelWindowController &window);

    // ---- repository folders ----
    // An open panel for a folder starting in the folder; none when cancelled.
    std::optional<std::string> chooseRepository(const std::string &folder);
    // Asks before the change; "Change" makes it and restarts the selected channel's engines.
    void updateRepositoryWithBlock(std::function<void()> change);
    // A repository of the type in a folder chosen from the type's default one, after the confirmation.
    void channelAddRepository(int type);
    // The row's folder chosen anew, after the confirmation.
    void channelChooseRepository(QWidget *sender);
    // The row's folder typed: no confirmation, no restart.
    void channelSetRepository(QWidget *sender, const QString &text);
    // An add pop-up of a repository table: "Add…", then an item per type tagged with it; a chosen type goes
    // to add.
    QComboBox *repositoryAddPopup(const std::function<void(int type)> &add);
    // A repository row's cells: its folder (typed or chosen by the button) and its type.
    void fillRepositoryCell(AutomatorTablePopupCellView &cell, const ZUVAutomatorRepository::Ptr &repository,
                            bool enabled, const std::function<void(QWidget *, const QString &)> &set,
                            const std::function<void(QWidget *)> &choose);

  private:
    AutomatorChannelWindowController &window_;
};
