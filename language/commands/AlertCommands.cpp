/*
 * Runs the language's alert, message, text position, confirm and request commands, which are
 * reached by number once InstallAlertCommands has registered their bodies. A dialog command first
 * asks whether dialogs may run, then reads its parameters, and then either echoes the message on
 * the error stream or fills a request for gLanguageDialogServices. Messages go to a window whose
 * pen position lives in the process state: LayOutMessage computes pieces and scrolls without
 * drawing, and the command body replays them and stores the new pen. The text position command
 * moves that same pen, so it decides where the next message starts.
 */
#include "language/commands/AlertCommands.h"

#include "language/commands/CommandArguments.h"
#include "language/dispatch/CommandNumbers.h"
#include "host/DialogProvider.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/services/LanguageDialogServices.h"
#include "support/dialogs/AlertDialogs.h"
#include "toolbox/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMessageLimit = 255;
constexpr size_t kAskLimit = 80;
constexpr size_t kAnswerLimit = 79;
constexpr int16_t kSmallestWidth = 11;
constexpr int16_t kSmallestHeight = 13;

// The characters of text parameter n; empty, with error 54, when it is missing.
std::string TextParam(CommandCall& call, int16_t n)
{
    // Parameters count from 1, so n is tested against the count before params[n - 1] is read.
    if (n > call.count || call.params == nullptr || call.params[n - 1] == nullptr) {
        ThrowCommandError(kErrTooFewParameters);
        return {};
    }
    // The handle belongs to this function, so its bytes are copied out before it is disposed. This
    // path has no length limit; the fallback below reads a length byte followed by at most 255
    // characters.
    if (Handle h = GetTextParamHandle(call, n)) {
        std::string s(*h, size_t(TbHandleGetSize(h)));
        TbHandleDispose(h);
        return s;
    }
    uint8_t buffer[256] = {};
    GetValueText(call.Param(n), buffer);
    return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]);
}

// Unlike TextParam, a missing parameter gives an empty string and raises no error.
std::string OptionalTextParam(CommandCall& call, int16_t n)
{
    return n <= call.count && call.params != nullptr && call.params[n - 1] != nullptr ? TextParam(call, n)
                                                                                      : std::string();
}

std::string Cut(const std::string& s, size_t limit) { return s.size() > limit ? s.substr(0, limit) : s; }

// A dialog nobody can answer (dialogs not allowed, their text to the error stream):
// its line with the method and line where it was asked.
bool ToErrorStream(const std::string& message)
{
    const LanguageProcessState& process = CurrentLanguageProcess();
    // False tells the caller to go on with a real dialog; true means the message has been dealt
    // with and no dialog may open.
    if (process.dialogsAllowed || !process.dialogsToErrorStream)
        return false;
    AlertRequest request;
    request.text = message;
    const std::string place = RunningMethodPlace();
    std::fprintf(stderr, "7q: %s%s\n", DialogEchoLine(request).c_str(), place.empty() ? "" : (" (" + place + ")").c_str());
    std::fflush(stderr);
    return true;
}

// The dialog commands run where dialogs are allowed, or tell their text on the error
// stream; anywhere else they are an error.
bool DialogMayRun(CommandCall& call)
{
    const LanguageProcessState& process = CurrentLanguageProcess();
    // The error stream case comes first, so CheckDialogAllowed is not called when the text can be
    // echoed instead.
    return (!process.dialogsAllowed && process.dialogsToErrorStream) || CheckDialogAllowed(call);
}

// True only when the user accepted and the process is not being aborted. An echoed message counts
// as not accepted, so a confirm run that way leaves OK false.
bool RunDialog(const char* form, const std::string& message, const std::string& acceptTitle,
               const std::string& cancelTitle)
{
    if (ToErrorStream(message))
        return false;
    gAlertDialogServices.ClosePendingDebuggerWindow();
    LanguageDialogRequest request;
    request.form = form;
    request.message = Cut(message, kMessageLimit);
    request.acceptTitle = Cut(acceptTitle, kMessageLimit);
    request.cancelTitle = Cut(cancelTitle, kMessageLimit);
    return gLanguageDialogServices.RunDialog(request) && !CurrentLanguageProcess().abortRequested;
}

