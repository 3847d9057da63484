#pragma once
// Dialogs designed to open in the middle of the screen: the screen the main window (their owner) is on. Left
// to itself, Qt centres a dialog on its owner.

class QDialog;

// Called once, in the dialog's constructor: every showing places the dialog anew.
void CentreOnOwnersScreen(QDialog& Dialog);
