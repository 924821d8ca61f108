/*
 * Reads a row's eye check box through a guarded pointer, so a row whose box was deleted counts as
 * shown.
 */
#include "apps/Astrel/InspectorItemVisibleFlag.h"

#include "guikit/ZUVCheckbox.h"

ZUVCheckbox *InspectorItemVisibleFlag::visible() const {
    return static_cast<ZUVCheckbox *>(visible_.data());
}

void InspectorItemVisibleFlag::setVisible(ZUVCheckbox *box) {
    visible_ = box;
}

bool InspectorItemVisibleFlag::isPortVisible() const {
    return !visible_ || visible()->boolValue();
}
