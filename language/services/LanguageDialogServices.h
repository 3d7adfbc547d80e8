// What the alert, confirm and request commands ask of the forms: one internal dialog
// run by its form name, its message in "mess0" (and, for the request, its text in
// "Ent0", in and out), with the accept and cancel buttons' titles replaced when given.
// Record entry fills it when it starts, over its dialog contexts; until then the
// dialog provider answers (headless, the script, which tells the message on the error
// stream).
#pragma once

#include "host/DialogProvider.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct LanguageDialogRequest {
    const char* form = "";
    std::string message;       // "mess0"
    std::string entry;         // "Ent0", read back when accepted
    bool hasEntry = false;
    std::string acceptTitle;   // empty: the form's own
    std::string cancelTitle;
};

struct LanguageDialogServices {
    // True when the dialog ended accepted.
    bool (*RunDialog)(LanguageDialogRequest& request) = [](LanguageDialogRequest& request) {
        DialogVariables variables { { "mess0", request.message } };
        if (request.hasEntry)
            variables["Ent0"] = request.entry;
        const FormDialogAnswer answer = RunFormDialog(request.form, variables);
        if (answer.accepted && request.hasEntry)
            request.entry = variables["Ent0"];
        return answer.accepted;
    };

    // --- The message commands ---
    // The running process's current window: its content width and height in pixels;
    // false when it has none.
    bool (*MessageWindowSize)(int16_t* width, int16_t* height) = [](int16_t*, int16_t*) { return false; };
    // The message font's character width and line height (program-wide).
    void (*MessageMetrics)(int16_t* charWidth, int16_t* lineHeight) = [](int16_t* w, int16_t* h) {
        *w = 7;
        *h = 12;
    };
    // The width of a piece of text in the message font.
    int16_t (*MeasureMessageText)(const std::string& text) = [](const std::string& text) {
        return int16_t(text.size() * 7);
    };
    // Draws a piece of a message into the current window, the line's top at y.
    void (*DrawMessagePiece)(int16_t x, int16_t y, const std::string& text) = [](int16_t, int16_t, const std::string&) {};
    // Draws the window's frame from the line at y down, when messages are framed.
    void (*DrawMessageFrame)(int16_t y) = [](int16_t) {};
    // Scrolls the current window's content up by one line.
    void (*ScrollMessageWindow)(int16_t lineHeight) = [](int16_t) {};
    // Without a current window: the floating message box. Headless, its line goes to
    // the error stream as a dialog's does.
    void (*ShowMessageBox)(const std::string& text) = [](const std::string& text) {
        const std::string line = DialogEchoLine("message", DialogVariables { { "mess0", text } });
        if (!line.empty())
            std::fprintf(stderr, "%s\n", line.c_str());
    };
};
inline LanguageDialogServices gLanguageDialogServices;
