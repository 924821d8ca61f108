// The animation import window: an exported animation project (or an
// existing script graphic, or a template of the package) is opened into a
// working folder in the system's temporary folder, where a generated
// "composition.js" loads it as a script graphic that the preview plays. Its
// input ports, linked movies (turned into sprite sheets where they are small
// enough), resources, custom interface and description are edited, and
// import() writes the graphic into a graphic repository or any folder.
//
// Main thread only. File choosers, the movie question and alerts go through
// virtual functions, so that tests can answer them.
#pragma once

#include "apps/Astrel/ImportEdgeProject.h"

#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class PlayoutPreviewView;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class TemplateChooserController;
class ZUVDarkViewOpaque;
class ZUVScriptGraphic;
struct ZUVPlugInEngine;
namespace zuv {
class XMLNode;
}

class ImportEdgeController : public QWidget {
  public:
    // packagePath: the template package of the embedded chooser; engine: the
    // plug-in engine whose script plug-in runs the graphics (null: the process's).
    explicit ImportEdgeController(std::string packagePath, ZUVPlugInEngine *engine = nullptr,
                                  QWidget *parent = nullptr);
    ~ImportEdgeController() override;

    // ---- opening ----
    void openProject();
    // Opens an animation project folder, or a script graphic (".jscomposition"). False when nothing was opened.
    bool openPath(const std::string &path);
    void loadJSComposition(const std::string &path, const std::vector<importedge::PortAttribute> *inputPorts);
    void openTemplateChooser();
    void loadTemplateFromChooser(const std::string &path);
    void resetUI();
    void cancel();

    // ---- editing ----
    void setTreeViewWithXMLDoc(const zuv::XMLNode &document, const zuv::Value *config);
    void setTreeViewWithInputPorts(const std::vector<importedge::PortAttribute> &attributes);
    void setMovieTableView(const std::string &movieList, const zuv::Value *config);
    void openMovie(int row);
    void unlink(int row);
    void addResource();
    void removeResource();
    void openInterface();
    void removeInterface();
    void alsoUseAsControllerToggle();
    void addInputPort();
    void addInputPortOK();
    void addInputPortCancel();
    void removeInputPort();
    void showDescriptionWindow();
    void descriptionOK();
    void descriptionCancel();

    // ---- writing ----
    void import();

    // ---- state, for the window's owner and its tests ----
    const std::string &sourceFolder() const { return sourceFolder_; }
    const std::string &projectName() const { return projectName_; }
    const std::string &tmpProjectPath() const { return tmpProjectPath_; }
    const std::string &interfaceFolder() const { return interfaceFolder_; }
    const std::string &descriptionText() const { return descriptionText_; }
    const std::vector<zuv::Value> &inputPorts() const { return ports_; }
    std::vector<zuv::Value> &inputPorts() { return ports_; }
    const std::vector<zuv::Value> &movies() const { return movies_; }
    std::vector<zuv::Value> &movies() { return movies_; }
    const std::vector<std::string> &resources() const { return resources_; }
    ZUVScriptGraphic *graphic() const { return graphic_.get(); }
    const zuv::XMLNode *configXMLDoc() const { return configXMLDoc_.get(); }

