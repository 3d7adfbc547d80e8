/*
 * Turns the source text into a statement with "?" markers and a list of references that runs
 * parallel to them. ParseSqlText scans once from left to right and passes the text between the
 * brackets to AddReference, which picks the kind and scope from its first characters and appends
 * one record. The callable passed in looks up fields; variables are recorded by name without any
 * lookup.
 */
#include "net/odbc/SqlStatementText.h"

#include "framework/core/VEngine.h"
#include "framework/core/VText.h"
#include "language/runtime/Variables.h"

#include <algorithm>
#include <cstring>

bool ResolveFieldThroughEngine(const std::string& tableName, const std::string& fieldName, int16_t& table,
                               int16_t& field)
{
    // Zeroed first because success is judged by the numbers alone: a lookup that finds nothing
    // must not leave earlier values behind.
    table = field = 0;
    if (gEngine == nullptr)
        return false;
    const std::string reference = "[" + tableName + "]" + fieldName;
    VText text;
    text.FromBytes(reference.data(), 0, int32_t(reference.size()), kCharSetMac);
    gEngine->FindField(text, &table, &field, false);
    return table > 0 && field > 0;
}

bool SqlStatementText::AddReference(const std::string& text, const SqlFieldResolver& resolve)
{
    SqlReference r;
    std::string name = text;
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos)
            return false;
        r.kind = kSqlReferenceField;
        if (!resolve || !resolve(text.substr(1, close - 1), text.substr(close + 1), r.table, r.field))
            return false;
        // A field is identified by its two numbers, so its record keeps an empty name.
        name.clear();
    } else if (text.compare(0, 2, "<>") == 0) {
        r.scope = kScopeInterprocess;
        name = text.substr(2);
    } else if (!text.empty() && text[0] == '$') {
        r.scope = kScopeLocal;
        name = text.substr(1);
    } else {
        r.scope = kScopeProcess;
    }
    // The length byte and 31 characters fill the 32-byte array; a 40-character name keeps its
    // first 31.
    r.name[0] = uint8_t(std::min<size_t>(name.size(), 31));
    std::memcpy(r.name + 1, name.data(), r.name[0]);
    fReferences.push_back(r);
    return true;
}

bool SqlStatementText::ParseSqlText(const SqlFieldResolver& resolve)
{
    fResult.clear();
    fReferences.clear();
    fCursor = 0;
    if (fSource.find("<<") == std::string::npos) {
        fResult = fSource;
        return true;
    }
    // Every quote switches in and out of a literal; a doubled quote switches twice,
    // which keeps it inside, so it needs no case of its own.
    std::string result;
    result.reserve(fSource.size());
    bool inLiteral = false;
    size_t i = 0;
    while (i < fSource.size()) {
        const char c = fSource[i];
        if (c == '\'') {
            inLiteral = !inLiteral;
            result += c;
            ++i;
            continue;
        }
        if (!inLiteral && fSource.compare(i, 2, "<<") == 0) {
            // The reference must close before the stretch between quotes ends.
            const size_t quote = fSource.find('\'', i + 2);
            // In "<<b = '>>'" the quote comes before the ">>", so the "<<" is copied as text.
            const size_t close = fSource.find(">>", i + 2);
            if (close != std::string::npos && (quote == std::string::npos || close < quote)) {
                if (!AddReference(fSource.substr(i + 2, close - i - 2), resolve)) {
                    // The result is assigned only after the whole scan, so a failure leaves both
                    // text and references empty.
                    fReferences.clear();
                    return false;
                }
                result += '?';
                // For "id = <<$n>>", i is 5 and close 9: "$n" is taken and the scan resumes at 11.
                i = close + 2;
                continue;
            }
        }
        result += c;
        ++i;
    }
    fResult = std::move(result);
    return true;
}
