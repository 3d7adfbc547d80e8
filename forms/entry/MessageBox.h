// The program-wide message window of the MESSAGE command when its process has no
// window of its own: a box with a frame and a shadow, the message wrapped inside.
// Headless, the message also goes to the error stream.
#pragma once

#include <string>

struct TbWindow;

void ShowLanguageMessageBox(const std::string& text);
// The window (null until the first message), and its end.
TbWindow* LanguageMessageWindow();
void DisposeLanguageMessageWindow();
