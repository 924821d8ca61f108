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
// renamed or removed. Main thread only.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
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
class InspectorItemVisibleFlag;
class TemplatePackageDownload;
class ZUVProjectAttribute;

class TemplateChooserController : public QWidget {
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
    // "Next" with a selected template: the window's title names it.
    void doNextPage();

    // Embedded in the animation import: the buttons read "Back" and "Choose";
    // "Choose" hands the selected template's folder to choose, "Back" to back.
    void setImporter(std::function<void(const std::string &)> choose, std::function<void()> back);
    bool hasImporter() const { return static_cast<bool>(importerChoose_); }

    // The import button: the selected template copied under the name (with
    // ".jscomposition") to the target chosen in the pop-up: a repository
    // (asking before an existing copy is replaced) or "Other..." (a save
    // panel, which asks itself). False when nothing was copied.
    bool doImport(const std::string &name, const std::vector<PortSetting> &settings = {});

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
    QDialog *folderChooserWindow() const { return folderChooser_; }
    QTreeWidget *folderOutlineTargetSelector() const { return targetOutline_; }
    QLineEdit *templateTargetNameFieldTP() const { return targetNameTP_; }
    bool isFolderSelectForTarget() const { return folderSelectForTarget_; }
    const std::vector<TemplateRecord> &templates() const { return templates_; }
    const std::string &selectedCompositionPath() const { return selectedCompositionPath_; }
    bool isFolderPageShown() const;
    // How many times the template list was filled (for the repeated-selection rule).
    int templateListReads() const { return listReads_; }

  protected:
    // The save panel of "Other...": the chosen path, empty when cancelled.
    virtual std::string chooseTargetPath(const std::string &name);
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void buildWindow();
    void buildFolderChooser();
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

    QStackedWidget *pages_ = nullptr;
    QWidget *downloadPage_ = nullptr, *folderPage_ = nullptr;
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
