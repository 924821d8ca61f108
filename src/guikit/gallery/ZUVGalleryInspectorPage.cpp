/*
 * Lays out one inspector with four groups on a fixed-size widget and fills the skin's background
 * behind it. The constructor does all the building: a group is added, then its rows, and only then
 * is it sized to fit them. The row calls hand each new control back through their trailing
 * arguments, and the constructor uses those pointers where a control needs more set.
 */
#include "guikit/ZUVButton.h"
#include "guikit/ZUVCheckbox.h"
#include "guikit/ZUVColorWell.h"
#include "guikit/ZUVGUIKitPopUpButton.h"
#include "guikit/ZUVGUIResources.h"
#include "guikit/gallery/ZUVGalleryPages.h"
#include "guikit/ZUVInspectorView.h"
#include "guikit/ZUVSlider.h"
#include "guikit/ZUVTextField.h"
#include "guikit/ZUVTextLabel.h"
#include "guikit/ZUVTextView.h"
#include "guikit/ZUVTimecodeField.h"
#include "guikit/ZUVTouchpadView.h"

#include <QPainter>
#include <QWidget>

namespace {

class InspectorPage : public QWidget {
  public:
    InspectorPage() {
        setFixedSize(460, 620);
        auto *inspector = new ZUVInspectorView(this);
        inspector->move(20, 10);
        // The page is 460 wide, so 20 at the left and a width of 420 leave 20 at the right as
        // well.
        inspector->resize(420, 10);

        ZUVInspectorGroup *controls = inspector->addGroupWithTitle("Controls");
        inspector->groupSetRightTitle(controls, "Right title");
        // These start null and are filled by the add calls below, so popUp can be used only after
        // its row has been added.
        ZUVButton *button = nullptr;
        ZUVTextLabel *value = nullptr;
        ZUVCheckbox *box = nullptr;
        ZUVPopUpButton *popUp = nullptr;
        inspector->addButtonToGroup(controls, "Button", "Apply", nullptr, button);
        inspector->addLabelToGroup(controls, "Label", "A value at the right", nullptr, value);
        inspector->addCheckboxToGroup(controls, "Check box", true, nullptr, box);
        inspector->addPopupButtonToGroup(controls, "Pop-up button", nullptr, popUp);
        ZUVTextField *name = nullptr;
        inspector->addTextFieldToGroup(controls, "Text field", "Evening news", nullptr, name);
        ZUVTextView *notes = nullptr;
        inspector->addMultilineTextFieldToGroup(controls, "Notes", "Two lines of\nnotes", 3, nullptr, notes);
        popUp->addItemsWithTitles({"First", "Second"});
        popUp->selectItemAtIndex(1);
        // Sizing follows the last row of the group; a row added later would not be counted in.
        inspector->sizeGroupToFitControls(controls);

        ZUVInspectorGroup *colours = inspector->addGroupWithTitle("Colours");
        ZUVColorWell *single = nullptr, *labels = nullptr;
        ZUVTextLabel *text = nullptr;
        inspector->addColorWellToGroup(colours, "Colour", zuv::Color::rgb(0.2f, 0.5f, 0.9f, 1), false, nullptr,
                                       single);
        // Index 6 needs a list of at least seven colours.
        inspector->addColorWellToGroup(colours, "Label colour", ZUVColorWell::finderColors()[6], true, nullptr, labels);
        inspector->addTextLabelToGroup(colours, "Text label", "Plain text", nullptr, text);
        // A label made in code has no colour of its own: give it the rows' text colour.
        text->setTextColor(1);
        inspector->sizeGroupToFitControls(colours);

        ZUVInspectorGroup *collapsed = inspector->addGroupWithTitle("Collapsed");
        ZUVCheckbox *hidden = nullptr;
        inspector->addCheckboxToGroup(collapsed, "Not shown", false, nullptr, hidden);
        inspector->sizeGroupToFitControls(collapsed);
        inspector->groupCollapsed(collapsed, true);

        ZUVInspectorGroup *position = inspector->addGroupWithTitle("Position");
        ZUVSlider *slider = nullptr;
        ZUVTouchpadView *pad = nullptr;
        ZUVTextField *level = nullptr;
        // The slider starts at 0.6 within 0 to 1. The field gets its text separately on the next
        // line, so the two values have to be changed together.
        inspector->addTextFieldWithSliderToGroup(position, "Level", 0, 1, 0.6, nullptr, slider, level);
        level->setText("0.6");
        ZUVTimecodeField *timecode = nullptr;
        inspector->addTimecodeFieldToGroup(position, "Timecode", nullptr, timecode);
        inspector->addTouchpadToGroup(position, "Touchpad", 0.5, 0.5, nullptr, pad);
        inspector->sizeGroupToFitControls(position);
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        // The painter is a temporary that ends with this statement.
        QPainter(this).fillRect(rect(), ZUVGUIResources::sharedResources().colors().background1());
    }
};

} // namespace

// The page has no parent, so the caller owns it; deleting it also deletes the inspector, its
// child.
QWidget *makeInspectorPage() { return new InspectorPage; }
