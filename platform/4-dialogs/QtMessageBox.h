#pragma once
// The message-box sink of the window program: every box becomes a modal
// QMessageBox over the program's active window, with the buttons and the icon
// that the box type asks for.

#include "platform/1-core/MessageBox.h"

// Installs the sink. Until a QApplication exists, boxes go to the sink that
// was installed before.
void InstallQtMessageBoxSink();

// Shows one box and waits for the answer: IDOK, IDCANCEL, IDYES or IDNO.
int ShowQtMessageBox(const CMessageBoxRequest& request);
