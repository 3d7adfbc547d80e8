// Helps while code is typed: the completion of the name being typed (from macros,
// tables, fields, commands, methods, external routines, keywords and named constants),
// the diagnosis of the current line (unbalanced pairs, keywords out of place,
// unresolved names) or the syntax of the command the caret is in, and the one
// floating tip window that shows such a text near the mouse. Tool bars and form
// objects show their help tips in the same window: the framework's VTip asks for it
// through the engine selector -305, which InstallCommandTips answers here.
//
// The diagnosis messages are items of 'STR#' 872; a command's syntax is the first line
// of the 'TEXT' resource numbered like the command in the command-syntax resource file
// "Syntax.RSR" of the program's share folder.
#pragma once

#include "framework/core/VArray.h"
#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>

class CParser;
struct TbEventRecord;
struct TbWindow;

inline constexpr int16_t kCodeMessages = 872;
inline constexpr ResType kCommandSyntaxTextType = "TEXT"_os;
inline constexpr const char* kCommandSyntaxFileName = "Syntax.RSR";
inline constexpr int16_t kMacroTipKind = 6;
// The tip window.
inline constexpr int16_t kTipWindowKind = 8;
inline constexpr uint32_t kTipLifeTicks = 300;
inline constexpr uint32_t kTipRestTicks = 45;
inline constexpr int16_t kTipWrapWidth = 400;
inline constexpr int16_t kTipMargin = 4;
inline constexpr int16_t kTipMouseOffset = 16;
inline constexpr int16_t kTipMainScreenTop = 20;

// The editors' wide text as Mac Roman (a character it lacks becomes 1), and back.
std::string MacTextOf(const std::u16string& text);
std::u16string WideTextOf(const std::string& mac);

// One entry of a completion list.
class CTipInfo : public VObject {
public:
    std::u16string text;
    int32_t value = -1;  // the macro's index for a macro, else -1
    int16_t kind = 0;    // the style kind of its group, 6 for macros
    bool separator = false;
};

// The entries of a completion list, which it owns. Entries come in through AddTip;
// the generic add answers -1 and adds nothing. Sorting orders by text (international
// order).
class CTipInfoArray : public VArray {
public:
    CTipInfoArray();
    ~CTipInfoArray() override;
    CTipInfoArray(const CTipInfoArray&) = delete;
    CTipInfoArray& operator=(const CTipInfoArray&) = delete;

    int32_t AddElement(const void* element) override;
    int32_t CompareElements(const void* a, const void* b) const override;
    // Takes the entry over; its index, or -1 (the entry then deleted).
    int32_t AddTip(CTipInfo* tip);
    CTipInfo* TipAt(int32_t index) const;
    int32_t Count() const { return GetCount(); }
    bool EndsWithSeparator() const { return Count() > 0 && TipAt(Count() - 1)->separator; }
    // Sorts the entries from `first` to the end.
    void SortFrom(int32_t first);
};

// An open command while a line is diagnosed.
class CCurrentCommand : public VObject {
public:
    CCurrentCommand* below = nullptr;
    int16_t depth = 0;     // open parentheses
    int32_t offset = 0;    // of the command's token in the styled text
    int16_t command = 0;
};

// The list for the typed text over the default table's fields; null for an empty
// text, one shorter than two characters once prepared, or one beginning with the grave
// accent or a double quote.
std::unique_ptr<CTipInfoArray> CompletionListFor(const std::u16string& typed, int16_t defaultTable);
// The completion of the typed text and the index of the macro that gave it (-1 none);
// false when there is none.
bool AutoCompleteText(const std::u16string& typed, int16_t defaultTable, std::u16string& completion,
                      int32_t* macroIndex);
// For a parser after ParseLine: the message (item of 'STR#' 872) for the line, or with
// `preferSyntax` the syntax of the innermost command open at the caret (caret 0: none);
// true when the message is not empty.
bool DiagnoseLine(const CParser& parser, std::u16string& message, int32_t caret, bool* syntaxUsed,
                  bool preferSyntax);
// The first line (at most 255 bytes) of the command's syntax text; empty without one.
void GetCommandSyntax(int16_t command, StringPtr out);

// --- The tip window --------------------------------------------------------------------
// Shows the text (at most 255 characters) near the mouse, or at `position` (global)
// when one is given, while the mouse stays inside `anchor` (local to the current
// port). Nothing when tips are off or held off, or a tip is shown already.
void ShowCommandTip(ConstStringPtr text, const TbRect& anchor, const TbPoint* position);
// Takes the tip away; with `suppress` no tip shows until the mouse moves.
void HideCommandTip(bool suppress);
// The filter every event passes (codes below 40): the event's code; a consumed event
// is emptied (code 0).
int16_t TipWindowEventFilter(TbEventRecord& event);
// The state tests and the tool bar read.
TbWindow* TipWindow();
uint32_t TipShownTick();
// The text of the tip shown; null while none is.
ConstStringPtr TipShownText();
void SetTipsOn(bool on);
bool TipsOn();
void SetTipsHeldOff(bool held);
// The program's tips: the scheduler's filter, the answer to the engine selector -305
// (framework/windows/VCursor.h) and to a plug-in's 305, the syntax file's release.
void InstallCommandTips();
void ReleaseCommandTips();
