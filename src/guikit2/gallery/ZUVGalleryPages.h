// The pages of the second kit's gallery.
#pragma once

class QWidget;

// Layer trees: backgrounds, borders, rounded corners, anchor points,
// clipping to bounds, opacity, image contents and a layer's own drawing.
QWidget *makeLayersPage();
