// The alert, confirm and request commands (41, 162, 163) and the messages written into
// the process's current window (88, 161). The three dialogs are the program's forms
// "runAlert", "doconfirm" and "Ask2", run through LanguageDialogServices.
// StartLanguageRuntime installs them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The request dialog: message, default answer and titles cut to 80 characters; true
// when accepted, with the answer.
bool AskText(const std::string& message, const std::string& defaultAnswer, const std::string& acceptTitle,
             const std::string& cancelTitle, std::string& answer);

// Laying out a message in a window of `width` x `height` from (x, y): the pieces to
// draw (the line's top at y), where the position ends, and how many times the window
// scrolls up by a line. A window under 11 x 13 pixels, or an empty message, gets
// nothing.
struct MessagePiece {
    int16_t x = 0;
    int16_t y = 0;
    std::string text;
    int32_t scrollsBefore = 0;  // scrolls made before this piece is drawn
};
struct MessageLayout {
    std::vector<MessagePiece> pieces;
    int16_t x = 0;
    int16_t y = 0;
    int32_t scrolls = 0;
};
MessageLayout LayOutMessage(const std::string& text, int16_t x, int16_t y, int16_t width, int16_t height,
                            int16_t lineHeight, const std::function<int16_t(const std::string&)>& measure);
// The text position of column and line (161) in a window of that size.
void TextPositionOf(int32_t column, int32_t line, int16_t width, int16_t height, int16_t charWidth,
                    int16_t lineHeight, int16_t* x, int16_t* y);

void InstallAlertCommands();
