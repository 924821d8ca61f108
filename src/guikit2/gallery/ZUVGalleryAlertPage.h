// The alert page of the second kit's gallery.
#pragma once

class QWidget;

// The kit's alert with a message, an informative text, three buttons, the
// show-again check box and an accessory view (a text field and a slider).
QWidget *makeAlertPage();
