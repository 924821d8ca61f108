// The inspector beside the canvas: a segmented control switches between the
// component, permissions and document tabs, each showing some of nine groups
// of the second kit's inspector view. The parameter view is built anew for
// every selection: one control per published input of the selected
// components that no other group edits, bound to the selection, so that one
// edit changes every selected component. Long strings are edited in the
// text panel, which restores the string when cancelled; fonts and rich fonts
// in the shared font panel.
#pragma once

#include "platform/base/zuv_export.h"

#include "guikit2/ZUVGK2InspectorView.h"
#include "guikit2/ZUVGK2TextView.h"
#include "guikit2/ZUVGK2Button.h"
#include "apps/Ivrent/editor/KeyPathObserver.h"
#include "platform/gui/ZUVStepper.h"
#include "platform/base/ZUVValue.h"
#include "apps/Ivrent/editor/InspectorInterface.h"
#include "platform/text/ZUVAttributedString.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Attribute;
class Composition;
class StopFrame;
class ZUVManagedObject;
class QStandardItemModel;
class ZUVGK2ImageView;
class ZUVGK2TableView;
class CompositionDocument;
class QuartzComponent;
class ZUVGK2SegmentedControl;
class ZUVGK2TextField;

namespace ivrent {

// The selected components' value at a key: the common value, or none when the
// components differ (multiple values) or none is selected. Writing reaches
// every selected component through the components' key pass-through.
class ZUV_EXPORT SelectionBinder {
  public:
    explicit SelectionBinder(Composition &composition) : composition_(composition) {}
    std::vector<QuartzComponent *> selection() const;
    bool isMultiple(const std::string &key) const;
    std::optional<zuv::Value> value(const std::string &key) const;
    void setValue(const zuv::Value &value, const std::string &key) const;

  private:
    Composition &composition_;
};

// Controls that never take the keyboard focus.
class ZUV_EXPORT YXStepper : public zuv::gui::Stepper {
    Q_OBJECT
  public:
    explicit YXStepper(QWidget *parent = nullptr);
};
class ZUV_EXPORT YXButton : public ZUVGK2Button {
    Q_OBJECT
  public:
    explicit YXButton(QWidget *parent = nullptr);
};

class TextPanel;
class FontPanel;

// The panel's text view: Return confirms and Escape cancels (Return never breaks a line).
class ZUV_EXPORT TextPanelView : public ZUVGK2TextView {
    Q_OBJECT
  public:
    using ZUVGK2TextView::ZUVGK2TextView;

  protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The modal panel for a long string; exec answers 1 on OK and 0 on cancel.
class ZUV_EXPORT TextPanel : public QDialog {
    Q_OBJECT
  public:
    explicit TextPanel(QWidget *parent = nullptr);
    QString stringValue() const;
    void setStringValue(const QVariant &value);
    TextPanelView *textView() const { return textView_; }
    ZUVGK2Button *okButton() const { return okButton_; }
    ZUVGK2Button *cancelButton() const { return cancelButton_; }
    // Every change of the text while the panel is up.
    void setTextChanged(std::function<void(const QString &)> changed) { changed_ = std::move(changed); }
    // Ends the modal loop: 1 unless cancelled.
    void stopModal(bool cancelled);

  private:
    TextPanelView *textView_;
    ZUVGK2Button *okButton_, *cancelButton_;
    std::function<void(const QString &)> changed_;
};

class ZUV_EXPORT QuartzParameterView : public ZUVGK2InspectorGroup {
    Q_OBJECT
  public:
    explicit QuartzParameterView(Composition &composition, ZUVGK2InspectorView &inspector, QWidget *parent = nullptr);
    ~QuartzParameterView() override;

    // Rebuilds the controls for the selection.
    void prepareParameterView();
    // The attributes shown, by key.
    const std::vector<Attribute *> &shownAttributes() const { return shown_; }
    // The label texts of the rows, in order (or the one "No Attributes" / "No Selection").
    QStringList labels() const;
    TextPanel &textPanel() { return *textPanel_; }
    // Opens the text panel for the attribute of the row; cancelling restores the string kept.
    void showTextPanel(Attribute &attribute);
    // Opens the font panel for a font or rich-font attribute; its changes go to
    // that attribute's component until another attribute opens it.
    void showFontPanel(Attribute &attribute);
    // The font panel's changes: a new face and size, or a change of a rich font's effects.
    void changeFont(const zuv::text::Font &font);
    void changeAttributes(const std::function<void(zuv::text::TextAttributes &)> &change);
    // The shared font panel, once opened.
    FontPanel *fontPanel() const { return fontPanel_; }
    void cleanUp();
    // The action of the colour wells and image views.
    Q_INVOKABLE void controlChanged(QObject *sender);

  private:
    void addControl(Attribute &attribute, const QString &label);

