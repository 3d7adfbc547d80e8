// A structure's project methods held by the test (built with the tokenised-code
// writer), the program's own resources opened as the program opens them, and the
// interpreter's state reset around each test.
#pragma once

#include "app/Scheduler.h"
#include "framework/memory/LastError.h"
#include "host/DialogProvider.h"
#include "language/dispatch/CommandNumbers.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace interptest {

// AddMethod copies a filled one into fMethods, and TearDown disposes the code through that stored
// copy, once per method.
struct FakeMethod {
    std::string name;
    int16_t resource = 0;
    int16_t group = 0;
    MethodCode code;
};

class InterpreterFixture : public ::testing::Test {
public:
    // The service callbacks capture nothing, so they reach the running test's methods and groups
    // through this pointer. It is set before they are installed and cleared after they are
    // removed.
    static InterpreterFixture* sCurrent;

    void SetUp() override
    {
        sCurrent = this;
        // Methods run on the main fiber here: no scheduler round between lines.
        Sched().noYield = true;
        DialogScript().Reset();
        for (const char* name : {"Framework.RSR", "Res7Q.RSR"}) {
            int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead);
            // A failed assertion leaves SetUp at once. GoogleTest still calls TearDown, which
            // closes the files already pushed to fResFiles.
            ASSERT_GE(ref, 0) << name << " is shipped";
            fResFiles.push_back(ref);
        }
        CurrentLanguageProcess() = LanguageProcessState{};
        StartInterpreter();
        gInterpreterServices = InterpreterServices{};
        // The handle stays the fixture's. Before the first AddMethod it is null and the count is
        // 0.
        gInterpreterServices.MethodRecords = [](int32_t* count) -> Handle {
            *count = int32_t(sCurrent->fMethods.size());
            return sCurrent->fRecords;
        };
        gInterpreterServices.MethodHasCode = [](int16_t resource) { return sCurrent->Method(resource) != nullptr; };
        // Hands out a copy of the MethodCode struct while the fixture keeps disposing the
        // original. An unknown resource or code without lines gives false and leaves the output
        // untouched.
        gInterpreterServices.MethodCodeOf = [](int16_t resource, MethodCode* out) {
            FakeMethod* m = sCurrent->Method(resource);
            if (!m || !m->code.lines)
                return false;
            *out = m->code;
            return true;
        };
        // Group 0 admits everyone. For other groups the presence of the key decides, not its bool:
        // an entry set to false still counts as membership.
        gInterpreterServices.UserInGroup = [](int16_t group, ConstStringPtr) {
            return group == 0 || sCurrent->fUserGroups.count(group) != 0;
        };
    }

    void TearDown() override
    {
        for (FakeMethod& m : fMethods)
            DisposeMethodCode(&m.code);
        fMethods.clear();
        if (fRecords)
            TbHandleDispose(fRecords);
        fRecords = nullptr;
        FreeMethodIndexes();
        ForgetCommandSyntax();
        ClearCommandBodies();
        // The table must be released before the state is overwritten below, since that assignment
        // drops the pointer to it.
        if (V7QVariables* t = CurrentLanguageProcess().processTable)
            t->Release();
        CurrentLanguageProcess() = LanguageProcessState{};
        ReleaseLanguageGlobals();
        gInterpreterServices = InterpreterServices{};
        for (auto it = fResFiles.rbegin(); it != fResFiles.rend(); ++it)
            TbResFileClose(*it);
        DialogScript().Reset();
        Sched().noYield = false;
        sCurrent = nullptr;
    }

    // The pointer goes into fMethods, so a later AddMethod may invalidate it.
    FakeMethod* Method(int16_t resource)
    {
        for (FakeMethod& m : fMethods)
            if (m.resource == resource)
                return &m;
        return nullptr;
    }

    // Adds a structured method of the lines (taken over).
    void AddMethod(const std::string& name, std::vector<Handle> lines, int16_t group = 0)
    {
        MethodCodeBuilder builder;
        for (Handle line : lines)
            builder.AddLine(line);
        FakeMethod m;
        m.name = name;
        // Numbers follow the order of adding, from 1: with two methods stored, the next gets 3,
        // its position plus one.
        m.resource = int16_t(fMethods.size() + 1);
        m.group = group;
        m.code = builder.Take(true);
        fMethods.push_back(m);
        RebuildRecords();
    }

    // Writes the whole list anew, 44 bytes per method: name length at 0, characters from 1,
    // resource at 32, group at 40. The second method thus starts at byte 44 with its resource at
    // 76. Names must fit in 31 characters, or they run into the resource number. The indexes are
    // rebuilt last, from the finished list.
    void RebuildRecords()
    {
        if (fRecords)
            TbHandleDispose(fRecords);
        fRecords = TbHandleNewZeroed(int32_t(fMethods.size()) * 44);
        for (size_t i = 0; i < fMethods.size(); ++i) {
            uint8_t* r = reinterpret_cast<uint8_t*>(*fRecords) + i * 44;
            r[0] = uint8_t(fMethods[i].name.size());
            std::memcpy(r + 1, fMethods[i].name.data(), fMethods[i].name.size());
            std::memcpy(r + 32, &fMethods[i].resource, 2);
            std::memcpy(r + 40, &fMethods[i].group, 2);
        }
        BuildMethodIndexes();
    }

    // Runs a method by name with parameters (slot 1 ...); its result.
    LanguageValueRecord Run(const std::string& name, std::vector<LanguageValueRecord> params = {})
    {
        int32_t index = FindMethodByName(PString(name), false);
        EXPECT_NE(index, 0) << name;
        LanguageValueRecord result;
        if (index == 0)
            return result;
        // The index found counts from 1 and 0 means no such method, hence the early return above
        // and the minus one here.
        FakeMethod& m = fMethods[size_t(index - 1)];
        Handle values = NewParameterValues(int16_t(params.size()));
        for (size_t i = 0; i < params.size(); ++i)
            std::memcpy(static_cast<void*>(ParameterRecord(values, int16_t(i + 1))), &params[i], sizeof params[i]);
        CallMethod(&m.code, m.code.count, nullptr, 0, 0, 0, 0, int16_t(params.size()), values, m.resource);
        std::memcpy(static_cast<void*>(&result), ParameterRecord(values, 0), sizeof result);
        // The result was taken out of slot 0 byte for byte. Marking the slot undefined keeps the
        // disposal below from releasing what the returned value now holds.
        ParameterRecord(values, 0)->type = kLvUndefined;
        DisposeParameterValues(values);
        return result;
    }

    // Evaluates a line as an expression in a context of the given parameters.
    LanguageValueRecord Eval(TokenLineBuilder& b)
    {
        // Take passes the line to this method, which disposes it after the run.
        Handle line = b.Take();
        LanguageValueRecord out;
        ExecuteTokens(nullptr, 0, line, kExpressionMode, out, 0, 0, 0, 0, nullptr, nullptr);
        TbHandleDispose(line);
        return out;
    }

    // The value is dropped; a test sees the effect of a statement through Var or Stop.
    void Exec(TokenLineBuilder& b)
    {
        Handle line = b.Take();
        LanguageValueRecord out;
        ExecuteTokens(nullptr, 0, line, kStatementMode, out, 0, 0, 0, 0, nullptr, nullptr);
        TbHandleDispose(line);
    }

    // Stays 0 while nothing has stopped the process; an error leaves its code here.
    int16_t Stop() const { return CurrentLanguageProcess().stopCode; }

    static LanguageValueRecord Var(uint8_t scope, const char* name)
    {
        LanguageValueRecord v;
        GetVariable(scope, PString(name), v, 0);
        return v;
    }

    std::vector<FakeMethod> fMethods;
    Handle fRecords = nullptr;
    // Filled by a test to put the user into groups.
    std::map<int16_t, bool> fUserGroups;
    std::vector<int16_t> fResFiles;
};

// Being inline, the definition can sit in a header that several test files include.
inline InterpreterFixture* InterpreterFixture::sCurrent = nullptr;

// Short builders of common lines.
inline TokenLineBuilder& Op(TokenLineBuilder& b, uint8_t op) { return b.Operator(op); }

// A value of another type gives a marker such as "<type 5>" for type 5, so a failed comparison
// shows what came instead. Text without a handle gives an empty string. The length comes from
// TextCount, so zero bytes inside the text are kept.
inline std::string TextOf(const LanguageValue& v)
{
    if (v.type != kLvText || !v.TextHandle())
        return v.type == kLvText ? std::string() : std::string("<type ") + std::to_string(v.type) + ">";
    return std::string(*v.TextHandle(), size_t(v.TextCount()));
}

}  // namespace interptest
