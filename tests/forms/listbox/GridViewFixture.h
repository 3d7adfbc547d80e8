// A list box's view in a shown window, with the language's variables: arrays declared
// by name, columns bound to them, and the arrays read back.
#pragma once

#include "forms/listbox/VGridView.h"
#include "framework/core/VString.h"
#include "framework/core/VText.h"
#include "framework/text/TextCompare.h"
#include "language/dispatch/CommandDispatcher.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "tests/framework/views/ShownWindowTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gridtest {

// Builds a length-prefixed name for the variable calls: one length byte, then the characters, so
// "sel" becomes 3, 's', 'e', 'l'. The length is a single byte, so a name may have at most 255
// characters.
inline std::vector<uint8_t> Pascal(const std::string& s)
{
    std::vector<uint8_t> p(1, uint8_t(s.size()));
    p.insert(p.end(), s.begin(), s.end());
    return p;
}

inline VText Text(const std::u16string& s)
{
    VText t;
    t.FromUniChars(s.data(), 0, int32_t(s.size()));
    return t;
}

// Positions in a VString run from 1 to its length, so the loop starts at 1; an empty string gives
// an empty result.
inline std::u16string UnitsOf(const VString& s)
{
    std::u16string u;
    for (int32_t i = 1; i <= s.GetLength(); ++i)
        u.push_back(s.GetUniCharAt(i));
    return u;
}

class GridViewFixture : public ShownWindowTest {
protected:
    GridViewFixture() : ShownWindowTest(500, 400) { }
    void SetUp() override
    {
        ShownWindowTest::SetUp();
        BuildDefaultCompareTables();
        // The fixture keeps its own pointer to the table, because TearDown first clears the
        // process's pointer and then releases the table through this one.
        fLocals = new V7QVariables();
        CurrentLanguageProcess().localTable = fLocals;
    }
    void TearDown() override
    {
        // A test may end with a language error still pending, as the sorting test does; cleared
        // here, it cannot reach the next test.
        Registers().pendingLanguageError = 0;
        // Detached before the release, so the process state does not point at a table that is
        // already gone.
        CurrentLanguageProcess().localTable = nullptr;
        fLocals->Release();
        ReleaseLanguageGlobals();
        CurrentLanguageProcess() = LanguageProcessState {};
        ShownWindowTest::TearDown();
    }
    // A view of `columns` columns at (10, 10) in the window, without headers.
    VGridView* Make(int32_t columns, int32_t width = 400, int32_t height = 200)
    {
        auto* v = new VGridView(window, nullptr);
        v->SetPositionAndSize(10, 10, width, height, 0);
        v->InsertColumns(1, columns);
        return v;
    }
    // Returns a new binding that the caller has to take over: the helpers that read and write
    // elements hold it in a unique_ptr, while Bind hands it to the column.
    static VGridVarData* Binding(const std::string& name)
    {
        return new VGridVarData(Text(std::u16string(name.begin(), name.end())), kGridScopeNotGiven);
    }
    static void Bind(VGridView* v, int32_t column, const std::string& name)
    {
        v->GetColumn(column)->SetData(Binding(name), true);
    }
    // A process array of longs, or of booleans (element type 6).
    static void Longs(const std::string& name, const std::vector<int32_t>& values, uint8_t type = kLvLong)
    {
        LanguageValueRecord v;
        ASSERT_TRUE(DeclareArray(v, type, int32_t(values.size()), true, 0, false));
        // The array must be stored under its name first, because the elements below are written
        // through a binding that finds it by that name.
        ASSERT_TRUE(SetVariableByName(nullptr, kScopeProcess, Pascal(name).data(), v));
        std::unique_ptr<VGridVarData> d(Binding(name));
        for (size_t i = 0; i < values.size(); ++i) {
            if (type == kLvBoolean)
                d->SetBitElement(int32_t(i + 1), values[i] != 0);
            else
                d->SetLongElement(int32_t(i + 1), values[i]);
        }
    }
    static void Bits(const std::string& name, const std::string& bits)
    {
        std::vector<int32_t> values;
        for (char c : bits)
            values.push_back(c == '1' ? 1 : 0);
        Longs(name, values, kLvBoolean);
    }
    // Reads through a fresh binding by name and not through a view, so a check sees what the
    // language variable really holds.
    static std::vector<int32_t> LongsOf(const std::string& name)
    {
        std::unique_ptr<VGridVarData> d(Binding(name));
        std::vector<int32_t> out;
        for (int32_t i = 1; i <= d->GetArrayCount(); ++i)
            out.push_back(d->GetLongElement(i));
        return out;
    }
    static std::string BitsOf(const std::string& name)
    {
        std::unique_ptr<VGridVarData> d(Binding(name));
        std::string out;
        for (int32_t i = 1; i <= d->GetArrayCount(); ++i)
            out += d->GetBitElement(i) ? '1' : '0';
        return out;
    }
    static uint8_t TypeOf(const std::string& name)
    {
        // A name that cannot be found and a variable of undefined type give the same answer.
        LanguageValueRecord v;
        if (!GetVariableByName(nullptr, kScopeProcess, Pascal(name).data(), v))
            return kLvUndefined;
        return v.type;
    }

    V7QVariables* fLocals = nullptr;
};

} // namespace gridtest
