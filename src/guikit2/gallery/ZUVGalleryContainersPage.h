// The containers page of the second kit's gallery.
#pragma once

class QWidget;

// Segmented controls capped and capsule (one segment selected, one disabled);
// a tab view; split views with thin and thick dividers; the six background
// views; title views with both header styles and borders; the month calendar
// of a fixed month with a selection and today.
QWidget *makeContainersPage();
