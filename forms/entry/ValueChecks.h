// The checks of a value typed into a field or variable when the user leaves it: the
// text becomes a value of the object's type, is checked against the object's choice
// lists and limits and, for a unique indexed field, against the other records of its
// table; what is wrong is told in an alert, and the value is stored only when all
// passed. Also the array types, the star patterns and the filling of list-like active
// objects from choice lists.
//
// Messages (string lists of the program's resources; "^" takes the limit or name):
//   80 items 3, 4, 5   the text is no integer, long integer or number
//   14 item 7          the text is no date
//   132 item 2         the text is no time
//   122 items 1-5      not in (or in) a list; above, below a number or time maximum;
//                      after, before a date limit
//   24 item 4          a duplicate in a unique field (the field's name)
#pragma once

#include "framework/core/VValue.h"
#include "language/runtime/LanguageValue.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class VFormObject_Control;
struct ListContext;

enum : int16_t {
    kNumberMessages = 80,
    kIntegerRangeItem = 3,
    kLongRangeItem = 4,
    kNumberItem = 5,
    kDateMessages = 14,
    kDateItem = 7,
    kTimeMessages = 132,
    kTimeItem = 2,
    kLimitMessages = 122,
    kListItem = 1,
    kAboveMaximumItem = 2,
    kBelowMinimumItem = 3,
    kDateAfterItem = 4,
    kDateBeforeItem = 5,
    kUniqueMessages = 24,
    kDuplicateItem = 4,
};

// Limit kinds.
enum : uint16_t { kLimitNumber = 1, kLimitDate = 4, kLimitTime = 11 };

// What the checks read of an object's text settings.
struct EntryTextSettings {
    int16_t choiceList = -1;   // offered while typing (0 or -1 none)
    int16_t requiredList = -1; // the value must be in it; -1 none
    int16_t excludedList = -1; // the value must not be in it; -1 none
    uint16_t maximumKind = 0, minimumKind = 0;
    double maximum = 0, minimum = 0;        // numbers, and times in seconds
    DateRecord maximumDate {}, minimumDate {};
};

struct ValueCheckServices {
    // The object's text settings; false when it has none (no list or limit checks).
    // By default the entry properties give the choice list and nothing else.
    std::function<bool(VFormObject_Control& control, EntryTextSettings& out)> TextSettings;
    // Shows a refusal (the alert dialog by default).
    std::function<void(ConstStringPtr message)> Alert;
    // The list of fixed items the form gives an object; false when it has none. Unset:
    // the object record's own list of strings (FixedItemsOfRecord).
    std::function<bool(VFormObject_Control& control, std::vector<std::string>& items)> FixedItems;
    // The language runtime's hook is installed (unset: not).
    std::function<bool()> LanguageHookInstalled;
};
ValueCheckServices& TheValueCheckServices();
// The fixed items an active object's record carries from its form (its list of strings
// at kActiveDefaultStringsOffset); false when it has none.
bool FixedItemsOfRecord(Handle record, std::vector<std::string>& items);
void ResetValueCheckServices();

// The entered text of the control checked and, when it passes, stored. `text` is the
// editor's whole text (a masked filter's fixed characters included). False, with an
// alert (unless quiet) and nothing stored, when it is refused.
bool AcceptEnteredText(VFormObject_Control& control, bool quiet, int32_t currentRecord, const std::string& text);
// Converts into the value's type and checks; the value receives the result only when
// true. `settings` may be null (no list or limit checks).
bool ConvertEnteredText(const std::string& text, LanguageValueRecord& value, bool quiet,
    const EntryTextSettings* settings);
bool CheckTextAgainstLists(const std::string& text, const EntryTextSettings* settings, bool quiet = false);
bool CheckNumberAgainstLimits(double number, const EntryTextSettings* settings, bool quiet = false);
bool CheckDateAgainstLimits(const DateRecord& date, const EntryTextSettings* settings, bool quiet = false);
bool CheckTimeAgainstLimits(int32_t seconds, const EntryTextSettings* settings, bool quiet = false);
// A field with an index whose flags mark it unique: no other record of its table holds
// the value. The record's own value is accepted.
bool CheckUniqueValue(VFormObject_Control& control, const LanguageValue& value, int32_t currentRecord);

// Whether the datum (a text, number, date or time value) matches an item of the list
// or of its sub-lists: equal texts (the international comparison), numbers within the
// real tolerance or inside an item "a..b", equal dates and times or inside "d1..d2".
// *unreadable (may be null) is set when the list could not be loaded.
bool IsInChoiceList(int16_t list, const LanguageValue& datum, bool* unreadable = nullptr);

// The element type of an array type: 14 real, 15 and 16 long, 17 date, 21 alpha, 22
// boolean, any other text; the array types the checks know (14 to 18, 21, 22).
uint8_t CheckedArrayElementType(uint8_t arrayType);
bool IsCheckedArrayType(uint8_t type);

// Byte-exact matching of a text against a pattern where "*" matches any run of
// characters (and "?" one character in the second); trailing "*" match the empty rest.
bool MatchStarPattern(const char* text, const char* pattern);
bool MatchStarQuestionPattern(const char* text, const char* pattern);

// Pop-up lists, scrollable areas, tab controls, drop-downs, combo boxes and pop-up
// menus (subtypes 5, 6, 16, 21, 25 and 26) with a list of fixed items from the form
// get a text array of those items in their variable (a defined value is left alone
// while the process keeps its arrays, or while the language's hook is installed unless
// it is a text array); the former selected element stays when the new count reaches
// it (1 when the value was no text array), else none. Without fixed items, all but the
// tab controls whose entry properties name a choice list get the list's top-level
// items; the selected element is capped at the count, and 21 and 26 select element 1
// when nothing was selected. False when nothing was filled.
bool FillObjectArrayFromList(VFormObject_Control& control);
// Tab controls, hierarchical lists and hierarchical pop-ups (16, 23, 24) whose entry
// properties name a choice list: unless their value is defined while a method runs, a
// list of the choice list's items (31 characters each, unsorted) is made once, kept
// for the object record and bound to the object. False when nothing was attached.
bool AttachChoiceListToListObject(VFormObject_Control& control);
// The list made for an object record; null when none.
ListContext* ObjectListOf(Handle objectRecord);
// The list of one object record freed (its object goes), or every list made.
void ReleaseObjectList(Handle objectRecord);
void ReleaseObjectLists();
// The two above over every active object of the chain that begins with `first`.
void PrepareObjectLists(Handle first);
