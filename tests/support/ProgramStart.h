#pragma once
// What the test programs' InitInstance shares with the real program's.

#include "platform/6-docview/Framework.h"

// Starts the way a program on the framework starts: settings under
// "Corvane" with four recent files, the one single-document template, the
// command line (a file to open, or a new document), the main window shown.
BOOL StartSingleDocumentProgram(CWinApp& app, CDocTemplate* pTemplate);
