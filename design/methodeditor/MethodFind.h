// Find and replace in the method editor: one search state shared by every method
// editor window of the program (the find and replace texts, their histories of at
// most 15 entries, most recent first, and the options), the find dialog ("ME_Find")
// and the replace dialog ("ME_FindReplace") that set it, and the searches and
// replacements they run on a document. Nothing is stored on disk.
#pragma once

#include "design/methodeditor/MethodDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr size_t kSearchHistoryLimit = 15;
inline constexpr const char* kFindForm = "ME_Find";
inline constexpr const char* kReplaceForm = "ME_FindReplace";

struct ME_SearchState {
    std::u16string findText, replaceText;
    std::vector<std::u16string> findHistory, replaceHistory;
    bool historyChanged = false;
    bool wholeWord = false, caseSensitive = false;
    int16_t direction = 1; // 1 down, -1 up
    bool hasFind = false, hasReplace = false;
    std::optional<std::u16string> savedFind;
};

ME_SearchState& TheSearchState();
// Back to the state of a program that has not searched yet.
void ForgetSearchState();
// The find history is the design environment's list of recent searches: the form tool
// bar's search field adds to it and offers it (forms/services/RecentSearchServices.h).
void InstallRecentSearches();
void ReleaseRecentSearches();

// The find text becomes `text`; a text not in the history goes to its front (the
// history cut to 15); one already there stays where it is.
void SetFindText(const std::u16string& text);
void SaveFindText();
void RestoreFindText();

// The dialogs: true when accepted with a find text (has find text then set).
bool RunFindDialog();
bool RunReplaceDialog(bool* replaceAll);

// Searches with the state's text and options from the selection (forward from its
// end, backward from its start): a match is selected; none beeps and changes nothing.
bool FindAgain(ME_Document& document, bool backward);
// The selection becomes the find text (whole word and case off), then FindAgain.
bool FindSelection(ME_Document& document, bool backward);
// The next (or previous) match replaced by the replace text, one undo step.
bool ReplaceNext(ME_Document& document, bool backward);
// Every match from the method's start replaced (the first opening the undo group),
// then the syntax checked; answers how many, 0 beeps.
int32_t ReplaceAll(ME_Document& document);
// The window's search field: the text searched forward from the selection's start,
// once more from the method's start when not found; the find text stays as it was.
bool SearchFieldFind(ME_Document& document, const std::u16string& text);
// The Find and Replace commands: the selection proposed as the find text, the
// dialog, then the search or the replacements; a cancelled dialog puts the old find
// text back.
bool FindCommand(ME_Document& document);
bool ReplaceCommand(ME_Document& document);
