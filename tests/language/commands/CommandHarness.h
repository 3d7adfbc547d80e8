// The headless harness of the command bodies: a call builder with operand factories,
// the running process's language state as the fake process record, the process
// variables as the variable store, a fake table store behind the field services, an
// error recorder that keeps the first error, and a recording engine callback.
#pragma once

#include "framework/core/VEngine.h"
#include "framework/text/TextCompare.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "language/services/CommandFieldServices.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace cmdtest {

// Builds one call: operands are kept alive by the builder.
class CallBuilder {
public:
    explicit CallBuilder(int16_t number = 1) { fCall.number = number; }
    // Clears the operands flagged as owned, then the result, then the parameter block if Frame
    // made one. A test therefore must not clear a value it handed to the builder.
    ~CallBuilder()
    {
        for (size_t i = 0; i < fValues.size(); ++i)
            if (fOwned[i])
                ClearValue(fValues[i]);
        ClearValue(fResult);
        if (fFrame.params)
            DisposeParameterValues(fFrame.params);
    }
    // A copy would hold the same handles and the same pointers into the first builder, and both
    // destructors would release them.
    CallBuilder(const CallBuilder&) = delete;
    CallBuilder& operator=(const CallBuilder&) = delete;

    // The record goes into a deque because growing a deque at its end leaves earlier elements
    // where they are, so the pointers in fParams stay good. fOwned runs parallel to fValues, not
    // to fParams: Variable adds to fParams alone.
    CallBuilder& Value(LanguageValueRecord v, bool owned = true)
    {
        fValues.push_back(v);
        fOwned.push_back(owned);
        fParams.push_back(&fValues.back());
        return *this;
    }
    CallBuilder& Long(int32_t v) { return Value(MakeLong(v)); }
    CallBuilder& Real(double v) { return Value(MakeReal(v)); }
    CallBuilder& Time(int32_t s) { return Value(MakeTime(s)); }
    CallBuilder& Bool(bool b) { return Value(MakeBoolean(b)); }
    CallBuilder& Date(int16_t d, int16_t m, int16_t y) { return Value(MakeDate(d, m, y)); }
    CallBuilder& Text(const std::string& s) { return Value(MakeText(s.data(), int32_t(s.size()))); }
    CallBuilder& Fixed(uint16_t capacity, const std::string& s) { return Value(MakeFixedString(capacity, PString(s))); }
    // The record is laid out by hand: the operator type, reserved set to 1 and the code in the
    // first payload byte. It is passed as not owned, so the destructor leaves it alone.
    CallBuilder& Operator(uint8_t code)
    {
        LanguageValueRecord v = MakeUndefined();
        v.type = kOperandOperator;
        v.reserved = 1;
        v.payload[0] = code;
        return Value(v, false);
    }
    CallBuilder& Star() { return Operator(kOperatorStar); }
    // The field number is stored at offset 2 and the table number at offset 4, the reverse of the
    // argument order. Field(1, 0) thus writes 0 at 2 and 1 at 4.
    CallBuilder& Field(int16_t table, int16_t field)
    {
        LanguageValueRecord v = MakeUndefined();
        v.type = kOperandField;
        v.Set<int16_t>(2, field);
        v.Set<int16_t>(4, table);
        return Value(v, false);
    }
    CallBuilder& MethodParam(int16_t n)
    {
        LanguageValueRecord v = MakeUndefined();
        v.type = kOperandMethodParameter;
        v.Set<int16_t>(2, n);
        return Value(v, false);
    }
    // The operand is a VariableOperand passed as a LanguageValue pointer, so it needs a deque of
    // its own. The default element is -1 and the default scope the process.
    CallBuilder& Variable(const std::string& name, int32_t element = -1, uint8_t scope = kScopeProcess)
    {
        fVariables.emplace_back();
        fVariables.back().ref = MakeVariableRef(PString(name), element, scope, 0);
        fParams.push_back(reinterpret_cast<LanguageValue*>(&fVariables.back()));
        return *this;
    }
    // The running method's $1 ... $n (the builder owns them).
    CallBuilder& Frame(std::vector<LanguageValueRecord> params, int16_t table = 0)
    {
        fFrame.table = table;
        fFrame.paramCount = int16_t(params.size());
        // With no parameters the block stays null, and the destructor then skips it. Parameters
        // count from 1, so params[0] becomes $1. The records are copied byte for byte, which moves
        // any handles into the frame: the caller must not clear them afterwards.
        fFrame.params = params.empty() ? nullptr : NewParameterValues(int16_t(params.size()));
        for (size_t i = 0; i < params.size(); ++i)
            std::memcpy(ParameterRecord(fFrame.params, int16_t(i + 1)), &params[i], sizeof params[i]);
        fHasFrame = true;
        return *this;
    }
    // The previous result is cleared before the preset replaces it, and the preset then belongs to
    // the builder.
    CallBuilder& Result(LanguageValueRecord preset)
    {
        ClearValue(fResult);
        fResult = preset;
        return *this;
    }

