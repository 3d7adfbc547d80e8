// SQL text that names fields and variables between "<<" and ">>": every such
// reference outside a single-quoted literal becomes the parameter marker "?" and a
// reference record, in the order they appear. The values never enter the text: the
// ODBC commands bind each reference as an input parameter.
//
//   <<[Table]Field>>  a field, found by name through the engine gateway
//   <<$name>>         a local variable of the running method
//   <<<>name>>        an interprocess variable
//   <<name>>          a process variable
//
// Inside a literal nothing is rewritten; a doubled quote stays as it is. A "<<"
// without a ">>" before the next quote is left as text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum : int16_t { kSqlReferenceField = 0, kSqlReferenceVariable = 1 };

struct SqlReference {
    int16_t kind = kSqlReferenceVariable;
    int16_t table = 0;
    int16_t field = 0;
    uint8_t name[32] = {}; // Pascal string, at most 31 characters
    uint8_t scope = 1;     // 0 local, 1 process, 2 interprocess
    int32_t elementIndexes[2] = { -1, -1 };
    int16_t direction = 1;

    std::string Name() const { return std::string(reinterpret_cast<const char*>(name + 1), name[0]); }
};

// Finds "[table]field": true with both numbers set, false when either is unknown.
using SqlFieldResolver = std::function<bool(const std::string& tableName, const std::string& fieldName,
                                            int16_t& table, int16_t& field)>;
// Through the process's engine gateway (false while there is none).
bool ResolveFieldThroughEngine(const std::string& tableName, const std::string& fieldName, int16_t& table,
                               int16_t& field);

class SqlStatementText {
public:
    explicit SqlStatementText(std::string source) : fSource(std::move(source)) {}

    // False when a field reference does not resolve: there is then no result text.
    bool ParseSqlText(const SqlFieldResolver& resolve = ResolveFieldThroughEngine);

    const std::string& SourceText() const { return fSource; }
    const std::string& ResultText() const { return fResult; }
    const std::vector<SqlReference>& References() const { return fReferences; }
    size_t ReferenceCount() const { return fReferences.size(); }

    // Walks the references in order; null after the last.
    void FirstReference() { fCursor = 0; }
    const SqlReference* NextReference()
    {
        return fCursor < fReferences.size() ? &fReferences[fCursor++] : nullptr;
    }

private:
    bool AddReference(const std::string& text, const SqlFieldResolver& resolve);

    std::string fSource;
    std::string fResult;
    std::vector<SqlReference> fReferences;
    size_t fCursor = 0;
};
