// The inspector's interface: its fixed groups, in the order the inspector
// view stacks them, and the rows of each. A row names what it edits: a
// property of every selected component, or of the composition itself. The
// parameter view (built at run time for the selection's own inputs) comes
// after the timing group.
#pragma once

#include "platform/base/zuv_export.h"

#include <string>
#include <vector>

namespace ivrent {

struct InspectorRow {
    enum Kind {
        Number,    // a text field for a number
        Text,      // a text field
        Checkbox,  // on, off, or mixed over the selection
        PopUp,     // a pop-up of the items; the value is the chosen index
        ColorWell, // a colour well
        Image,     // an image view that takes a dropped picture
        Movie,     // an image view that takes one dropped movie and keeps its path
        Button,    // a push button sending the action to the controller
        StopFrames, // the composition's stop frames by time, their trigger texts editable
        AttributePermissions // the inputs of the selection by title, each with its permission to change
    };
    Kind kind;
    std::string label;
    // The key edited; for a button, its action.
    std::string key;
    bool ofComposition = false;
    std::vector<std::string> items = {};
    // A button's title.
    std::string title = {};
};

struct InspectorGroupInterface {
    // The controller's name for the group ("editorSettingsView" ...).
    std::string name;
    std::string title;
    std::vector<InspectorRow> rows;
};

// The eight fixed groups: editor settings, transform, appearance, timing,
// permissions, document timing, background and overlay settings.
ZUV_EXPORT const std::vector<InspectorGroupInterface> &inspectorInterface();

} // namespace ivrent
