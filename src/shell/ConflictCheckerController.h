// The list of other parties' composition plug-ins that may conflict with the
// suite's own, shown in a small floating window with an OK button. The
// controller owns itself from creation until OK.
#pragma once

#include "platform/base/zuv_export.h"

#include <QDialog>
#include <string>
#include <vector>

class QTableWidget;

class ZUV_EXPORT ConflictCheckerController : public QDialog {
    Q_OBJECT
  public:
    // The plug-in bundles of the machine-wide, system and user plug-in folders
    // that are folders with the extension "plugin" (any case) whose names begin
    // neither with "ZUVQuartzComposerPlugIns" nor with "RIRO", in folder order.
    static std::vector<std::string> listOfQuartzConflicts();
    static void addQuartzPluginsFromPath(const std::string &folder, std::vector<std::string> &list);
    // The folders searched, in order (mapped).
    static std::vector<std::string> quartzPlugInFolders();

    // Shows the window with the list.
    explicit ConflictCheckerController(std::vector<std::string> quartzConflicts);

    const std::vector<std::string> &quartzConflicts() const { return quartzConflicts_; }
    // The table's data: column "1…" the bundle's name, "2…" its folder, any other nothing.
    int numberOfRows() const { return int(quartzConflicts_.size()); }
    std::string objectValue(const std::string &columnIdentifier, int row) const;

    QTableWidget *table() const { return table_; }
    // Closes the window and ends the controller.
    void ok();

  private:
    std::vector<std::string> quartzConflicts_;
    QTableWidget *table_ = nullptr;
};
