// The object templates: one object per kind that gives newly drawn objects their look,
// kept from one run to the next as 'FOpt' 1001 (a FORM of type 'Tmpl': 'Vers', then
// the templates' chunks) in the per-user overlay of the program's resources.
#pragma once

#include <cstdint>

class LayoutObject;

inline constexpr int16_t kObjectTemplatesResource = 1001;
// Slots in writing order: button grid, rectangle, rounded rectangle, line, oval,
// picture, text, group box, subform, the variables from display type 31 down to 0,
// the field.
inline constexpr int kTemplateSlotCount = 9 + 32 + 1;

// The slot of the object's kind, -1 for kinds without a template (groups, list boxes).
int TemplateSlotOf(const LayoutObject& object);
// A copy of the object becomes its kind's template (the old one is deleted).
void StoreAsTemplate(const LayoutObject& object);
const LayoutObject* TemplateAt(int slot);
const LayoutObject* TemplateFor(const LayoutObject& object);
// Gives the object its kind's template look (colours, drawing attributes, look,
// appearance, themes); false when there is no template.
bool ApplyTemplate(LayoutObject& object);
// Drops every template; the next use reads them again (LoadObjectTemplates).
void ClearObjectTemplates();
// Reads the templates on first use: the form editor starts before the program's
// resource files are open.
void EnsureObjectTemplates();
// A template was stored since the templates were last read or saved.
bool ObjectTemplatesChanged();

// Reads 'FOpt' 1001 of the program's resources: every template is dropped first; a
// missing resource leaves them all empty. 0 (or -2) success, else the reader's code
// (the templates read before the damage stay).
int32_t LoadObjectTemplates();
// Writes the templates into the overlay; false, with the old resource kept, on error.
bool SaveObjectTemplates();
// The templates' bytes as SaveObjectTemplates stores them, null on error.
char** WriteObjectTemplates();
// Reads templates from such bytes (the templates are dropped first).
int32_t ReadObjectTemplates(char** bytes);
