/*
 * Holds the inspector's fixed groups as one constant table and hands out a reference to it. The
 * rows are brace-initialised by position, so their values must stand in the order of
 * InspectorRow's fields: kind, label, key, ofComposition, items, title. The groups up to
 * permissions leave ofComposition false and so edit the selected components; every row from
 * document timing on sets it.
 */
#include "apps/Ivrent/editor/InspectorInterface.h"

namespace ivrent {

const std::vector<InspectorGroupInterface> &inspectorInterface() {
    using R = InspectorRow;
    // Built on the first call and kept from then on, so the reference stays valid for callers. A
    // button passes {} for items just to reach its title. The key "duration" stands in two groups
    // and is told apart by ofComposition alone. The order of Mode's items carries meaning, as the
    // chosen index is the value: None 0, Color 1, Image 2.
    static const std::vector<InspectorGroupInterface> groups{
        {"editorSettingsView",
         "Editor Settings",
         {{R::Text, "Title", "title"},
          {R::Checkbox, "Visible", "visibleInCompositionEditor"},
          {R::Checkbox, "Keep Proportions", "constrainProportions"}}},
        {"transformView",
         "Transform",
         {{R::Number, "X", "originX"},
          {R::Number, "Y", "originY"},
          {R::Number, "Width", "inputWidth"},
          {R::Number, "Height", "inputHeight"},
          {R::Number, "Rotation", "zRotation"}}},
        {"appearanceView",
         "Appearance",
         {{R::Number, "Opacity", "opacityHumanReadable"},
          {R::Number, "Margin X", "marginX"},
          {R::Number, "Margin Y", "marginY"}}},
        {"timingView",
         "Timing",
         {{R::Number, "Start", "startTime"}, {R::Number, "End", "endTime"}, {R::Number, "Duration", "duration"}}},
        {"permissionView",
         "Permissions",
         {{R::Checkbox, "Move", "permissionToMove"},
          {R::Checkbox, "Resize", "permissionToResize"},
          {R::Checkbox, "Change Attributes", "permissionToChangeAttributes"},
          {R::AttributePermissions, "Inputs", "permissionToChange"}}},
        {"documentTimingView",
         "Document Timing",
         {{R::Number, "Duration", "duration", true},
          {R::Number, "Poster Frame", "posterFrameTimepoint", true},
          {R::Button, "", "setPosterFrame", true, {}, "Set Poster Frame"},
          {R::StopFrames, "Stop Frames", "stopFrames", true},
          {R::Button, "", "addStopFrame", true, {}, "Add Stop Frame"},
          {R::Button, "", "removeStopFrame", true, {}, "Remove Stop Frame"}}},
        {"backgroundView",
         "Background",
         {{R::PopUp, "Mode", "backgroundMode", true, {"None", "Color", "Image"}},
          {R::ColorWell, "Color", "backgroundColor", true},
          {R::Image, "Image", "backgroundImage", true},
          {R::Movie, "Movie", "backgroundMovie", true}}},
        {"overlaySettingsView",
         "Overlay Settings",
         {{R::Checkbox, "Safe Areas", "showsSafeZones", true},
          {R::Checkbox, "Rulers", "showsRulers", true},
          {R::Button, "", "addRuler", true, {}, "Add Ruler"}}},
    };
    return groups;
}

} // namespace ivrent
