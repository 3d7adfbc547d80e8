// The program's own word lists (the shipped resource files), a structure of two tables
// held in the engine's table list (table 1 "Customers" with a subtable "Orders" that
// holds a subtable "Lines"; table 2 "Invoices"), a project method "Compute" and the
// program's named constants: what method text resolves its names against.
#pragma once

#include "tests/language/runtime/InterpreterFixture.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/code/MethodParser.h"
#include "language/code/Tokeniser.h"
#include "language/code/TokensToText.h"
#include "language/runtime/NamedConstants.h"
#include "language/runtime/TokenisedCode.h"

#include <string>
#include <vector>

namespace codetest {

// Names are stored with a length byte in front, inside a 32-byte area that is cleared first. A
// name may therefore have at most 31 characters, or it would overwrite what follows in the
// descriptor.
inline void SetFieldName(Handle fields, int16_t field, const std::string& name)
{
    uint8_t* d = FieldDescriptorAt(fields, field);
    std::memset(d, 0, 32);
    d[0] = uint8_t(name.size());
    std::memcpy(d + 1, name.data(), name.size());
}

// Mac Roman text of UTF-8 (the tests' texts are ASCII or the language's marks).
inline std::string Mac(const std::u16string& wide)
{
    std::string out;
    // One byte for each UTF-16 unit, so the result has as many bytes as the text has units. Some
    // tests use one length for both.
    for (char16_t c : wide)
        out += char(MacCharacterOf(c));
    return out;
}

inline std::u16string Wide(const std::string& utf8)
{
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const uint8_t c = uint8_t(utf8[i]);
        uint32_t code;
        int n;
        // The first byte tells how many bytes belong to the character and gives its top bits. The
        // bytes after it add six bits each: C3 A9 gives 3 shifted left by 6, plus 29 hex, which is
        // E9, the é.
        if (c < 0x80) { code = c; n = 1; }
        else if (c < 0xE0) { code = c & 0x1F; n = 2; }
        else if (c < 0xF0) { code = c & 0x0F; n = 3; }
        else { code = c & 0x07; n = 4; }
        // The length test stops at the end of the string when its last character is cut short.
        for (int k = 1; k < n && i + size_t(k) < utf8.size(); ++k)
            code = code << 6 | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
        // Keeps 16 bits and makes no surrogate pairs, so test texts must stay at or below U+FFFF.
        out += char16_t(code);
        i += size_t(n);
    }
    return out;
}

inline std::string MacOf(const std::string& utf8) { return Mac(Wide(utf8)); }

// One token as a short text: "var a", "op 6", "real 1.5", "field 1.2 [3]", ...
inline std::string Describe(const uint8_t* t)
{
    // Operands are copied out because a token may start at an address that is not aligned for its
    // type.
    auto word = [t](int at) {
        int16_t v;
        std::memcpy(&v, t + at, 2);
        return int(v);
    };
    // Reads a length byte and then that many characters. Names have it at offset 2, while strings,
    // comments and text lines have it at 4.
    auto pstr = [t](int at) { return std::string(reinterpret_cast<const char*>(t + at + 1), t[at]); };
    switch (t[0]) {
    case kTokOperator: return "op " + std::to_string(t[2]);
    case kTokCommand: return "cmd " + std::to_string(word(2));
    case kTokConstant:
        switch (t[2]) {
        case kLvAlpha: return "str " + pstr(4);
        case kLvReal: {
            double v;
            std::memcpy(&v, t + 4, 8);
            char b[64];
            // 17 significant digits tell any two doubles apart, so equal texts mean equal values.
            std::snprintf(b, sizeof b, "%.17g", v);
            return std::string("real ") + b;
        }
        case kLvLong: {
            int32_t v;
            std::memcpy(&v, t + 4, 4);
            return "long " + std::to_string(v);
        }
        case kLvTime: {
            int32_t v;
            std::memcpy(&v, t + 4, 4);
            return "time " + std::to_string(v);
        }
        case kLvDate: return "date " + std::to_string(word(4)) + "/" + std::to_string(word(6)) + "/" + std::to_string(word(8));
        default: return "const " + std::to_string(t[2]);
        }
    // The token holds the field at 2, the table at 4, the path count at 6 and the path from 8 on.
    // The text puts the table first: field 2 of table 1 is "field 1.2", and a path follows with
    // spaces, as in "field 1.3 2 1".
    case kTokField: {
        std::string s = "field " + std::to_string(word(4)) + "." + std::to_string(word(2));
        for (int i = 0; i < word(6); ++i)
            s += " " + std::to_string(word(8 + 2 * i));
        return s;
    }
    case kTokProcessVariable: return "var " + pstr(2);
    case kTokLocalVariable: return "local " + pstr(2);
    case kTokInterprocessVariable: return "ipvar " + pstr(2);
    case kTokMethodCall: return "method " + pstr(2);
    case kTokExternalCall: return "routine " + pstr(2);
    case kTokNamedConstant: return "constant " + pstr(2);
    case kTokParameter: return "param " + std::to_string(word(2));
    case kTokComment: return "comment " + pstr(4);
    case kTokTextLine: return "text " + pstr(4);
    // Tokens without an operand, such as the assignment, appear by number. The expected lists in
    // the tests use these numbers, as in "kind 7".
    default: return "kind " + std::to_string(t[0]);
    }
}

