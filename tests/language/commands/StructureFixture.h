// Runs of the program over a structure of several tables and relations, made by the
// program's own creation, with the language and the plug-in gateway started as the
// program starts them.
#pragma once

#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/TypedMethods.h"

#include "engine/database/CurrentSelections.h"
#include "engine/records/IndexAccess.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "plugins/gateway/PluginApi.h"

#include <string>
#include <vector>

namespace structtest {

struct FieldSpec {
    std::string name;
    uint8_t type = kFieldLongValue;
    int16_t alphaLength = 0;
    uint16_t flags = 0;
    std::vector<FieldSpec> subfields {}; // of a subtable field
};
struct TableDesc {
    std::string name;
    bool visible = true;
    std::vector<FieldSpec> fields;
};
// The many field (table, field) points at the one field.
struct RelationDesc {
    int16_t table, field, relatedTable, relatedField;
};

inline const std::vector<UpperLayer> kGatewayLayers = { { StartEngineCore, StopEngineCore },
                                                               { StartLanguageRuntime, ReleaseLanguageGlobals },
                                                               { InstallPluginGateway, ReleasePluginGateway } };

using typedmethods::TypedLine;

// The first language error a method raised (0 none).
inline int16_t gFirstError = 0;

// Runs the typed lines as one method in the main process; the first error it raised.
inline int16_t RunTyped(const std::vector<std::string>& texts)
{
    MethodCodeBuilder method;
    for (const std::string& text : texts)
        method.AddLine(TypedLine(text));
    MethodCode code = method.Take(true);
    CurrentLanguageProcess().stopCode = 0;
    gFirstError = 0;
    const LanguageErrorHook saved = TheLanguageErrorHook();
    TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) {
        if (gFirstError == 0)
            gFirstError = code;
    };
    CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
    TheLanguageErrorHook() = saved;
    const int16_t stop = CurrentLanguageProcess().stopCode;
    DisposeMethodCode(&code);
    return gFirstError != 0 ? gFirstError : stop;
}

// The program builds a new data file's indexes in its indexing process: the main
// process yields until the field's index is there (false if it never comes).
inline bool WaitForIndex(int16_t table, int16_t field)
{
    for (int i = 0; i < 100000; ++i) {
        if (FieldIndexNumber(TableEntryOf(table)->fieldArray, field) > 0)
            return true;
        YieldProcess();
    }
    return false;
}

class StructureFixture : public dbrun::DatabaseRunFixture {
protected:
    void MakeTables(const std::vector<TableDesc>& tables, const std::vector<RelationDesc>& relations = {})
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        { std::FILE* f = std::fopen(structure.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
        const std::string resources = (dbrun::fs::path(structure).parent_path() / "Base.7QR").string();
        const int16_t ref = PseudoCreateResFileByPath(resources.c_str(), "BAS5"_os, "7Q06"_os);
        ASSERT_GT(ref, 0);
        ASSERT_TRUE(CreateStructureResources(ref));
        for (size_t t = 0; t < tables.size(); ++t) {
            uint8_t name[32] = { uint8_t(tables[t].name.size()) };
            std::memcpy(name + 1, tables[t].name.data(), tables[t].name.size());
            int16_t number = 0;
            ASSERT_EQ(0, CreateTable(ref, name, false, tables[t].visible, 10, 10, &number));
            ASSERT_EQ(int16_t(t + 1), number);
            for (size_t i = 0; i < tables[t].fields.size(); ++i) {
                const FieldSpec& f = tables[t].fields[i];
                uint8_t fieldName[32] = { uint8_t(f.name.size()) };
                std::memcpy(fieldName + 1, f.name.data(), f.name.size());
                int16_t field = 0;
                ASSERT_EQ(0, CreateField(ref, number, 0, fieldName, f.type, f.alphaLength, f.flags, &field));
                ASSERT_EQ(int16_t(i + 1), field);
                for (size_t k = 0; k < f.subfields.size(); ++k) {
                    const FieldSpec& s = f.subfields[k];
                    uint8_t subName[32] = { uint8_t(s.name.size()) };
                    std::memcpy(subName + 1, s.name.data(), s.name.size());
                    int16_t subfield = 0;
                    ASSERT_EQ(0, CreateField(ref, number, field, subName, s.type, s.alphaLength, s.flags, &subfield));
                    ASSERT_EQ(int16_t(k + 1), subfield);
                }
            }
        }
        for (const RelationDesc& r : relations)
            ASSERT_EQ(0, CreateRelation(ref, r.table, r.field, r.relatedTable, r.relatedField));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

} // namespace structtest
