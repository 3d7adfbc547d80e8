/*
 * Keeps one search state for the whole program and applies it to whichever method document it is
 * handed. The dialog path fills the dialog's variables from that state, runs the form, reads the
 * answers back and then searches from the document's selection; repeated finds skip the dialog and
 * use the stored text and options. A match becomes the selection and is scrolled into view, while
 * a failed search beeps and leaves the selection alone. The dialogs and the recent-search services
 * exchange Mac Roman byte strings, whereas the state and documents hold UTF-16, so text is
 * converted at that border.
 */
#include "design/methodeditor/MethodFind.h"

#include "design/methodeditor/MethodUndo.h"
#include "forms/services/RecentSearchServices.h"
#include "framework/core/VSystem.h"
#include "host/DialogProvider.h"
#include "language/code/MethodParser.h"
#include "language/code/MethodScanner.h"
#include "toolbox/Text.h"

#include <algorithm>

namespace {

// Yields one byte per UTF-16 unit, so a surrogate pair becomes two bytes.
std::string Mac(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += char(MacCharacterOf(c));
    return out;
}

std::u16string Wide(const std::string& text)
{
    std::u16string out;
    // The loop variable must be unsigned: as a signed char, a high byte would be negative, pass
    // the test below 0x80 and never reach the table. Byte 0x8A, for instance, reads entry 10.
    for (unsigned char c : text)
        out += c < 0x80 ? char16_t(c) : kMacRomanHighToUnicode[c - 0x80];
    return out;
}

// Newest first, without duplicates. Text already listed keeps its place instead of moving to the
// front, and the changed flag is then left untouched.
void Remember(std::vector<std::u16string>& history, const std::u16string& text)
{
    if (text.empty() || std::find(history.begin(), history.end(), text) != history.end())
        return;
    history.insert(history.begin(), text);
    if (history.size() > kSearchHistoryLimit)
        history.resize(kSearchHistoryLimit);
    TheSearchState().historyChanged = true;
}

// Read afresh for each search, so a switched option counts from the next Find on.
int16_t CompareMode() { return TheSearchState().caseSensitive ? 1 : 0; }

// The next match of the find text after the selection (or before it); false when none.
bool NextMatch(const ME_Document& document, bool backward, int32_t* start, int32_t* end)
{
    const ME_SearchState& state = TheSearchState();
    if (state.findText.empty())
        return false;
    const ME_Selection& s = document.Selection();
    // Both ends start at the selection's far edge in the search direction, so the current match is
    // not simply found again: with 10 to 14 selected, a forward search starts at 14 and a backward
    // one at 10. Find then overwrites them with the match.
    int32_t a = backward ? s.start : s.end, b = a;
    if (!document.Find(state.findText, backward ? -1 : 1, state.wholeWord, CompareMode(), a, b))
        return false;
    *start = a;
    *end = b;
    return true;
}

// The result is always true, which lets callers return it directly as their own success.
bool Select(ME_Document& document, int32_t start, int32_t end)
{
    document.EndTypingRun();
    document.SetSelection(start, end);
    document.RevealCaret();
    return true;
}

// The dialogs' shared variables: the find text in "cFind", the options.
DialogVariables DialogValues(bool replace)
{
    const ME_SearchState& state = TheSearchState();
    DialogVariables v { { "cFind", Mac(state.findText) },
                        { "bWhole", state.wholeWord ? "1" : "0" },
                        { "bCase", state.caseSensitive ? "1" : "0" },
                        { "dDown", state.direction > 0 ? "1" : "0" },
                        { "dUp", state.direction > 0 ? "0" : "1" } };
    // Its options only switch: the dialog ends at Find (or Replace) and Cancel.
    KeepFormOpenOnSwitches(v);
    if (replace) {
        v["cReplace"] = Mac(state.replaceText);
        v["bReplaceAll"] = "0";
    }
    return v;
}

// After an accepted dialog: the texts and options read back.
bool ReadBack(DialogVariables& v, bool replace)
{
    // An empty find text counts as a refusal and returns before anything is stored, so the caller
    // can still restore the saved text.
    ME_SearchState& state = TheSearchState();
    const std::u16string find = Wide(v["cFind"]);
    if (find.empty())
        return false;
    state.findText = find;
    Remember(state.findHistory, find);
    state.wholeWord = v["bWhole"] == "1";
    state.caseSensitive = v["bCase"] == "1";
    // Only a clear "up" answer searches backward; any other combination of the two buttons means
    // forward.
    state.direction = v["dDown"] == "0" && v["dUp"] == "1" ? -1 : 1;
    // Once accepted, the new text stands. A saved text kept here would come back when a later
    // dialog is cancelled.
    state.savedFind.reset();
    state.hasFind = true;
    if (replace) {
        state.replaceText = Wide(v["cReplace"]);
        Remember(state.replaceHistory, state.replaceText);
        state.hasReplace = true;
    }
    return true;
}

} // namespace

