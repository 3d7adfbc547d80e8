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

// The running process's current window, where MESSAGE writes (null: none, the box
// instead); the text position starts over at its top left.
void SetProcessMessageWindow(TbWindow* window);
// MESSAGE into the current window: its content size (false without one), the message
// font's metrics (font 1, the default size), a piece drawn in copy mode with its line's
// top at y, and the content scrolled up by a line.
bool ProcessMessageWindowSize(int16_t* width, int16_t* height);
void MessageFontMetrics(int16_t* charWidth, int16_t* lineHeight);
int16_t MeasureMessagePiece(const std::string& text);
void DrawProcessMessagePiece(int16_t x, int16_t y, const std::string& text);
void ScrollProcessMessageWindow(int16_t lineHeight);
// With framed message windows (a program-wide switch, off by default) each message
// first draws the window's frame from the line of the text position down, its text
// goes over the frame, and a scroll redraws the frame of the freed strip. On a
// right-to-left system each piece is drawn right-aligned, mirrored across the window.
void SetMessageWindowsFramed(bool on);
bool MessageWindowsFramed();
void DrawProcessMessageFrame(int16_t y);