    // Points the call at the builder's own storage, so the reference is good only while the
    // builder lives. Ask again after adding operands, since fParams may have moved and the count
    // changed. Without operands, params points at one null entry and count is 0; without Frame,
    // the caller frame is null.
    CommandCall& Call()
    {
        fCall.result = &fResult;
        fCall.callerFrame = fHasFrame ? &fFrame : nullptr;
        fCall.params = fParams.empty() ? fNone : fParams.data();
        fCall.count = int16_t(fParams.size());
        return fCall;
    }
    LanguageValueRecord& ResultValue() { return fResult; }
    // Counts from 1 and needs a Frame with at least n parameters; it lets a test see what a
    // command wrote into $n.
    LanguageValueRecord& Slot(int16_t n) { return *ParameterRecord(fFrame.params, n); }

private:
    CommandCall fCall;
    LanguageValueRecord fResult = MakeUndefined();
    std::deque<LanguageValueRecord> fValues;
    std::vector<bool> fOwned;  // operators, fields and $n hold no handles
    std::deque<VariableOperand> fVariables;
    std::vector<LanguageValue*> fParams;
    LanguageValue* fNone[1] = {nullptr};
    RunContext fFrame;
    bool fHasFrame = false;
};

// Fields of the current records, by (table, field).
struct FakeTableStore {
    struct Field {
        int16_t type = 0;
        LanguageValueRecord value = MakeUndefined();
    };
    // A field exists for the commands once its pair is in this map; a test adds the entry, type
    // and value, before the call.
    std::map<std::pair<int16_t, int16_t>, Field> fields;
    // The service functions below capture nothing and reach the store through this pointer, so one
    // store serves at a time.
    static FakeTableStore* sCurrent;

    void Install()
    {
        sCurrent = this;
        // An unknown pair answers -1, which differs from the 0 an entry has when no type was set.
        gCommandFieldServices.FieldType = [](int16_t t, int16_t f) -> int16_t {
            auto it = sCurrent->fields.find({t, f});
            return it == sCurrent->fields.end() ? int16_t(-1) : it->second.type;
        };
        // The caller gets a duplicate, so clearing it leaves the stored value whole. For an
        // unknown pair the result is false and out is not touched.
        gCommandFieldServices.GetFieldValue = [](int16_t t, int16_t f, LanguageValueRecord& out) {
            auto it = sCurrent->fields.find({t, f});
            return it != sCurrent->fields.end() && DuplicateValue(it->second.value, out);
        };
        gCommandFieldServices.SetFieldValue = [](int16_t t, int16_t f, LanguageValue& v) {
            auto it = sCurrent->fields.find({t, f});
            if (it == sCurrent->fields.end())
                return false;
            // The old value is released first, as the byte copy would otherwise lose its handle.
            // That copy also takes over any handle in v, so v must not be cleared by its owner
            // after a true answer.
            ClearValue(it->second.value);
            std::memcpy(static_cast<void*>(&it->second.value), &v, sizeof(LanguageValue));
            return true;
        };
    }
    ~FakeTableStore()
    {
        for (auto& [key, field] : fields)
            ClearValue(field.value);
        // The services go back to their defaults before sCurrent becomes null, so no function is
        // left that would follow the null pointer.
        gCommandFieldServices = CommandFieldServices{};
        sCurrent = nullptr;
    }
};
inline FakeTableStore* FakeTableStore::sCurrent = nullptr;