    Composition &composition_;
    ZUVGK2InspectorView &inspector_;
    SelectionBinder binder_;
    std::unique_ptr<KeyPathObserver> observer_;
    std::vector<Attribute *> shown_;
    std::vector<ZUVGK2TextField *> labelFields_;
    std::map<QObject *, std::string> controlKeys_;
    TextPanel *textPanel_;
    FontPanel *fontPanel_ = nullptr;
    std::weak_ptr<ZUVManagedObject> selectedFontAttribute_;
    bool cleanedUp_ = false;
};

// The fixed groups follow inspectorInterface(); their controls show the
// selection's (or the composition's) values as they change and write back
// what the user enters.
class ZUV_EXPORT InspectorController : public QWidget {
    Q_OBJECT
    // What the background movie view's "movieFilename" binding writes to.
    Q_PROPERTY(QString backgroundMovie READ backgroundMovie WRITE setBackgroundMovie)
  public:
    enum Tab { ComponentTab = 0, PermissionsTab = 1, DocumentTab = 2 };
    explicit InspectorController(CompositionDocument &document, QWidget *parent = nullptr);
    ~InspectorController() override;

    CompositionDocument &document() const { return document_; }
    ZUVGK2InspectorView *inspector() const { return inspector_; }
    ZUVGK2SegmentedControl *tabSelection() const { return tabSelection_; }
    void selectTab(int tab);
    void updateGroups();
    // The segmented control's action.
    Q_INVOKABLE void tabChanged(QObject *) { updateGroups(); }
    void cleanUp();

    // ---- the document's actions ----
    // A stop frame at the editor time (none is added where one is).
    void addStopFrame();
    // Removes the stop frame chosen in the list.
    void removeStopFrame();
    // A vertical guide at 0.
    void addRuler();
    // The poster frame goes to the editor time.
    void setPosterFrame();
    // The stop frames in the list's order: by time.
    std::vector<StopFrame *> stopFrames() const;
    // The inputs listed with their permission to change: those of the
    // component selected first that the other permissions do not cover, by title.
    std::vector<Attribute *> permissionAttributes() const;
    ZUVGK2TableView *attributePermissionList() const { return attributePermissionList_; }

    QString backgroundMovie() const;
    void setBackgroundMovie(const QString &path);

    ZUVGK2InspectorGroup *editorSettingsView() const { return editorSettingsView_; }
    ZUVGK2InspectorGroup *transformView() const { return transformView_; }
    ZUVGK2InspectorGroup *appearanceView() const { return appearanceView_; }
    ZUVGK2InspectorGroup *timingView() const { return timingView_; }
    QuartzParameterView *attributesView() const { return attributesView_; }
    ZUVGK2InspectorGroup *permissionView() const { return permissionView_; }
    ZUVGK2InspectorGroup *documentTimingView() const { return documentTimingView_; }
    ZUVGK2InspectorGroup *backgroundView() const { return backgroundView_; }
    ZUVGK2InspectorGroup *overlaySettingsView() const { return overlaySettingsView_; }
    ZUVGK2ImageView *backgroundImageView() const { return backgroundImageView_; }
    ZUVGK2TableView *stopFrameList() const { return stopFrameList_; }
    // The control of a fixed row by the key it edits.
    QWidget *controlForKey(const std::string &key, bool ofComposition = false) const;

    // Every fixed control shows the value it edits again.
    void refreshFixedFields();
    // The colour wells' and image views' action.
    Q_INVOKABLE void fixedControlChanged(QObject *sender);

  private:
    ZUVGK2InspectorGroup *buildGroup(const InspectorGroupInterface &description);
    void addRow(ZUVGK2InspectorGroup *group, const InspectorRow &row);
    void write(const InspectorRow &row, const zuv::Value &value);
    std::optional<zuv::Value> read(const InspectorRow &row) const;
    void refreshStopFrames();
    void refreshAttributePermissions();
    void performAction(const std::string &action);
    // Follows the values of the selected components.
    void observeSelection();
    FontPanel *fontPanel() const { return attributesView_ ? attributesView_->fontPanel() : nullptr; }

    CompositionDocument &document_;
    std::unique_ptr<KeyPathObserver> observer_;
    std::unique_ptr<KeyPathObserver> changes_;
    std::unique_ptr<SelectionBinder> binder_;
    ZUVGK2InspectorView *inspector_;
    ZUVGK2SegmentedControl *tabSelection_;
    ZUVGK2InspectorGroup *editorSettingsView_ = nullptr, *transformView_ = nullptr, *appearanceView_ = nullptr,
                         *timingView_ = nullptr;
    QuartzParameterView *attributesView_ = nullptr;
    ZUVGK2InspectorGroup *permissionView_ = nullptr, *documentTimingView_ = nullptr, *backgroundView_ = nullptr,
                         *overlaySettingsView_ = nullptr;
    ZUVGK2ImageView *backgroundImageView_ = nullptr;
    ZUVGK2TableView *stopFrameList_ = nullptr;
    QStandardItemModel *stopFrameModel_ = nullptr;
    ZUVGK2TableView *attributePermissionList_ = nullptr;
    QStandardItemModel *attributePermissionModel_ = nullptr;
    // The fixed rows' controls.
    struct Binding {
        InspectorRow row;
        QWidget *control;
    };
    std::vector<Binding> bindings_;
    std::vector<std::weak_ptr<ZUVManagedObject>> observedComponents_;
    bool refreshing_ = false;
    bool cleanedUp_ = false;
};

} // namespace ivrent
