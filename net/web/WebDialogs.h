#pragma once

#include <cstdint>

class saisierec;

// Dialogs of a method run for a browser: the dialog's page answers the request, and
// the next request of the context is handed to the process that waits in the dialog.

// Called by a connection process serving a request of context `index` (its body read):
// true when a dialog waits in that context and took the request (and the connection
// with it); the caller then answers nothing.
bool HandOverToWebDialog(int32_t index, bool post);

// The dialog whose page's picture the current process is serving (its waiting process
// serves them); null otherwise.
saisierec* WebDialogServingPictures();

// The dialog layer's web form loop, web load, close and request events filled (and emptied again).
void InstallWebDialogs();
void ReleaseWebDialogs();
