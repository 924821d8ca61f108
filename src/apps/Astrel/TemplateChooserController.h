// The template chooser: the template package (downloaded and installed by
// TemplatePackageDownload when missing) browsed by folder, its templates
// shown with poster pictures and descriptions, and a chosen template copied
// with its edited settings into a graphic repository, a package folder or any
// folder.
//
// The window shows the download page until the package is installed, then
// the folder page: the folder tree of the package (templates are not part of
// it), the templates of the selected folder and the buttons to add, remove
// and reload folders. Folder names are edited in place; the root is never
// renamed or removed. "Next" shows the settings page: the template running in
// a preview that edits its node in place, an inspector with one row per input
// port (a picture box for a port that names a picture or movie, an eye that
// decides whether the port shows in the copy) and the copy's name and target.
// A working copy of the template can be opened in the desktop's animation
// tool; when its project file changes there, the configuration is read again
// with the edited values kept. Main thread only.
#pragma once

#include "views/InspectorItem.h"
#include "shell/ZUVImageView.h"
#include "model/ZUVProjectNode.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QComboBox;
class QDialog;
class QLineEdit;
class QProgressBar;
class InspectorItemVisibleFlag;
class PlayoutPreviewView;
class TemplatePackageDownload;
class ZUVInspectorGroup;
class ZUVInspectorView;
class ZUVProjectAttribute;
struct ZUVPlugInEngine;
namespace zuv {
class XMLNode;
}

class TemplateChooserController : public QWidget, public InspectorItemDelegate, public ZUVImageViewDelegate {
    Q_OBJECT
  public:
    // One template of the selected folder.
    struct TemplateRecord {
        std::string posterframePath; // "QuickLook/Thumbnail.png", else the generic thumbnail
        std::string description;     // "\n" and the text of "info.txt", or empty
        std::string compositionPath; // the template folder
    };
    // One input port's setting as the copy writes it.
    struct PortSetting {
        std::string key;
        std::shared_ptr<const ZUVProjectAttribute> attribute;
        bool visible = true;
    };

    // A settings row's control width in an inspector of that width: at most
    // 165, else 0.5467 of the row (the inspector's width less 40).
    static double controlWidth(double inspectorWidth);
    // The height of an image port's picture box for a control that wide: the
    // picture's proportions, at least 42.
    static double imageBoxHeight(double width, double pictureWidth, double pictureHeight);
    // The settings the inspector's rows hold: key, attribute and eye of each.
    static std::vector<PortSetting> settingsOfItems(const std::vector<InspectorItemVisibleFlag *> &items);

    explicit TemplateChooserController(std::string packagePath, QWidget *parent = nullptr);
    ~TemplateChooserController() override;

    // The application's picture "GraphicThumbnail.png" of the main bundle
    // (empty without one: the table then draws its own generic picture).
    static std::string genericThumbnailPath();

    // The install check and browsing steps when the window becomes key.
    void windowDidBecomeKey();
    // Cancels a running download and returns to the folder page with an empty list.
    void windowWillClose();
    void downloadTemplatePackage();
    void doDownloadTryAgain() { downloadTemplatePackage(); }
    bool templatePackageIsInstalled() const { return templatePackageIsInstalled_; }
    TemplatePackageDownload &download() { return *download_; }
    void initTemplateChooser();

    void readTemplatePackage();
    void compositionsInFolder(const std::string &folder);
    void folderOutlineSelect();
    void templateTableSelect();
    // Creates "Unnamed" in the selected folder.
    void addFolder();
    // Removes the selected folder after the question (never the root).
    void removeFolder();
    // Gives the selected folder a new name; re-reads the tree in any case.
    void renameSelectedFolder(const std::string &name);
    bool shouldEditItem(const QTreeWidgetItem *item) const;
    // "Next" with a selected template: the settings page for it, the window's
    // title naming it. Embedded, the template goes to the importer instead.
    void doNextPage();
    // Back to the folder page (the tree is not read again on activation).
    void doPrevPage();
    bool isSettingsPageShown() const;