// Built on first use and shared by all editors. Forgetting the state assigns over the same object,
// so references to it stay valid.
ME_SearchState& TheSearchState()
{
    static ME_SearchState state;
    return state;
}

void ForgetSearchState() { TheSearchState() = ME_SearchState {}; }

void SetFindText(const std::u16string& text)
{
    ME_SearchState& state = TheSearchState();
    state.findText = text;
    Remember(state.findHistory, text);
}

void InstallRecentSearches()
{
    // The routines capture nothing and look the state up when called, so they keep working after
    // the search state has been reset.
    RecentSearchServices& s = TheRecentSearchServices();
    s.Add = [](const std::string& text) { SetFindText(Wide(text)); };
    s.List = [] {
        std::vector<std::string> list;
        for (const std::u16string& text : TheSearchState().findHistory)
            list.push_back(Mac(text));
        return list;
    };
    s.Changed = [] { return TheSearchState().historyChanged; };
    s.ClearChanged = [] { TheSearchState().historyChanged = false; };
}

void ReleaseRecentSearches() { TheRecentSearchServices() = RecentSearchServices {}; }

void SaveFindText()
{
    ME_SearchState& state = TheSearchState();
    if (!state.findText.empty())
        state.savedFind = state.findText;
}

// Uses the saved text up: a second call without a new save changes nothing.
void RestoreFindText()
{
    ME_SearchState& state = TheSearchState();
    if (state.savedFind) {
        state.findText = *state.savedFind;
        state.savedFind.reset();
    }
}

bool RunFindDialog()
{
    DialogVariables v = DialogValues(false);
    if (!RunFormDialog(kFindForm, v).accepted)
        return false;
    return ReadBack(v, false);
}

bool RunReplaceDialog(bool* replaceAll)
{
    DialogVariables v = DialogValues(true);
    const FormDialogAnswer answer = RunFormDialog(kReplaceForm, v);
    if (!answer.accepted)
        return false;
    // Set before the answers are read back, so it may be true even though the function returns
    // false for an empty find text. Callers must test the result first.
    if (replaceAll)
        *replaceAll = answer.button == "bReplaceAll" || v["bReplaceAll"] == "1";
    return ReadBack(v, true);
}

bool FindAgain(ME_Document& document, bool backward)
{
    // Left unset on purpose: NextMatch writes them only when it returns true, and they are read
    // only then.
    int32_t a, b;
    if (!NextMatch(document, backward, &a, &b)) {
        VSystem::Beep();
        return false;
    }
    return Select(document, a, b);
}

// With nothing selected this is a plain repeat of the last search. Otherwise the selection becomes
// the find text, and whole word and case are switched off for later searches too, since the
// options are shared.
bool FindSelection(ME_Document& document, bool backward)
{
    const ME_Selection& s = document.Selection();
    if (s.start != s.end) {
        SetFindText(WithoutMarkers(document.SelectionWideText()));
        ME_SearchState& state = TheSearchState();
        state.wholeWord = state.caseSensitive = false;
        state.hasFind = true;
    }
    return FindAgain(document, backward);
}

