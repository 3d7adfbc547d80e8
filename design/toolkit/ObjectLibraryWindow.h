// The window of an open object library: a modeless dialog on the form
// "ObjectLibrary" whose area "vPlugArea" shows the entries as a grid of thumbnails.
#pragma once

#include <cstdint>

class CObjectLibDoc;
class CObjectLibWindow;

// Opens the document's window or brings it forward; 0 when shown (or headless).
int16_t OpenObjectLibWindow(CObjectLibDoc* doc);
// Closes the window, which closes its library.
void CloseObjectLibWindow(CObjectLibWindow* window);
// The document goes first: the window forgets it and goes away.
void ForgetObjectLibWindow(CObjectLibWindow* window);