// Every raise reaches the recorder; the command keeps the first (Registers()).
struct ErrorRecorder {
    std::vector<int16_t> raised;
    static ErrorRecorder* sCurrent;
    void Install()
    {
        sCurrent = this;
        TheLanguageErrorHook().raised = [](int16_t code, int16_t, bool) { sCurrent->raised.push_back(code); };
    }
    // Answers 0 when nothing was raised.
    int16_t First() const { return raised.empty() ? int16_t(0) : raised.front(); }
};
inline ErrorRecorder* ErrorRecorder::sCurrent = nullptr;

// An engine callback that keeps the selector and a copy of the block of every call.
struct RecordingDispatcher {
    struct Call {
        int16_t selector;
        PluginParamBlock block;
    };
    std::vector<Call> calls;
    static RecordingDispatcher* sCurrent;
    // A static function gets no object, so it needs a living RecordingDispatcher; the one
    // constructed last receives the calls.
    static int32_t Entry(int16_t selector, PluginParamBlock* block)
    {
        // The block is copied before the error field is set, so the record shows what the caller
        // passed and not the 0 answered on the next line.
        sCurrent->calls.push_back({selector, *block});
        block->SetInt16(kPbError, 0);
        return 0;
    }
    RecordingDispatcher() { sCurrent = this; }
};
inline RecordingDispatcher* RecordingDispatcher::sCurrent = nullptr;

// The process's language state reset around each test; no handle leaks.
class CommandFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildDefaultCompareTables();
        // Counted after the compare tables are built, so handles they may hold belong to the
        // baseline.
        fLive = TbHandleCountLive();
        CurrentLanguageProcess() = LanguageProcessState{};
        Registers().pendingLanguageError = 0;
        errors.Install();
        tables.Install();
    }
    void TearDown() override
    {
        TheLanguageErrorHook() = LanguageErrorHook{};
        Registers().pendingLanguageError = 0;
        // The two values are released before the process state is overwritten below.
        ClearValue(ProcessWorkValue());
        ClearValue(VariableCopy());
        ReleaseLanguageGlobals();
        CurrentLanguageProcess() = LanguageProcessState{};
    }
    // Releases what the fields and language globals still hold, then compares with the count taken
    // in SetUp. Call builders and values read by the test must be gone by then, or their handles
    // count as leaks. A handle released too many also breaks the equality.
    void ExpectNoLeaks()
    {
        for (auto& [key, field] : tables.fields)
            ClearValue(field.value);
        tables.fields.clear();
        ReleaseLanguageGlobals();
        EXPECT_EQ(TbHandleCountLive(), fLive);
    }
    static void SetVar(const char* name, LanguageValueRecord v) { SetProcessVariable(PString(name), v); }
    static LanguageValueRecord Var(const char* name)
    {
        LanguageValueRecord v;
        GetProcessVariable(PString(name), v);
        return v;
    }
    // A handle is a pointer to a pointer, so both levels are checked; either one null gives an
    // empty string. The length comes from the count, not from a closing zero.
    static std::string TextOf(const LanguageValue& v)
    {
        Handle h = v.TextHandle();
        return h && *h ? std::string(*h, size_t(v.TextCount())) : std::string();
    }
    // The first byte is the length and the text follows: 3, 'a', 'b', 'c' gives "abc".
    static std::string PStr(const uint8_t* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

    ErrorRecorder errors;
    FakeTableStore tables;
    uint32_t fLive = 0;
};

}  // namespace cmdtest