bool ReplaceNext(ME_Document& document, bool backward)
{
    if (!document.IsEditable()) {
        VSystem::Beep();
        return false;
    }
    int32_t a, b;
    if (!NextMatch(document, backward, &a, &b)) {
        VSystem::Beep();
        return false;
    }
    const int32_t after = document.ReplaceRange(kUndoSwapLines, a, b, TheSearchState().replaceText, true);
    // The new text ends up selected, so the next forward search begins behind it. The maximum
    // keeps the end from falling before the start.
    document.SetSelection(a, std::max(a, after));
    document.RevealCaret();
    return true;
}

int32_t ReplaceAll(ME_Document& document)
{
    const ME_SearchState& state = TheSearchState();
    if (!document.IsEditable() || state.findText.empty()) {
        VSystem::Beep();
        return 0;
    }
    // The whole method is covered from position 0, wherever the selection is.
    int32_t count = 0;
    int32_t from = 0;
    // Each replacement moves on past its text; a deletion shortens the text: the loop
    // ends either way.
    for (size_t guard = document.Text().size() + 1; guard > 0; --guard) {
        int32_t a = from, b = from;
        if (!document.Find(state.findText, 1, state.wholeWord, CompareMode(), a, b))
            break;
        // The last argument is true for the first replacement alone.
        const int32_t after = document.ReplaceRange(kUndoSwapLines, a, b, state.replaceText, count == 0);
        ++count;
        // Inserted text has to move the position forward; if it did not, the same place could
        // match over and over. An empty replacement is exempt, because there the position rightly
        // stays at the match's start.
        if (!state.replaceText.empty() && after <= a)
            break;
        from = after;
    }
    if (count == 0) {
        VSystem::Beep();
        return 0;
    }
    // The syntax check runs once after the loop rather than for each replacement.
    document.CheckSyntax(true);
    document.SetDirty(true);
    return count;
}

bool SearchFieldFind(ME_Document& document, const std::u16string& text)
{
    // Longer input is cut to its first 255 units and the search runs with that part.
    const std::u16string wanted = text.substr(0, 255);
    if (wanted.empty()) {
        VSystem::Beep();
        return false;
    }
    ME_SearchState& state = TheSearchState();
    // This must be a copy, because the next call overwrites the find text. What remains of that
    // call is the history entry, so typed searches show up among the recent ones.
    const std::u16string before = state.findText;
    SetFindText(wanted);
    const int32_t from = document.Selection().start;
    int32_t a = from, b = from;
    bool found = document.Find(wanted, 1, state.wholeWord, CompareMode(), a, b);
    // A search that already began at 0 has covered the text, so it is not repeated.
    if (!found && from != 0) {
        a = b = 0;
        found = document.Find(wanted, 1, state.wholeWord, CompareMode(), a, b);
    }
    // The find text of the dialogs stays as it was.
    state.findText = before;
    if (!found) {
        VSystem::Beep();
        return false;
    }
    return Select(document, a, b);
}

bool FindCommand(ME_Document& document)
{
    const ME_Selection& s = document.Selection();
    if (s.start != s.end) {
        SaveFindText();
        // Assigned directly rather than through SetFindText, so the selected text enters the
        // history only if the dialog is accepted.
        TheSearchState().findText = WithoutMarkers(document.SelectionWideText());
    }
    if (!RunFindDialog()) {
        RestoreFindText();
        return false;
    }
    // The direction is read after the dialog, which may just have changed it.
    return FindAgain(document, TheSearchState().direction < 0);
}

bool ReplaceCommand(ME_Document& document)
{
    // Tested before the dialog opens, so a locked method beeps at once and the search state stays
    // as it was.
    if (!document.IsEditable()) {
        VSystem::Beep();
        return false;
    }
    const ME_Selection& s = document.Selection();
    if (s.start != s.end) {
        SaveFindText();
        TheSearchState().findText = WithoutMarkers(document.SelectionWideText());
    }
    bool all = false;
    if (!RunReplaceDialog(&all)) {
        RestoreFindText();
        return false;
    }
    if (all)
        return ReplaceAll(document) > 0;
    return ReplaceNext(document, TheSearchState().direction < 0);
}
