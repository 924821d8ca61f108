// The pages of the first kit's gallery.
#pragma once

class QWidget;

// Text centred by the font's metrics, verified rounded rects, image tiling
// (plain and with end caps), images drawn upright, colours from their hex form.
QWidget *makeDrawingPage();
// The skin: every stretched bitmap at two sizes, tooltips, the time lines,
// insertion markers and a layer hosting three kit views, centred.
QWidget *makeSkinPage();
// Buttons of every kind and state, labels in every setting, sliders, check
// boxes, a touchpad and pop-ups.
QWidget *makeControlsPage();
// The inspector: groups holding every kind of row, one with a right title,
// one collapsed.
QWidget *makeInspectorPage();
// The alert panel: a title, an informative text, three buttons and the check box.
QWidget *makeAlertPage();
// Timecode views (large and small, four colours, both label positions),
// timecode fields, the date picker and level meters of both styles.
QWidget *makeTimePage();
// Segmented controls of the four styles, title views, tab views and swipe buttons.
QWidget *makeBarsPage();
// Tables and outlines, text, secure and token fields, a text view, dark,
// sunken and panel views.
QWidget *makeFieldsPage();