    // ---- the settings page ----
    // The script plug-in engine of the preview and of the configuration read.
    void setScriptPlugInEngine(ZUVPlugInEngine *engine);
    // Rebuilds the inspector for the preview's node: its input ports that are
    // neither hidden nor custom-interface ports, grouped by category ("Input
    // Ports" without one), and a "Custom Interface" group when it has such ports.
    void updateInspector();
    const std::vector<std::unique_ptr<InspectorItemVisibleFlag>> &items() const { return items_; }
    const std::vector<ZUVProjectNode::Ptr> &nodes() const { return nodes_; }
    // All input-port attributes of the preview's node.
    std::vector<std::shared_ptr<ZUVProjectAttribute>> getInputPortSettings() const;
    // An edited value goes into the node being edited and the preview.
    void inspectorItem(InspectorItem *item, const ZUVProjectAttribute &changed,
                       const std::vector<ZUVProjectNode::Ptr> &nodes, bool isContinuous) override;
    // A picture dropped on an image row: the port names the first file.
    void imageDropped(ZUVImageView &view, const std::vector<std::string> &files) override;
    // The still at half the movie's duration; null (after an alert) when the
    // movie cannot be opened.
    QImage getImageFromMovie(const std::string &path);
    // The file at folder + relative path, else the first one found below the
    // folder's subfolders; empty when none.
    static std::string lookForFile(const std::string &relativePath, const std::string &folder);
    // The first animation project file ("an") in the folder or below it; empty when none.
    static std::string lookForAN(const std::string &folder);

    // ---- the animation tool ----
    // The desktop entry of the application that opens animation projects
    // (looked up at start); without one "Open in Edge" stays hidden.
    const std::string &edgeAppPath() const { return edgeAppPath_; }
    void setEdgeAppPath(std::string path);
    // Makes a working copy of the template in the temporary folder and opens
    // its animation project with the desktop's application for it.
    void doOpenInEdge();
    const std::string &tmpProjectPath() const { return tmpProjectPath_; }
    const std::string &edgeFile() const { return edgeFile_; }

    // Embedded in the animation import: the buttons read "Back" and "Choose";
    // "Choose" hands the selected template's folder to choose, "Back" to back.
    void setImporter(std::function<void(const std::string &)> choose, std::function<void()> back);
    bool hasImporter() const { return static_cast<bool>(importerChoose_); }

    // The import button: the selected template copied under the name (with
    // ".jscomposition") to the target chosen in the pop-up: a repository
    // (asking before an existing copy is replaced) or "Other..." (a save
    // panel, which asks itself). False when nothing was copied.
    bool doImport(const std::string &name, const std::vector<PortSetting> &settings = {});
    // The import button: embedded, the template goes back to the importer;
    // standalone, the copy takes the name field and the inspector's settings.
    bool doImport();

    // The end of the target-folder sheet ("Save to Template Package..."):
    // with code 1 and a folder chosen in its tree, the copy is made there
    // under the sheet's name, and the description becomes the copy's "info.txt".
    // False when nothing was copied.
    bool TPTargetPanelDidEnd(int returnCode);

    // Copies the template folder to target (a folder path ending in
    // ".jscomposition") and writes the settings into the copy's "config.xml":
    // each port's value as the content of its "input" element, hidden="1"
    // for a port whose eye is closed. With ask, an existing target is only
    // replaced after the question. False (after an alert) when nothing was copied.
    bool doCopyTemplateAndAlterXML(const std::string &source, const std::string &target,
                                   const std::vector<PortSetting> &settings, bool ask);

    // The window's parts, for the window's owner and its tests.
    QLabel *statusLabel() const { return status_; }
    QPushButton *tryAgainButton() const { return tryAgain_; }
    QPushButton *closeButton() const { return close_; }
    QPushButton *nextButton() const { return next_; }
    QTreeWidget *folderOutline() const { return outline_; }
    QTableWidget *templateTable() const { return table_; }
    QTextEdit *descriptionTextView() const { return description_; }
    QComboBox *importTargetRepositoryPopup() const { return targets_; }
    QLineEdit *templateTargetNameField() const { return targetName_; }
    QPushButton *importButton() const { return import_; }
    QPushButton *openInEdgeButton() const { return openInEdge_; }
    PlayoutPreviewView *previewView() const { return previewView_; }
    ZUVInspectorView *inspectorView() const { return inspectorView_; }
    QDialog *folderChooserWindow() const { return folderChooser_; }
    QTreeWidget *folderOutlineTargetSelector() const { return targetOutline_; }
    QLineEdit *templateTargetNameFieldTP() const { return targetNameTP_; }
    bool isFolderSelectForTarget() const { return folderSelectForTarget_; }
    const std::vector<TemplateRecord> &templates() const { return templates_; }
    const std::string &selectedCompositionPath() const { return selectedCompositionPath_; }
    bool isFolderPageShown() const;
    // How many times the template list was filled (for the repeated-selection rule).
    int templateListReads() const { return listReads_; }