// 41 (alert) and 88 (message).
void AlertOrMessageBody(CommandCall& call)
{
    if (!DialogMayRun(call))
        return;
    const std::string message = TextParam(call, 1);
    // Echoing here covers both commands, and returning at once keeps an alert from being echoed
    // again by RunDialog.
    if (CommandErrorPending() || ToErrorStream(message))
        return;
    if (call.number == 41) {
        const std::string accept = OptionalTextParam(call, 2), cancel = OptionalTextParam(call, 3);
        RunDialog("runAlert", message, accept, cancel);
        return;
    }
    const LanguageDialogServices& s = gLanguageDialogServices;
    int16_t width = 0, height = 0;
    // Without a message window the text goes to a message box and the stored pen stays as it was.
    if (!s.MessageWindowSize(&width, &height)) {
        s.ShowMessageBox(message);
        return;
    }
    int16_t charWidth = 0, lineHeight = 0;
    s.MessageMetrics(&charWidth, &lineHeight);
    LanguageProcessState& process = CurrentLanguageProcess();
    const MessageLayout layout =
        LayOutMessage(message, process.messageX, process.messageY, width, height, lineHeight, s.MeasureMessageText);
    s.DrawMessageFrame(process.messageY);
    int32_t scrolled = 0;
    // scrollsBefore is a running total, not a step. Pieces with totals 0, 0, 1 and 3 scroll the
    // window by 0, 0, 1 and 2 lines before they are drawn.
    for (const MessagePiece& piece : layout.pieces) {
        for (; scrolled < piece.scrollsBefore; ++scrolled)
            s.ScrollMessageWindow(lineHeight);
        s.DrawMessagePiece(piece.x, piece.y, piece.text);
    }
    // Scrolls after the last piece, as when a message ends in a carriage return on the bottom
    // line.
    for (; scrolled < layout.scrolls; ++scrolled)
        s.ScrollMessageWindow(lineHeight);
    process.messageX = layout.x;
    process.messageY = layout.y;
}

// 161: column and line.
void GotoTextPositionBody(CommandCall& call)
{
    const int32_t column = GetLongParam(call, 1), line = GetLongParam(call, 2);
    if (CommandErrorPending())
        return;
    int16_t width = 0, height = 0;
    if (!gLanguageDialogServices.MessageWindowSize(&width, &height))
        return;
    int16_t charWidth = 0, lineHeight = 0;
    gLanguageDialogServices.MessageMetrics(&charWidth, &lineHeight);
    LanguageProcessState& process = CurrentLanguageProcess();
    TextPositionOf(column, line, width, height, charWidth, lineHeight, &process.messageX, &process.messageY);
}

// 162
void ConfirmBody(CommandCall& call)
{
    if (!DialogMayRun(call))
        return;
    // OK is cleared before the parameters are read, so a parameter error leaves it false.
    SetOK(false);
    const std::string message = TextParam(call, 1);
    const std::string accept = OptionalTextParam(call, 2), cancel = OptionalTextParam(call, 3);
    if (CommandErrorPending())
        return;
    SetOK(RunDialog("doconfirm", message, accept, cancel));
}

// 163
void RequestBody(CommandCall& call)
{
    if (!DialogMayRun(call))
        return;
    const std::string message = TextParam(call, 1);
    const std::string answerIn = OptionalTextParam(call, 2);
    const std::string accept = OptionalTextParam(call, 3), cancel = OptionalTextParam(call, 4);
    if (CommandErrorPending())
        return;
    LanguageProcessState& process = CurrentLanguageProcess();
    // The pending interrupt is put aside while the dialog runs and its earlier value is put back
    // afterwards, whatever the outcome.
    const bool interrupt = process.interruptPending;
    process.interruptPending = false;
    std::string answer;
    const bool accepted = AskText(message, answerIn, accept, cancel, answer);
    process.interruptPending = interrupt;
    // The result is a length byte and its characters; the cut keeps both within the 256-byte
    // buffer. A refused dialog gives an empty result.
    const std::string result = accepted ? Cut(answer, kAnswerLimit) : std::string();
    uint8_t s[256] = {};
    s[0] = uint8_t(result.size());
    std::memcpy(s + 1, result.data(), result.size());
    SetStringResult(call, s);
    SetOK(accepted);
}

}  // namespace

