/*
 * Accepts mouse presses, moves and releases, which stops Qt from passing them to the parent
 * widget.
 */
#include "apps/Astrel/ZUVDarkViewOpaque.h"

#include <QMouseEvent>

void ZUVDarkViewOpaque::mousePressEvent(QMouseEvent *event) { event->accept(); }
void ZUVDarkViewOpaque::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void ZUVDarkViewOpaque::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