  public slots:
    // The "Open" button of the custom interface group.
    void openCustomInterface(QObject *sender);

  protected:
    // The save panel of "Other...": the chosen path, empty when cancelled.
    virtual std::string chooseTargetPath(const std::string &name);
    // Opens the file with the desktop's application for it.
    virtual bool openWithApplication(const std::string &path);
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void buildWindow();
    void buildFolderChooser();
    void buildSettingsPage();
    // The preview shows the template (its input ports read from its "config.xml").
    void showTemplateInPreview(const std::string &path);
    void addGroup(ZUVInspectorGroup *&group, const QString &name);
    void addAttributeKey(const std::string &key, const std::shared_ptr<ZUVProjectAttribute> &attribute,
                         ZUVInspectorGroup *&group, const QString &name);
    // The picture a string port's value names (a picture file, else a movie's still).
    QImage pictureForValue(const std::string &value);
    // After the animation tool saved the project: the configuration read again
    // with the edited values, the preview and inspector rebuilt.
    void checkExternalEdit();
    // Each setting's value as the content of its "input" element, with
    // hidden="1" for a closed eye when withHidden.
    static void writeSettings(zuv::XMLNode &root, const std::vector<PortSetting> &settings, bool withHidden);
    void fillTargets();
    void addSubFolders(QTreeWidgetItem *parent, const std::string &folder);
    std::string selectedFolderPath() const;
    void showTemplates();
    void alert(const QString &message, const QString &informative, bool critical = false);

    std::string packagePath_;
    std::unique_ptr<TemplatePackageDownload> download_;
    bool templatePackageIsInstalled_ = false;
    int folderOutlineSelection_ = 0;
    bool editingName_ = false;
    int listReads_ = 0;
    bool folderSelectForTarget_ = false;
    std::function<void(const std::string &)> importerChoose_;
    std::function<void()> importerBack_;
    std::vector<PortSetting> pendingSettings_; // for the copy the target sheet makes
    std::vector<TemplateRecord> templates_;
    std::string selectedCompositionPath_;
    std::vector<std::unique_ptr<InspectorItemVisibleFlag>> items_;
    std::vector<ZUVProjectNode::Ptr> nodes_;
    ZUVPlugInEngine *engine_ = nullptr;
    bool avoidReadTemplatePackage_ = false;
    std::string workFolder_; // private folder of the working copies
    std::string edgeAppPath_, tmpProjectPath_, edgeFile_;
    std::optional<std::pair<long long, long>> edgeFileModificationDate_; // seconds, nanoseconds

    QStackedWidget *pages_ = nullptr;
    QWidget *downloadPage_ = nullptr, *folderPage_ = nullptr, *settingsPage_ = nullptr;
    PlayoutPreviewView *previewView_ = nullptr;
    ZUVInspectorView *inspectorView_ = nullptr;
    QLineEdit *targetName_ = nullptr;
    QPushButton *import_ = nullptr, *previous_ = nullptr, *openInEdge_ = nullptr;
    QProgressBar *importProgress_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *tryAgain_ = nullptr, *close_ = nullptr, *next_ = nullptr, *cancel_ = nullptr;
    QPushButton *add_ = nullptr, *remove_ = nullptr, *reload_ = nullptr;
    QTreeWidget *outline_ = nullptr;
    QTableWidget *table_ = nullptr;
    QTextEdit *description_ = nullptr;
    QComboBox *targets_ = nullptr;
    QDialog *folderChooser_ = nullptr;
    QTreeWidget *targetOutline_ = nullptr;
    QLineEdit *targetNameTP_ = nullptr;
};