// `answer` is always overwritten: with the entry when accepted, otherwise with an empty string,
// never with the default.
bool AskText(const std::string& message, const std::string& defaultAnswer, const std::string& acceptTitle,
             const std::string& cancelTitle, std::string& answer)
{
    if (ToErrorStream(message)) {
        answer.clear();
        return false;
    }
    gAlertDialogServices.ClosePendingDebuggerWindow();
    LanguageDialogRequest request;
    request.form = "Ask2";
    request.message = Cut(message, kAskLimit);
    request.entry = Cut(defaultAnswer, kAskLimit);
    request.hasEntry = true;
    request.acceptTitle = Cut(acceptTitle, kAskLimit);
    request.cancelTitle = Cut(cancelTitle, kAskLimit);
    const bool accepted = gLanguageDialogServices.RunDialog(request) && !CurrentLanguageProcess().abortRequested;
    // The entry carries the default answer into the dialog and is read back from the same request.
    answer = accepted ? request.entry : std::string();
    return accepted;
}

// Starts at pen (x, y) and returns the pieces, the scroll total and the final pen. With 10-wide
// characters, width 50 and x 30, "abcde" becomes "ab" at x 30 and "cde" at x 0 on the next line,
// leaving x at 30.
MessageLayout LayOutMessage(const std::string& text, int16_t x, int16_t y, int16_t width, int16_t height,
                            int16_t lineHeight, const std::function<int16_t(const std::string&)>& measure)
{
    MessageLayout out;
    out.x = x;
    out.y = y;
    // A window too small or an empty text gives no pieces and leaves the pen where it was.
    if (width < kSmallestWidth || height < kSmallestHeight || text.empty())
        return out;
    // When the next line would not fit, the scroll total grows and y stays. With height 40 and
    // line height 12, y goes from 12 to 24, but from 24 it stays at 24 with one more scroll.
    auto newLine = [&] {
        out.x = 0;
        out.y = int16_t(out.y + lineHeight);
        if (out.y + lineHeight > height) {
            ++out.scrolls;
            out.y = int16_t(out.y - lineHeight);
        }
    };
    size_t from = 0;
    while (from <= text.size()) {
        // Two carriage returns in a row give an empty piece: nothing is recorded, yet the pen
        // still moves down a line.
        size_t end = text.find('\r', from);
        const bool carriageReturn = end != std::string::npos;
        if (!carriageReturn)
            end = text.size();
        std::string piece = text.substr(from, end - from);
        while (!piece.empty()) {
            size_t fits = piece.size();
            if (out.x + measure(piece) > width) {
                fits = 0;
                // Finds the longest prefix that ends within the width. It may be empty when the
                // pen is already far right; the whole piece is then tried again from x 0.
                while (fits < piece.size() && out.x + measure(piece.substr(0, fits + 1)) <= width)
                    ++fits;
                // Nothing fits past the start of a line: one character goes, so the
                // message always moves on.
                if (fits == 0 && out.x == 0)
                    fits = 1;
            }
            if (fits > 0) {
                const std::string drawn = piece.substr(0, fits);
                out.pieces.push_back({ out.x, out.y, drawn, out.scrolls });
                out.x = int16_t(out.x + measure(drawn));
            }
            // Must be worked out before the erase, which changes the size it compares with.
            const bool wraps = fits < piece.size();
            piece.erase(0, fits);
            if (wraps)
                newLine();
        }
        if (!carriageReturn)
            break;
        newLine();
        from = end + 1;
    }
    return out;
}

// Column and line count from 0, and negative values become 0. A cell beyond the edge moves back to
// the last whole one: width 100, character width 8 and column 20 give 160, which becomes (12 - 1)
// * 8 = 88. The max with 0 covers a window smaller than one cell.
void TextPositionOf(int32_t column, int32_t line, int16_t width, int16_t height, int16_t charWidth,
                    int16_t lineHeight, int16_t* x, int16_t* y)
{
    int32_t px = column < 0 ? 0 : column * charWidth;
    int32_t py = line < 0 ? 0 : line * lineHeight;
    if (charWidth > 0 && px + charWidth > width)
        px = std::max(0, (width / charWidth - 1) * charWidth);
    if (lineHeight > 0 && py + lineHeight > height)
        py = std::max(0, (height / lineHeight - 1) * lineHeight);
    *x = int16_t(std::min<int32_t>(px, INT16_MAX));
    *y = int16_t(std::min<int32_t>(py, INT16_MAX));
}

void InstallAlertCommands()
{
    // Both numbers share one body, which tells them apart by call.number.
    RegisterCommandBody(41, AlertOrMessageBody);
    RegisterCommandBody(88, AlertOrMessageBody);
    RegisterCommandBody(161, GotoTextPositionBody);
    RegisterCommandBody(162, ConfirmBody);
    RegisterCommandBody(163, RequestBody);
}
