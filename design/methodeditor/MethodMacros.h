// Macros: named pieces of method text kept in the user's settings folder ("Macros.xml"
// and the files of its "Macros" subfolder). A macro's placeholders (the selection, the
// caret, the clipboards, the date and time, user names, the method's name) are
// expanded and the result goes in at the caret as one undo step. The files are read
// with a small tag scanner, not an XML parser: they need not be well-formed.
// Tag and attribute names are the items of 'STR#' 187.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ME_Document;

inline constexpr int16_t kListMacroNames = 187;

struct ME_Macro {
    std::u16string name;
    std::u16string body;
    std::u16string typeAheadKey;
    bool usesSelection = false;
    bool notOffered = false; // by type-ahead
    bool hidden = false;     // from the menu and the lists
};

// Tag forms of FindTag.
enum : int { kTagOpen = 0, kTagOpenToo = 1, kTagClose = 2, kTagEmpty = 3 };
// The start of the tag of item `item` ('STR#' 187) from `from`, -1 when none; its length,
// and for the open and empty forms the text between the name and the end, trimmed.
int32_t FindTag(const std::u16string& text, int32_t from, int16_t item, int32_t& tagLength, int form,
                std::u16string* attributes = nullptr);
bool GetAttribute(const std::u16string& attributes, int16_t item, std::u16string& value);
bool GetNumberAttribute(const std::u16string& attributes, int16_t item, int32_t& value);
// "true", "TRUE" or "1" are true, any other value false; absent: the default.
bool GetBooleanAttribute(const std::u16string& attributes, int16_t item, bool defaultValue);
// One macro appended (none when its name or text is empty).
void ParseMacro(const std::u16string& element, const std::u16string& attributes, std::vector<ME_Macro>& out);
// A file's text (CR LF and LF already CR): its macros, in order.
std::vector<ME_Macro> ParseMacroText(const std::u16string& text);

// The macros of every editor: read at the first use, again when the files change.
const std::vector<ME_Macro>& TheMacros();
// Reads the files (the main file made from 'TEXT' 1000 when missing), then every
// editor's lists are refreshed (unless a list's filling asked).
void LoadMacros(bool refreshLists = true);
void ReloadMacrosIfChanged();
bool MacrosLoaded();
void ForgetMacros();
// The index of the n-th macro shown (from 1, hidden ones skipped), -1 for none.
int32_t ShownMacroIndex(int32_t n);
// The command a macro's item of a hierarchical list carries; its parameter is the
// macro's index + 1.
inline constexpr int32_t kRunMacroCommand = 607;
// The names of the macros not hidden into a list of the list engine, each item with
// the command (data) and the macro's index + 1 (ref).
void FillMacroList(void* list);

// The macro's text with its placeholders replaced; `replaceAll` when the whole method
// is to be replaced. Unless `noCall`, the first "METHOD" element's statement runs in a
// process of its own that sees the selection and `methodText` (RunMacroCall): its
// answer takes the element's place, and an answer of 0 empties the expansion.
// `callFailed` is set when that process could not be started.
std::u16string ExpandMacro(const ME_Macro& macro, const std::u16string& selection, const std::u16string& methodName,
                           bool noCall, bool& replaceAll, const std::u16string& methodText = {},
                           bool* callFailed = nullptr);

// The answers of a macro's statement ("_action"): 0 insert nothing, 1 or 2 replace the
// selection by "_textReplace" or "_blobReplace", 3 or 4 replace the whole method.
enum : int32_t { kMacroInsertNothing = 0, kMacroReplaceAll = 3, kMacroCallFailed = -1 };
inline constexpr const char* kMacroCallProcess = "Macro_Call";
// Runs `statement` in the process "Macro_Call" with the selection and the method's text
// in its process variables, the caller yielding until it has ended; the answer code
// (kMacroCallFailed when no process could be started) and its text in `result`.
// The least size of the window a macro call opens beside other processes.
inline constexpr int16_t kMacroCallWindowWidth = 350;
inline constexpr int16_t kMacroCallWindowHeight = 200;
int32_t RunMacroCall(std::u16string& result, const std::u16string& statement, const std::u16string& selection,
                     const std::u16string& methodText);

// Macro `index` typed at the caret as one undo step, the caret left at its placeholder;
// false when nothing was inserted.
bool RunMethodMacro(ME_Document& document, int32_t index);
