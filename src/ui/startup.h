#pragma once

#include "ui/services.h"

// Creates the three windows in their order: the main window Form1, the COM
// port settings dialog FormPort and the exchange settings dialog FormNastr.
// All stay hidden; the dialogs live until DestroyForms.
void CreateForms(UiServices& services);

// Destroys the windows in the reverse order and clears their references.
void DestroyForms();

// The whole program: the application object, its translations, the three
// windows and the message loop. Returns the exit code, 0.
int RunProgram(int argc, char** argv);
