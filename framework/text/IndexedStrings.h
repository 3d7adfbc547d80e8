// Indexed string lists: every text the program shows is item n (from 1) of a 'STR#'
// list of its resource files, asked for by list number and item number.
//
// 'STR#' body: a big-endian 16-bit count, then that many Pascal strings packed one
// after another (a length byte, then the characters). The count stays big-endian in
// memory: the resource swap rules leave this type as stored.
//
// One list cache serves the whole program: the last list read, its resource handle,
// the resource file that was current when it was loaded, and the position of the last
// item read, so that reading a list's items in ascending order walks it only once. A
// list is loaded again when another list is asked for, its handle was purged or is no
// longer that list's resource (its file was closed), or the current resource file
// changed. A list or item that is not there gives the empty string; nothing is
// reported and LastError is left alone.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <functional>

constexpr int16_t kCommandListDefault = 8;
constexpr int16_t kCommandListOther = 1008;
constexpr int16_t kTrueWordItem = 214;
constexpr int16_t kFalseWordItem = 215;
constexpr int16_t kDateOrderList = 73;
constexpr int16_t kDoubleByteDateList = -18000;
constexpr int16_t kPrimedStringList = 302;
constexpr int16_t kTimeWordsList = 149;

// What the lists ask of their neighbours; tests and start-up replace the members.
struct IndexedStringServices {
    // Set at start-up when the system runs a double-byte script.
    std::function<bool()> DoubleByteScript = [] { return false; };
    // The international settings resource 0 (date order at offset 7, date separator
    // at 9); null when there is none. By default 'itl0' 0 through the chain.
    std::function<Handle()> IntlSettings;
    // The international text comparison in a mode: 0 when equal. By default the
    // byte comparison of Pascal strings.
    std::function<int16_t(ConstStringPtr a, ConstStringPtr b, int16_t mode)> ComparePStringsIntl;
    // The plug-in table: the resource file of plug-in `plugin` (-1 when it names
    // none) and the id of its 'THM#' command-name list; false when there is no such
    // plug-in.
    std::function<bool(int16_t plugin, int16_t& resFile, int16_t& listId)> PluginEntry =
        [](int16_t, int16_t&, int16_t&) { return false; };
};
inline IndexedStringServices gIndexedStringServices;

// `out` (a 256-byte buffer) gets item `item` of list `list`, or stays empty.
void GetIndexedString(StringPtr out, int16_t list, int16_t item);

// The list of the command language's words: 8, or 1008 when the open structure uses
// the other command language (set when a structure is opened).
int16_t CommandLanguageList();
void SetCommandLanguageList(int16_t list);

// Item 214 (true) or 215 (false) of the command-language list.
void BooleanToText(bool flag, StringPtr out);
// True when the text (at most 80 characters used) equals the word for true in the
// international comparison's mode 1; the answer is also stored in *flag when given.
bool TextToBoolean(ConstStringPtr text, int16_t* flag);

// The name of command `command` of plug-in `plugin` (at most 80 characters), from
// the plug-in's 'THM#' list (laid out as 'STR#'): the plug-in's own resource file
// first, then the whole chain; empty when there is no such command.
void PluginCommandName(StringPtr out, int16_t plugin, int16_t command);

// Leaves list 302 loaded in the list cache.
void PrimeStringListCache();
