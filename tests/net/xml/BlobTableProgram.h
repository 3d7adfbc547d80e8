// Tests that run the built 7q on a structure with a table "U" of an alpha field "A" and
// a BLOB field "B" (beside "T"), its "On Startup" typed lines, with or without an error
// handler.
#pragma once

#include "tests/net/xml/StartupMethodProgram.h"

#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "storage/PseudoResources.h"
#include "tests/app/ProgramRun.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace blobtable {

using namespace startupmethod;

inline const std::vector<TypedTable>& Tables()
{
    static const std::vector<TypedTable> tables = {
        { "T", { { "F", kFieldLongValue } } },
        { "U", { { "A", kFieldAlpha }, { "B", kFieldBlob } } },
    };
    return tables;
}

class BlobTableProgramTest : public StartupMethodProgramTest {
protected:
    void MakeTables()
    {
        MakeStructure();
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        int16_t table = 0, field = 0;
        const uint8_t u[] = { 1, 'U' }, a[] = { 1, 'A' }, b[] = { 1, 'B' };
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, table, 0, a, kFieldAlpha, 20, 0, &field));
        ASSERT_EQ(0, CreateField(ref, table, 0, b, kFieldBlob, 0, 0, &field));
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }

    // Runs the typed lines, then QUIT 7Q, in a new process; the error stream.
    std::string Run(std::vector<std::string> texts, const programrun::Options& options = {})
    {
        std::vector<Handle> lines = Typed(texts, Tables());
        lines.push_back(Line("", kCmdQuit, {}));
        AddStartupMethod(lines);
        programrun::MakeSandbox(home.path());
        programrun::Program program(home.path(), { structure }, options);
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        return program.Errors();
    }

    // The same with "Quiet" as the error handler (it keeps the code in vError), so the
    // method goes on past a command's error.
    std::string RunQuiet(std::vector<std::string> texts, const programrun::Options& options = {})
    {
        texts.insert(texts.begin(), "ON ERROR CALL(\"Quiet\")");
        texts.push_back("QUIT 7Q");
        AddTypedStartupMethod(texts);
        programrun::MakeSandbox(home.path());
        programrun::Program program(home.path(), { structure }, options);
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        return program.Errors();
    }
};

// The numbers after `key` on the line that has it.
inline std::vector<long> NumbersAfter(const std::string& text, const std::string& key)
{
    std::vector<long> out;
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return out;
    std::istringstream line(text.substr(at + key.size(), text.find('\n', at) - at - key.size()));
    long n;
    while (line >> n)
        out.push_back(n);
    return out;
}

} // namespace blobtable
