// References in angle brackets inside texts of forms and labels ("<vName>",
// "<[Table]Field;###>", "<?[Table]>", "<<>vShared>") replaced by the current values.
//
// A field's value goes in as literal text and is never read for references again, so a
// record value such as "<vSecret>" typed by another user shows as typed. Variables and
// titles are read again in later passes, up to 5 passes for each reference found at
// the start; then whatever brackets are left are removed.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <string>

struct TextReference {
    bool hasTable = false;
    std::string table;  // a name or a number in digits
    std::string name;   // a field, or a variable when no field matches
    bool title = false; // "?": the title instead of the value
    bool hasFormat = false;
    std::string format; // after the first ";"
};

// The reference text between the brackets, cut to 255 characters; the reference
// proper to 80.
TextReference ParseTextReference(const std::string& inner);

struct TextReferenceValue {
    bool found = false;
    bool literal = false; // a field's value: never read again
    std::string text;
};

// What a reference stands for (the program's tables and variables unless a test
// replaces it).
using TextReferenceResolver = std::function<TextReferenceValue(const TextReference&, int16_t defaultTable)>;
TextReferenceResolver& TheTextReferenceResolver();
TextReferenceValue ResolveTextReference(const TextReference& reference, int16_t defaultTable);

std::string ExpandReferences(const std::string& text, int16_t defaultTable);
// In place; a block that cannot grow keeps its text.
void ExpandTextReferences(Handle text, int16_t defaultTable, int32_t defaultRecord);
// A Pascal string, cut to maxLength; with `resolve` a ":list,item" text is first
// replaced by that item of that string list.
void ExpandReferencesInString(StringPtr s, int16_t maxLength, int16_t defaultTable, int32_t defaultRecord,
                              bool resolve);
// A form's static text or an object's label as it is shown: its references expanded
// against the table given (its current record). The stored text is never changed, so
// the next record shows its own values; a text without "<" comes back as it is.
std::string ShownFormText(const char* bytes, size_t length, int16_t defaultTable);
void ShowFormLabel(StringPtr label, int16_t defaultTable);
// The text holds a "<" with a ">" after it: drawing it again may show another text.
bool HoldsTextReferences(const char* bytes, size_t length);
// "<" ... ">" pairs, each "<" up to the next ">".
int32_t CountTextReferences(Handle text);
void StripTextReferences(Handle text);
bool InsertTextAt(int32_t length, const void* bytes, Handle block, int32_t position);
