// The program-wide property tables of the form editor: which property ids each class
// kind of object (and the form, kind 0) has, read from the program's 'XPRO' 2000 to
// 2100, and the list-box column and header tables 'XPRO' 2201 and 2202; the kind
// names, the names of the kinds an object can be converted to, the dialect list and
// the synonym groups ('Xsyn'). Built once when the form editor starts.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VArrayBoolean;

// The ids the tables are built for at least.
inline constexpr int32_t kLeastPropertyId = 521;
inline constexpr ResType kPropertyTableType = MakeOSType('X', 'P', 'R', 'O');
inline constexpr int16_t kFirstPropertyTable = 2000;
inline constexpr int16_t kLastPropertyTable = 2100;
inline constexpr int16_t kColumnPropertyTable = 2201;
inline constexpr int16_t kHeaderPropertyTable = 2202;

// Builds the tables from the resources of the resource chain (again when built).
void LoadPropertyTables();
void ReleasePropertyTables();
bool PropertyTablesLoaded();
// Builds them on first use (and again while none of the resources was found).
void EnsurePropertyTables();

// The kind's table (null when its 'XPRO' is missing): ids 1 to its count.
const VArrayBoolean* PropertyTableOf(int16_t classKind);
// True when the kind's table lists the id; a kind without a table has none.
bool KindHasProperty(int16_t classKind, int32_t id);
// 1 the list-box column table (2201), 2 the header table (2202).
const VArrayBoolean* SubObjectPropertyTable(int which);
bool SubObjectHasProperty(int which, int32_t id);

// The class-kind names: item k the name of kind k (k from 1), then the plug-in
// areas' names so that plug-in kind 100 + j is item 40 + j.
const std::vector<std::string>& ClassKindNames();
// The name of a kind (empty when none): kinds of 100 or more are at item kind - 60.
std::string ClassKindName(int16_t classKind);
// The names of the two sub-object tables (items 1 and 2).
const std::vector<std::string>& SubObjectTableNames();
// The kinds an object of that kind can become (property 200), with their names, in
// the family's order; empty for a kind of no family. Kinds without a name are left out.
std::vector<std::pair<int16_t, std::string>> ConversionChoices(int16_t classKind);
// "<None>" then the names of 'XDLN' 128 sorted, and the parallel codes (property 283).
const std::vector<std::string>& DialectNames();
const std::vector<int32_t>& DialectCodes();
inline constexpr int32_t kNoDialectCode = 0;
// The automatic actions a control can carry, its sub-subtype (property 243 is the
// 1-based position of the code here): 'XACT' 2000, a code (i32) and a Pascal name
// (text or reference) each up to the end of the resource, kept in that order.
inline constexpr ResType kSubSubtypeTableType = MakeOSType('X', 'A', 'C', 'T');
inline constexpr int16_t kSubSubtypeTable = 2000;
const std::vector<std::string>& SubSubtypeNames();
const std::vector<int32_t>& SubSubtypeCodes();
// The 1-based position of the code in the table, 0 when it is not there.
int32_t SubSubtypePosition(int32_t code);

// A name of a property resource as text: "text" itself, ":list,item" item of a
// string list, ":number" a string resource; a reference to nothing is empty.
std::string ResolvePropertyName(ConstStringPtr name);

// The synonym groups: per 'Xsyn' resource (its number, 3), then (id, 3) per member
// id, then (-1, 3).
class CSynonymProperties {
public:
    struct Entry {
        int32_t id;
        int16_t state;
    };
    void Load();
    bool Loaded() const { return fLoaded; }
    const std::vector<Entry>& Entries() const { return fEntries; }
    // The key of the group the id belongs to (the resource number), 0 when none.
    int32_t GroupOf(int32_t id) const;

private:
    bool fLoaded = false;
    std::vector<Entry> fEntries;
};
// The program's one instance, loaded on first use.
CSynonymProperties& SynonymProperties();

class LayoutObject;
// Whether the object shows the property: 0 when its kind's table (a list-box column's
// or header's table for those) does not list the id, else the object's own answer
// (1 shown, -1 shown disabled, 0 not shown).
int32_t ObjectPropertyApplicability(const LayoutObject& object, int32_t id);
