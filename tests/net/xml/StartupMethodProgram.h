// Tests that run the built 7q on a structure whose "On Startup" method is a few call
// lines: the lines and the fixture that stores the method in the structure.
#pragma once

#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "language/runtime/TokenisedCode.h"
#include "tests/net/xml/CallLines.h"
#include "storage/PseudoResources.h"
#include "toolbox/Resources.h"
#include "tests/app/ProgramRun.h"
#include "language/code/Tokeniser.h"
#include "language/services/InterpreterServices.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace startupmethod {

inline constexpr int16_t kCmdQuit = 291;

using calllines::Arg;
using calllines::Line;
using calllines::N;
using calllines::S;
using calllines::V;

// A table the typed lines name, as the structure has it: its name and its fields'
// names and types, numbered from 1 in order.
struct TypedTable {
    std::string name;
    std::vector<std::pair<std::string, uint8_t>> fields;
};

class StartupMethodProgramTest : public dbrun::DatabaseRunFixture {
protected:
    // Lines that name fields and tables: tokenised while these tables stand for the
    // open structure's (as the method editor sees them), then put back.
    std::vector<Handle> Typed(const std::vector<std::string>& texts, const std::vector<TypedTable>& tables)
    {
        static std::vector<std::string> sNames;
        sNames.clear();
        const std::vector<TableEntry> savedTables = TableEntries();
        const auto savedName = gInterpreterServices.TableName;
        TableEntries().clear();
        for (size_t t = 0; t < tables.size(); ++t) {
            std::vector<::FieldDesc> descs;
            for (const auto& field : tables[t].fields)
                descs.push_back(::FieldDesc { field.second });
            Handle fields = NewFieldArray(int16_t(t + 1), descs);
            for (size_t f = 0; f < tables[t].fields.size(); ++f) {
                uint8_t* d = FieldDescriptorAt(fields, int16_t(f + 1));
                std::memset(d, 0, 32);
                const std::string& name = tables[t].fields[f].first;
                d[0] = uint8_t(name.size());
                std::memcpy(d + 1, name.data(), name.size());
            }
            TableEntries().push_back(TableEntry { fields, nullptr, 0 });
            sNames.push_back(tables[t].name);
        }
        gInterpreterServices.TableName = [](int16_t table, StringPtr out) {
            out[0] = 0;
            if (table >= 1 && size_t(table) <= sNames.size()) {
                out[0] = uint8_t(sNames[size_t(table - 1)].size());
                std::memcpy(out + 1, sNames[size_t(table - 1)].data(), out[0]);
            }
        };
        std::vector<Handle> lines = Typed(texts);
        for (TableEntry& t : TableEntries())
            DisposeFieldArray(t.fieldArray);
        TableEntries() = savedTables;
        gInterpreterServices.TableName = savedName;
        return lines;
    }

    // Method lines as typed, tokenised against the program's own words.
    std::vector<Handle> Typed(const std::vector<std::string>& texts)
    {
        std::vector<int16_t> files;
        for (const char* name : { "Framework.RSR", "Res7Q.RSR", "Intl.RSR", "Syntax.RSR" })
            files.push_back(TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead));
        std::vector<Handle> lines;
        for (const std::string& text : texts) {
            Handle line = NewTokenLine();
            EXPECT_TRUE(TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()),
                                      int32_t(text.size()), true))
                << text;
            lines.push_back(line);
        }
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            if (*it >= 0)
                TbResFileClose(*it);
        return lines;
    }

    // "On Startup" from typed lines, with "Quiet" as the error handler it may install
    // (it keeps the code in vError): a problem a command raises is then only recorded,
    // and the method goes on.
    void AddTypedStartupMethod(const std::vector<std::string>& typed)
    {
        const std::vector<Handle> lines = Typed(typed);
        const std::vector<Handle> quietLines = Typed({ "vError:=ERROR" });
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder startup, quiet;
        for (Handle line : lines)
            startup.AddLine(line);
        for (Handle line : quietLines)
            quiet.AddLine(line);
        StoreProjectMethods({ { "On Startup", &startup }, { "Quiet", &quiet } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    void AddStartupMethod(const std::vector<Handle>& lines)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        MethodCodeBuilder method;
        for (Handle line : lines)
            method.AddLine(line);
        StoreOnlyProjectMethod("On Startup", method);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // "On Startup" and the other project methods, each of its lines.
    void AddMethods(const std::vector<std::pair<std::string, std::vector<Handle>>>& methods)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        std::vector<MethodCodeBuilder> builders(methods.size());
        std::vector<std::pair<const char*, MethodCodeBuilder*>> named;
        for (size_t i = 0; i < methods.size(); ++i) {
            for (Handle line : methods[i].second)
                builders[i].AddLine(line);
            named.emplace_back(methods[i].first.c_str(), &builders[i]);
        }
        StoreProjectMethods(named);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

} // namespace startupmethod
