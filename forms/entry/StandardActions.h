// The standard actions of buttons and menu items, their enabled states after each
// event, and the mandatory-field check before an entry may be accepted.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>

class saisierec;
struct LanguageValueRecord;

// Action states: index 1..33; 255 leave as it is, 0 disabled, 1 enabled.
inline constexpr uint8_t kActionLeave = 255;

// Whether a value of a field of this type counts as empty for the mandatory check.
bool FieldValueIsEmpty(uint8_t fieldType, const LanguageValueRecord& value);
// Bit 5 of the field's attribute byte (the flags' high byte).
inline constexpr uint16_t kFieldFlagMandatory = 0x2000;

// True when a mandatory field of the context's record is empty (the alert was shown).
bool CheckMandatoryFields(saisierec& context);
// The alert text for an empty mandatory field.
void MandatoryAlertText(ConstStringPtr field, ConstStringPtr table, bool ownTable, StringPtr out);

bool PerformStandardAction(int16_t action, Handle objectRecord, saisierec& context);
void PageAction(int16_t action, saisierec& context);
void ComputeActionStates(saisierec& context, uint8_t* states);
bool ApplyActionStatesToButtons(saisierec& context, const uint8_t* states);
void RefreshActionButtons(saisierec& context);
