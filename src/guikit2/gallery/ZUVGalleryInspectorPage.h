// The gallery's inspector page.
#pragma once

#include <QWidget>

// An inspector of three groups: one expanded with label, text, button,
// slider, check box and touchpad rows; one with a right-hand title holding a
// pop-up, a timecode field, a colour well, an image view and a text view;
// and one collapsed.
QWidget *makeInspectorPage();