    QLineEdit *edgeProjectPath() const { return edgeProjectPath_; }
    QLineEdit *interfacePath() const { return interfacePath_; }
    QTableWidget *movieTable() const { return movieTable_; }
    QTableWidget *filesTable() const { return filesTable_; }
    QTreeWidget *inputPortOutline() const { return inputPortOutline_; }
    QComboBox *importTargetRepositoryPopup() const { return importTargetRepositoryPopup_; }
    QCheckBox *alsoUseAsControllerCheckbox() const { return alsoUseAsControllerCheckbox_; }
    QPushButton *addInterfaceBtn() const { return addInterfaceBtn_; }
    QPushButton *removeInterfaceBtn() const { return removeInterfaceBtn_; }
    QPushButton *addResourceBtn() const { return addResourceBtn_; }
    QPushButton *removeResourceBtn() const { return removeResourceBtn_; }
    QPushButton *addInputPortButton() const { return addInputPortButton_; }
    QPushButton *removeInputPortButton() const { return removeInputPortButton_; }
    QPushButton *showDescriptionWindowButton() const { return showDescriptionWindowButton_; }
    ZUVDarkViewOpaque *addInputPortView() const { return addInputPortView_; }
    QLineEdit *addInputPortViewInputportName() const { return addInputPortName_; }
    QComboBox *addInputPortViewInputportType() const { return addInputPortType_; }
    QTextEdit *descriptionTextView() const { return descriptionTextView_; }
    QDialog *descriptionWindow() const { return descriptionWindow_; }
    PlayoutPreviewView *previewView() const { return previewView_; }
    TemplateChooserController *templateChooser() const { return templateChooser_; }
    // Fills the target pop-up and gives the window back the frame it had when
    // first shown (as when the window becomes key).
    void windowDidBecomeKey();

  protected:
    // A folder or file from an open panel; empty when cancelled.
    virtual std::string chooseOpenPath(const QString &title, const QString &prompt, bool folders, bool files);
    // The save panel of "Other...": a path ending in ".jscomposition", empty when cancelled.
    virtual std::string chooseSavePath(const std::string &name);
    // "Link Movies?": whether other movies of the folder are linked too.
    virtual bool askLinkMovies();
    // An alert of the second widget kit, button "Ok", informational style.
    virtual void alert(const QString &message, const QString &informative);

    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void buildWindow();
    void refreshTree();
    void refreshMovies();
    void refreshFiles();
    void treeItemChanged(QTreeWidgetItem *item, int column);
    zuv::Value *entryOfItem(const QTreeWidgetItem *item);
    bool linkMovie(zuv::Value &entry, const std::string &path);
    void createGraphic();
    void readProjectConfig(const std::string &path);
    void removeNodesRecursive(const zuv::Value &entry);
    void removeNodesFromXML(const std::string &value, const std::string &attributeName);

    std::string packagePath_;
    ZUVPlugInEngine *engine_;
    std::string sourceFolder_, projectName_, tmpProjectPath_, interfaceFolder_, descriptionText_;
    std::shared_ptr<zuv::XMLNode> configXMLDoc_;
    std::unique_ptr<ZUVScriptGraphic> graphic_;
    std::vector<zuv::Value> ports_, movies_;
    std::vector<std::string> resources_;
    bool filling_ = false;
    QRect importerViewRectOriginal_;

    QWidget *importerView_ = nullptr;
    QLineEdit *edgeProjectPath_ = nullptr, *interfacePath_ = nullptr;
    QTableWidget *movieTable_ = nullptr, *filesTable_ = nullptr;
    QTreeWidget *inputPortOutline_ = nullptr;
    QProgressBar *importProgress_ = nullptr;
    QPushButton *openProjectBtn_ = nullptr, *addInterfaceBtn_ = nullptr, *removeInterfaceBtn_ = nullptr,
                *addResourceBtn_ = nullptr, *removeResourceBtn_ = nullptr, *addInputPortButton_ = nullptr,
                *removeInputPortButton_ = nullptr, *openTemplateChooserButton_ = nullptr,
                *showDescriptionWindowButton_ = nullptr, *importBtn_ = nullptr, *cancelBtn_ = nullptr;
    ZUVDarkViewOpaque *addInputPortView_ = nullptr;
    QLineEdit *addInputPortName_ = nullptr;
    QComboBox *addInputPortType_ = nullptr;
    QCheckBox *alsoUseAsControllerCheckbox_ = nullptr;
    QLabel *alsoUseAsControllerLabel_ = nullptr;
    QComboBox *importTargetRepositoryPopup_ = nullptr;
    PlayoutPreviewView *previewView_ = nullptr;
    QDialog *descriptionWindow_ = nullptr;
    QTextEdit *descriptionTextView_ = nullptr;
    TemplateChooserController *templateChooser_ = nullptr;
};
