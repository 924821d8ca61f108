// The pages of the second kit's gallery.
#pragma once

class QWidget;

// Layer trees: backgrounds, borders, rounded corners, anchor points,
// clipping to bounds, opacity, image contents and a layer's own drawing.
QWidget *makeLayersPage();

// The theme: the palette, every nine-part and three-part image at two sizes,
// the check boxes normal and disabled, and the arrows.
QWidget *makeThemePage();

// Push buttons grey and blue (normal, pressed, disabled); check boxes and
// radio buttons of the three sizes in the three states, enabled and
// disabled; a pop-up and a pull-down, enabled and disabled; path controls in
// both styles.
QWidget *makeButtonsPage();
