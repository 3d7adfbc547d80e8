// The language's words and how a name is resolved: the command names ('STR#' 8, or
// 1008 for the other command language), the control-flow keywords ('STR#' 34), the
// punctuation ('STR#' 104), the written operators ('STR#' 404), the wildcard ('STR#'
// 106 item 3) and the typed character sequences ('w2mT' 128), all read from the
// resource chain when asked; and the lookups of tables, fields, subfields, commands,
// keywords and named constants by name.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

enum : int16_t {
    kListKeywords = 34,
    kListPunctuation = 104,
    kListOperatorWords = 404,
    kListMatching = 106,
    kSequenceTableId = 128,
};

// Items of the punctuation list.
enum : int16_t {
    kPunctSeparator = 1,
    kPunctOpenBracket = 2,
    kPunctCloseBracket = 3,
    kPunctDate = 4,
    kPunctQuote = 5,
    kPunctSubfield = 6,
    kPunctOpenParen = 7,
    kPunctCloseParen = 8,
    kPunctOpenBrace = 9,
    kPunctCloseBrace = 10,
    kPunctComment = 11,
    kPunctLocal = 12,
    kPunctVariableByText = 14,
    kPunctAssign = 15,
    kPunctPlus = 16,
    kPunctMinus = 17,
    kPunctTimes = 18,
    kPunctDivide = 19,
    kPunctPower = 20,
    kPunctLess = 21,
    kPunctGreater = 22,
    kPunctEqual = 23,
    kPunctPlusMinus = 24,
    kPunctNotEqual = 25,
    kPunctAnd = 26,
    kPunctOr = 27,
    kPunctLessEqual = 28,
    kPunctGreaterEqual = 29,
    kPunctTimesPlus = 30,
    kPunctTimesDivide = 31,
    kPunctPointer = 32,
    kPunctOpenIndex = 33,
    kPunctCloseIndex = 34,
    kPunctBackslash = 35,
    kPunctPercent = 36,
    kPunctTime = 37,
    kPunctReference = 38,
    kPunctInterprocess = 39,
};

// Mac Roman codes of the language's special characters.
enum : uint8_t {
    kMacDagger = 160,
    kMacSection = 164,
    kMacYen = 165,
    kMacPlusMinus = 177,
    kMacLessEqual = 178,
    kMacGreaterEqual = 179,
    kMacGuillemet = 200,
    kMacEllipsis = 201,
    kMacNbsp = 202,
    kMacLeftQuote = 212,
    kMacLozenge = 215,
};

void PunctuationText(int16_t item, StringPtr out);
// Item 1 .. 8 of the written operators.
void OperatorWord(int16_t item, StringPtr out);
uint8_t WildcardCharacter();
// The token kind of keyword item 1 .. 12, and the item of a keyword kind (0 for none).
uint8_t KeywordKind(int16_t item);
int16_t KeywordItemOfKind(uint8_t kind);
void KeywordText(uint8_t kind, StringPtr out);
// The command name of a number (empty for none).
void CommandName(int16_t number, StringPtr out);

struct CharacterSequence {
    uint8_t character = 0;
    uint8_t length = 0;
    uint8_t sequence[3] = {};
};
// The entries of 'w2mT' 128 (at most ten; none when absent or damaged).
std::vector<CharacterSequence> CharacterSequences();

// Lookups; 0 when nothing is found. International comparison in mode 1, the last equal
// name wins (tables, fields, keywords).
// With `titles`, a table or field that has a custom title is matched by its title.
int16_t FindTableByName(ConstStringPtr name, bool titles = false);
// `table` 0: the default field array given.
int16_t FindFieldByName(ConstStringPtr name, int16_t table, Handle defaultFields = nullptr, bool titles = false);
int16_t FindSubfieldByName(ConstStringPtr name, Handle subtableFields);
int16_t FindCommandByName(ConstStringPtr name);
int16_t FindKeyword(ConstStringPtr name);
// A named constant of the constants table; the name becomes its coded reference
// unless the constant's list is numbered 15,000 or above.
bool FindPluginConstant(StringPtr name);
// "k" n S m: a coded constant reference (true); n S m: a coded plug-in routine
// reference (false). `name` gets the 5-byte coded reference.
bool ParseNumberedReference(StringPtr name, ConstStringPtr text);
// The coded reference (byte 2, two 16-bit numbers in host order).
void MakeCodedReference(StringPtr out, int16_t first, int16_t second);
bool IsCodedReference(ConstStringPtr name, int16_t* first, int16_t* second);