// Reads from position 0 until the end token, with ReadLineToken moving the position on. The texts
// are copies, so they stay valid after the line is freed.
inline std::vector<std::string> LineTokens(Handle line)
{
    std::vector<std::string> out;
    int16_t position = 0;
    uint8_t t[kTokenBufferSize + 256];
    while (ReadLineToken(line, t, &position) != kTokEnd)
        out.push_back(Describe(t));
    return out;
}

class MethodTextFixture : public interptest::InterpreterFixture {
public:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Built from the inside out, since a subtable's descriptor needs the handle of the
        // finished field array: Lines goes into Orders, and Orders into Customers.
        Handle lines = NewFieldArray(0, {FieldDesc{kFieldLongValue}});
        SetFieldName(lines, 1, "Qty");
        FieldDesc linesField{kFieldSubtable};
        linesField.subtable = lines;
        Handle orders = NewFieldArray(0, {FieldDesc{kFieldAlpha}, linesField});
        SetFieldName(orders, 1, "Item");
        SetFieldName(orders, 2, "Lines");
        FieldDesc ordersField{kFieldSubtable};
        ordersField.subtable = orders;
        Handle customers = NewFieldArray(1, {FieldDesc{kFieldAlpha}, FieldDesc{kFieldLongValue}, ordersField});
        SetFieldName(customers, 1, "Name");
        SetFieldName(customers, 2, "Age");
        SetFieldName(customers, 3, "Orders");
        Handle invoices = NewFieldArray(2, {FieldDesc{kFieldRealValue}});
        SetFieldName(invoices, 1, "Total");
        // The order gives the tables their numbers: Customers is pushed first and becomes table 1,
        // Invoices becomes table 2. The numbers given to NewFieldArray and the names below must
        // match.
        TableEntries().push_back(TableEntry{customers, nullptr, 0});
        TableEntries().push_back(TableEntry{invoices, nullptr, 0});
        gInterpreterServices.TableName = [](int16_t table, StringPtr out) {
            const char* names[] = {"", "Customers", "Invoices"};
            out[0] = 0;
            // Any other table number gets an empty name, so the array is not read outside its
            // bounds.
            if (table >= 1 && table <= 2) {
                out[0] = uint8_t(std::strlen(names[table]));
                std::memcpy(out + 1, names[table], out[0]);
            }
        };
        // The body is one empty line. The method is there so that the name Compute resolves to a
        // method call and not to a variable.
        AddMethod("Compute", {TokenLineBuilder().Take()});
        BuildConstantsTable();
    }

    void TearDown() override
    {
        for (TableEntry& t : TableEntries())
            DisposeFieldArray(t.fieldArray);
        // The table list outlives the fixture. Entries left in it would point to freed arrays and
        // shift the table numbers of the next test.
        TableEntries().clear();
        InterpreterFixture::TearDown();
    }

    // Looked up on each call, so it is valid between SetUp and TearDown and belongs to the table
    // list, not to the caller.
    Handle Customers() const { return TableEntryOf(1)->fieldArray; }

    // Text through the run-time tokeniser.
    std::vector<std::string> Tokenise(const std::string& utf8, Handle defaults = nullptr, bool unbound = true)
    {
        // Kept in a variable because the tokeniser gets a bare pointer to its bytes.
        const std::string mac = MacOf(utf8);
        Handle line = NewTokenLine();
        TokeniseBytes(defaults, line, reinterpret_cast<const uint8_t*>(mac.data()), int32_t(mac.size()), unbound);
        std::vector<std::string> tokens = LineTokens(line);
        TbHandleDispose(line);
        return tokens;
    }

    std::vector<std::string> Parse(const std::string& utf8, uint8_t* status = nullptr, Handle defaults = nullptr)
    {
        CParser parser;
        const uint8_t s = parser.ParseLine(defaults, Wide(utf8));
        if (status)
            *status = s;
        // The tokens are turned into strings before the parser, which holds the line, goes out of
        // scope.
        return LineTokens(parser.Line());
    }

    // A line rendered as 8-bit text without its markers.
    static std::string Render(Handle line, Handle defaults = nullptr)
    {
        CTokens2Text render(line, defaults);
        return Mac(WithoutMarkers(render.GetText()));
    }
};

} // namespace codetest
