// The pages of the operator shell's gallery.
#pragma once

class QWidget;

// The connect panel's connect page, and its list page with three channels on
// loopback once their probes have answered.
QWidget *makeConnectPage();
