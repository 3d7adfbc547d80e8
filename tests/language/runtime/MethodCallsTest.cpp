/*
 * Runs hand-built token lines through the interpreter and checks calls of methods, plug-in
 * routines and commands: how parameters arrive, how results and changed values come back, and
 * which stop code a refused call leaves. Plug-in calls are answered by lambdas placed in
 * gInterpreterServices; they capture nothing and so work through file-level variables. Command
 * calls are read against a syntax resource built byte by byte, which has to be open before the
 * command runs. The last test changes a method while its caller is still running.
 */
#include "framework/text/IndexedStrings.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/VariableRefs.h"
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/language/runtime/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using interptest::InterpreterFixture;
using interptest::RecordingDialogsScope;
using interptest::TextOf;

class MethodCallsTest : public InterpreterFixture {};

TEST_F(MethodCallsTest, ParametersArriveInTheirSlotsAndTheResultIsSlotZero)
{
    // $0 := $1 + $2 * $3 (left to right)
    AddMethod("Combine", {TokenLineBuilder().Parameter(0).Kind(kTokAssign).Parameter(1).Operator(0).Parameter(2)
                              .Operator(3).Parameter(3).Take()});
    // Its only line is a comment, so slot zero is never assigned and the call gives an undefined
    // value.
    AddMethod("Nothing", {TokenLineBuilder().Text(kTokComment, "no result").Take()});
    TokenLineBuilder b;
    b.Named(kTokMethodCall, "Combine").Kind(kTokOpenParen).Long(1).Kind(kTokSeparator).Long(2).Kind(kTokSeparator)
        .Long(4).Kind(kTokCloseParen);
    LanguageValueRecord v = Eval(b);
    EXPECT_EQ(Stop(), 0);
    // Left to right, 1 + 2 is 3 and 3 * 4 is 12. With the usual precedence the result would be 9.
    EXPECT_EQ(v.Long(), 12);
    TokenLineBuilder n;
    n.Named(kTokMethodCall, "Nothing");
    EXPECT_EQ(Eval(n).type, kLvUndefined);
}

TEST_F(MethodCallsTest, UnknownMethodsAndAccessGroups)
{
    // Has to exist before the failing calls, because the dialogs they show are recorded in it.
    RecordingDialogsScope scope;
    TokenLineBuilder b;
    b.Named(kTokMethodCall, "Missing");
    Exec(b);
    EXPECT_EQ(Stop(), 44);

    // The stop code stays set after an error, so it is cleared by hand. Otherwise the next check
    // could read the 44 of this call.
    CurrentLanguageProcess().stopCode = 0;
    // The 7 is the access group of the method. The call is refused until the user is put into
    // group 7 below, and vRan tells whether the body ran.
    AddMethod("Guarded", {TokenLineBuilder().Named(kTokProcessVariable, "vRan").Kind(kTokAssign).Long(1).Take()}, 7);
    TokenLineBuilder g;
    g.Named(kTokMethodCall, "Guarded");
    Exec(g);
    EXPECT_EQ(Stop(), -9991);
    EXPECT_EQ(Var(kScopeProcess, "vRan").type, kLvUndefined) << "the call does not happen";
    ASSERT_FALSE(scope.dialogs.shown.empty());
    EXPECT_EQ(scope.dialogs.shown.back().form, "ErrorAction");

    CurrentLanguageProcess().stopCode = 0;
    fUserGroups[7] = true;
    TokenLineBuilder g2;
    g2.Named(kTokMethodCall, "Guarded");
    Exec(g2);
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Var(kScopeProcess, "vRan").Long(), 1);
}

// Two plug-in routines of plug-in 77: "Twice" (a long parameter, a long result) and
// "@Hidden", reachable only through its coded reference.
struct Routines {
    // Returned by the ExternalRoutines service while a test runs. The test that allocates it also
    // disposes of it and then resets the struct, so no later test finds an old handle.
    Handle descriptors = nullptr;
    // Numbers of the routines really called, in order, which shows that a refused call never got
    // as far as the plug-in.
    std::vector<int32_t> calls;
} gRoutines;

// Fills one zeroed 76-byte descriptor: the name with its length byte at 0, then 16-bit numbers at
// 38, 40 and 42, the result code at 44 and one byte for each parameter from 48 on. The name must
// stay below 38 characters or it runs into the number behind it. Code 9 stands for a long, and a
// result code of 0 for no result.
void FillDescriptor(uint8_t* d, const char* name, int16_t number, uint8_t result)
{
    d[0] = uint8_t(std::strlen(name));
    std::memcpy(d + 1, name, d[0]);
    int16_t owner = 0, count = 1;
    std::memcpy(d + 38, &owner, 2);
    std::memcpy(d + 40, &number, 2);
    std::memcpy(d + 42, &count, 2);
    d[44] = result;
    d[48] = 9;
}

TEST_F(MethodCallsTest, ExternalRoutinesByNameAndByCodedReference)
{
    gRoutines.descriptors = TbHandleNewZeroed(76 * 2);
    FillDescriptor(reinterpret_cast<uint8_t*>(*gRoutines.descriptors), "Twice", 1, 9);
    FillDescriptor(reinterpret_cast<uint8_t*>(*gRoutines.descriptors) + 76, "@Hidden", 2, 0);
    gInterpreterServices.ExternalRoutines = [](int32_t* count) {
        *count = 2;
        return gRoutines.descriptors;
    };
    gInterpreterServices.FindPlugin = [](int16_t id, int16_t, int32_t* entry, int32_t* first) {
        *entry = 0;
        *first = 0;
        return id == 77;
    };
    // Parameters and result are passed as pointers to raw storage, so the long is copied out and
    // in with memcpy. The number is logged before the result is written.
    gInterpreterServices.CallRoutine = [](int32_t, int16_t number, void** params, int16_t, void* result, bool) {
        int32_t n;
        std::memcpy(&n, params[0], 4);
        gRoutines.calls.push_back(number);
        n *= 2;
        std::memcpy(result, &n, 4);
    };
    // A string of length 5 in which the bytes 77, 0 give plug-in 77, low byte first. It finds the
    // second descriptor, the one whose name begins with @.
    const uint8_t coded[] = {5, 2, 77, 0, 1, 0};
    EXPECT_EQ(FindExternalRoutine(PString("Twice"), false), 1);
    // With the second argument true a name in other capitals is found as well. The @ name is not
    // found by name at all and gives 0.
    EXPECT_EQ(FindExternalRoutine(PString("TWICE"), true), 1);
    EXPECT_EQ(FindExternalRoutine(PString("@Hidden"), false), 0);
    EXPECT_EQ(FindExternalRoutine(coded, false), 2);

    TokenLineBuilder b;
    b.Named(kTokExternalCall, "Twice").Kind(kTokOpenParen).Long(21).Kind(kTokCloseParen);
    LanguageValueRecord v = Eval(b);
    EXPECT_EQ(v.type, kLvLong);
    EXPECT_EQ(v.Long(), 42);

    // A routine without a result in an expression: error 40, no call.
    TokenLineBuilder h;
    // The token carries the coded reference without its length byte. The length 5 is passed
    // explicitly because the bytes include zeros, at which a plain C string would end.
    h.Named(kTokExternalCall, std::string(reinterpret_cast<const char*>(coded + 1), 5)).Kind(kTokOpenParen).Long(1)
        .Kind(kTokCloseParen);
    Eval(h);
    EXPECT_EQ(Stop(), 40);
    // Only the call of "Twice" is in the log: the second one was stopped with error 40 before it
    // reached the plug-in.
    EXPECT_EQ(gRoutines.calls, std::vector<int32_t>{1});
    TbHandleDispose(gRoutines.descriptors);
    gRoutines = Routines{};
}

// A routine of five parameters that changes what it was given: a long (code 9), a
// string (4), a text in a handle (7), a field's long and a literal; a sixth, a
// string it leaves alone.
struct FieldWrite {
    FieldPath path;
    int32_t value = 0;
    int marks = 0;
};
FieldWrite gFieldWrite;

TEST_F(MethodCallsTest, ExternalRoutinesGiveBackWhatTheyChangedInVariablesAndFields)
{
    gRoutines.descriptors = TbHandleNewZeroed(76);
    uint8_t* d = reinterpret_cast<uint8_t*>(*gRoutines.descriptors);
    FillDescriptor(d, "Change", 3, 0);
    const uint8_t codes[] = {9, 4, 7, 9, 9, 4};
    int16_t count = int16_t(sizeof codes);
    std::memcpy(d + 42, &count, 2);
    // Replaces the single parameter that FillDescriptor set up; the count of 6 goes to offset 42
    // and the codes to 48 and after.
    std::memcpy(d + 48, codes, sizeof codes);
    gInterpreterServices.ExternalRoutines = [](int32_t* n) {
        *n = 1;
        return gRoutines.descriptors;
    };
    gInterpreterServices.CallRoutine = [](int32_t, int16_t, void** params, int16_t, void*, bool) {
        int32_t n;
        std::memcpy(&n, params[0], 4);
        n += 1;
        std::memcpy(params[0], &n, 4);
        // Eight bytes: the length 7 and the seven characters. The variable held "word", so the new
        // string is also longer than the old one.
        std::memcpy(params[1], "\x07" "changed", 8);
        // For a text the parameter points to the 32-bit number of a handle, not to the characters,
        // so the routine can change the length.
        uint32_t id;
        std::memcpy(&id, params[2], 4);
        Handle h = TbHandleFrom32(id);
        int32_t size = TbHandleGetSize(h);
        // Resizing may move the block, so the characters are reached through the handle again
        // afterwards and not through a pointer kept from before.
        TbHandleSetSize(h, size + 1);
        (*h)[size] = '!';
        n = 77;
        std::memcpy(params[3], &n, 4);
        // The literal is changed too, although there is nothing to write it back to. The single
        // mark expected below shows that only the field was written.
        std::memcpy(params[4], &n, 4);
    };
    gFieldWrite = FieldWrite{};
    gInterpreterServices.WriteField = [](const FieldPath& path, const LanguageValue& v) {
        gFieldWrite.path = path;
        gFieldWrite.value = v.type == kLvLong ? v.Long() : -1;
        return int16_t(0);
    };
    gInterpreterServices.MarkFieldChanged = [](const FieldPath&) { ++gFieldWrite.marks; };

    LanguageValueRecord start = MakeLong(41);
    SetProcessVariable(PString("vN"), start);
    LanguageValueRecord word = MakeText("word", 4);
    SetProcessVariable(PString("vS"), word);
    LanguageValueRecord text = MakeText("text", 4);
    SetProcessVariable(PString("vT"), text);
    // Longer than the 255 characters a string parameter can carry. If the argument were written
    // back although the routine left it alone, the variable would lose the rest.
    std::string longText(300, 'x');
    LanguageValueRecord kept = MakeText(longText.data(), int32_t(longText.size()));
    SetProcessVariable(PString("vKept"), kept);

    TokenLineBuilder b;
    b.Named(kTokExternalCall, "Change").Kind(kTokOpenParen).Named(kTokProcessVariable, "vN").Kind(kTokSeparator)
        .Named(kTokProcessVariable, "vS").Kind(kTokSeparator).Named(kTokProcessVariable, "vT").Kind(kTokSeparator)
        .Field(2, 1).Kind(kTokSeparator).Long(5).Kind(kTokSeparator).Named(kTokProcessVariable, "vKept")
        .Kind(kTokCloseParen);
    Exec(b);
    EXPECT_EQ(Stop(), 0);

    LanguageValueRecord v;
    GetProcessVariable(PString("vN"), v);
    EXPECT_EQ(v.type, kLvLong);
    EXPECT_EQ(v.Long(), 42);
    GetProcessVariable(PString("vS"), v);
    EXPECT_EQ(TextOf(v), "changed");
    GetProcessVariable(PString("vT"), v);
    EXPECT_EQ(TextOf(v), "text!");
    GetProcessVariable(PString("vKept"), v);
    EXPECT_EQ(TextOf(v), longText) << "an argument the routine left alone keeps all of its text";
    EXPECT_EQ(gFieldWrite.value, 77);
    EXPECT_EQ(gFieldWrite.path.field, 2);
    EXPECT_EQ(gFieldWrite.path.table, 1);
    EXPECT_EQ(gFieldWrite.marks, 1);
    TbHandleDispose(gRoutines.descriptors);
    gRoutines = Routines{};
}

// A hand-built 'SYNT' 0 in a resource file of the chain: command 500 takes a number
// and a variable passed by reference; command 502 takes a date; 501 reads nothing;
// 503 takes a text and an optional star marker; 504 a field and a sort direction.
std::vector<uint8_t> SyntaxResource()
{
    std::vector<uint8_t> r;
    auto put16 = [&](int v) { r.push_back(uint8_t(v >> 8)); r.push_back(uint8_t(v)); };
    auto put32 = [&](uint32_t v) { put16(int(v >> 16)); put16(int(v & 0xFFFF)); };
    const uint32_t lines = 504;
    put32(lines);
    size_t table = r.size();
    // The whole offset table is reserved before any graph is written, so that graph can fill in
    // its entries later. Commands without a graph keep the offset 0.
    r.resize(r.size() + lines * 4, 0);
    auto node = [&](uint8_t type, int alt, int next) {
        r.push_back(type);
        r.push_back(0);
        put16(alt);
        r.push_back(0);
        r.push_back(0);
        r.push_back(1);
        r.push_back(0);
        put16(next);
        put16(0xAAAA);
    };
    // Records the current end of the data as the start of the command's graph, so it must be
    // called just before that graph is written. For command 500 the entry is at 4 + 499 * 4 = 2000
    // and holds 4 + 504 * 4 = 2020.
    auto graph = [&](uint32_t command) {
        uint32_t offset = uint32_t(r.size());
        for (int i = 0; i < 4; ++i)
            r[table + (command - 1) * 4 + size_t(i)] = uint8_t(offset >> (24 - 8 * i));
    };
    graph(500);
    put16(2);
    put16(0);
    // The number leads on to node 2, the variable, which ends the list. The command therefore
    // takes exactly these two in this order.
    node(1, -1, 2);
    node(11, -1, -1);
    graph(501);
    // A graph with no nodes: the command is known but reads no parameters.
    put16(0);
    put16(0);
    graph(502);
    put16(1);
    put16(0);
    node(5, -1, -1);
    graph(503);
    put16(2);
    put16(0);
    node(3, -1, 2);
    node(20, -1, -1);
    graph(504);
    put16(2);
    put16(0);
    node(17, -1, 2);
    node(30, -1, -1);
    return r;
}

// Opens a resource file holding SyntaxResource() on top of the chain.
class SyntaxFile {
public:
    // Writes the resource to a file, closes it and opens it again read-only, so that the commands
    // read what was stored.
    SyntaxFile()
    {
        std::string path = (dir_.path() / "Syntax.RSR").string();
        TbResFileCreateByName(path);
        int16_t ref = TbResFileOpenByName(path);
        EXPECT_GE(ref, 0);
        std::vector<uint8_t> bytes = SyntaxResource();
        Handle h = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        TbResourceAdd(h, "SYNT"_os, 0, PString("test"));
        TbResFileClose(ref);
        ref_ = TbResFileOpenByName(path, kTbResPermRead);
        EXPECT_GE(ref_, 0);
        // Syntax read earlier is remembered, so it has to be dropped for this file to take effect.
        // The destructor does the same, so that nothing read from this file is used after it is
        // closed.
        ForgetCommandSyntax();
    }
    ~SyntaxFile()
    {
        TbResFileClose(ref_);
        ForgetCommandSyntax();
    }
    // A copy would close the same file reference a second time.
    SyntaxFile(const SyntaxFile&) = delete;
    SyntaxFile& operator=(const SyntaxFile&) = delete;

private:
    // Members are destroyed after the destructor's body, so the file is closed before its
    // directory object goes.
    testsupport::TempDir dir_;
    int16_t ref_ = -1;
};

std::vector<std::string> gCommandLog;

TEST_F(MethodCallsTest, CommandParametersFollowTheSyntaxResource)
{
    testsupport::TempDir dir;
    std::string path = (dir.path() / "Syntax.RSR").string();
    TbResFileCreateByName(path);
    int16_t ref = TbResFileOpenByName(path);
    ASSERT_GE(ref, 0);
    std::vector<uint8_t> bytes = SyntaxResource();
    Handle h = TbHandleNew(int32_t(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    TbResourceAdd(h, "SYNT"_os, 0, PString("test"));
    TbResFileClose(ref);
    ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_GE(ref, 0);

    gCommandLog.clear();
    RegisterCommandBody(500, [](CommandCall& call) {
        ASSERT_EQ(call.count, 2);
        // The params array counts from 0, while Param, GetLongParam and SetLongVarParam count from
        // 1, so this is parameter 2, the variable that takes the result.
        const VariableRef& target = OperandVariable(*call.params[1]);
        gCommandLog.push_back("500 " + std::to_string(call.Param(1).Long()) + " into " +
                              std::string(reinterpret_cast<const char*>(target.name + 1), target.name[0]));
        SetLongVarParam(call, 2, GetLongParam(call, 1) * 2);
    });
    RegisterCommandBody(501, [](CommandCall& call) { gCommandLog.push_back("501 " + std::to_string(call.count)); });
    RegisterCommandBody(502, [](CommandCall&) { gCommandLog.push_back("502"); });

    TokenLineBuilder b;
    b.Command(500).Kind(kTokOpenParen).Long(21).Kind(kTokSeparator).Named(kTokProcessVariable, "vOut")
        .Kind(kTokCloseParen);
    Exec(b);
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Var(kScopeProcess, "vOut").Real(), 42.0) << "an undefined variable takes a real";
    TokenLineBuilder none;
    none.Command(501);
    Exec(none);

    RecordingDialogsScope scope;
    TokenLineBuilder wrong;
    wrong.Command(502).Kind(kTokOpenParen).Long(3).Kind(kTokCloseParen);
    Exec(wrong);
    EXPECT_NE(Stop(), 0) << "a number where a date is expected";
    // The body of 502 is not in the log: the wrong type is found while the parameters are read,
    // before the body is called.
    EXPECT_EQ(gCommandLog, (std::vector<std::string>{"500 21 into vOut", "501 0"}));
    ASSERT_FALSE(scope.dialogs.shown.empty());
    uint8_t begin[256], name[256];
    GetIndexedString(begin, kListExpectedTypes, 3);
    GetIndexedString(name, kListTypeNames, 5);
    // Searching backwards from position 0 can match only at the start, so the message has to begin
    // with the two list texts but may go on after them.
    EXPECT_EQ(scope.dialogs.shown.back().variables["mess0"].rfind(
                  std::string(reinterpret_cast<char*>(begin + 1), begin[0]) +
                      std::string(reinterpret_cast<char*>(name + 1), name[0]), 0), 0u);
    TbResFileClose(ref);
}

std::string gOperands;

// What each parameter of a call reached the body as.
void DescribeOperands(CommandCall& call)
{
    gOperands.clear();
    for (int16_t n = 1; n <= call.count; ++n) {
        const CommandOperand& op = *call.params[n - 1];
        if (!gOperands.empty())
            gOperands += ' ';
        if (IsStarParam(call, n))
            gOperands += "star";
        else if (IsOperatorOperand(op, kOperatorGreater))
            gOperands += "greater";
        else if (IsOperatorOperand(op, kOperatorLess))
            gOperands += "less";
        else if (IsFieldOperand(op))
            gOperands += "field " + std::to_string(OperandTable(op)) + ":" + std::to_string(OperandField(op));
        else if (op.type == kLvText)
            gOperands += "text";
        else
            gOperands += "type " + std::to_string(op.type);
    }
}

TEST_F(MethodCallsTest, OperatorTokensTheSyntaxTakesArriveAsOperatorOperands)
{
    SyntaxFile syntax;
    RegisterCommandBody(503, DescribeOperands);
    RegisterCommandBody(504, DescribeOperands);
    struct Case {
        const char* what;
        // Operator 3 is the star, the same token that multiplies inside an expression; 4 is < and
        // 5 is >. What they mean as parameters depends on the syntax of the command.
        std::function<void(TokenLineBuilder&)> params;
        int16_t command;
        const char* operands;  // null: the call is refused before the body
        int16_t stop;
    } cases[] = {
        {"text and star", [](TokenLineBuilder& b) { b.Alpha("a").Kind(kTokSeparator).Operator(3); }, 503, "text star",
         0},
        {"text alone", [](TokenLineBuilder& b) { b.Alpha("a"); }, 503, "text", 0},
        {"field and >", [](TokenLineBuilder& b) { b.Field(2, 7).Kind(kTokSeparator).Operator(5); }, 504,
         "field 7:2 greater", 0},
        {"field and <", [](TokenLineBuilder& b) { b.Field(3, 1).Kind(kTokSeparator).Operator(4); }, 504,
         "field 1:3 less", 0},
        // `>` is no star: read as an expression, an operator with no operand.
        {"> where the star goes", [](TokenLineBuilder& b) { b.Alpha("a").Kind(kTokSeparator).Operator(5); }, 503,
         nullptr, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingDialogsScope scope;
        // A marker that stays if the body is never entered, which tells a refused call from one
        // that had no operands.
        gOperands = "not called";
        TokenLineBuilder b;
        b.Command(c.command).Kind(kTokOpenParen);
        c.params(b);
        b.Kind(kTokCloseParen);
        Exec(b);
        EXPECT_EQ(Stop(), c.stop);
        EXPECT_EQ(gOperands, c.operands ? c.operands : "not called");
        // Cleared for the next case, since the refused one leaves its stop code set.
        CurrentLanguageProcess().stopCode = 0;
    }
}

// A command body that writes `+ 11` at the end of the first line of the method of
// resource 1 while a run that has called it goes on (the same handles, other tokens).
void ExtendFirstMethod(CommandCall&)
{
    // The method to change must be resource 1, so the test adds "Add" before "Caller". The line is
    // changed inside its own handle, which means that the handle alone cannot show that anything
    // happened.
    Handle line = MethodLine(InterpreterFixture::sCurrent->Method(1)->code, 0);
    const uint8_t plus[4] = {kTokOperator, 0, 0, 0};
    // A constant token: its kind, the type of the value in the third byte, and the 32-bit value
    // from the fifth byte on.
    uint8_t eleven[8] = {kTokConstant, 0, kLvLong, 0};
    const int32_t n = 11;
    std::memcpy(eleven + 4, &n, 4);
    // The operator has to be appended before its operand, as tokens are read in the order in which
    // they stand in the line.
    AppendLineToken(line, plus);
    AppendLineToken(line, eleven);
}

TEST_F(MethodCallsTest, AMethodWrittenDuringARunIsReadAgain)
{
    SyntaxFile syntax;
    RegisterCommandBody(501, ExtendFirstMethod);
    TokenLineBuilder add;
    add.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(0).Parameter(2);
    AddMethod("Add", {add.Take()});
    auto call = [](const char* target) {
        TokenLineBuilder b;
        b.Named(kTokProcessVariable, target).Kind(kTokAssign).Named(kTokMethodCall, "Add").Kind(kTokOpenParen);
        b.Long(7).Kind(kTokSeparator).Long(3).Kind(kTokCloseParen);
        return b.Take();
    };
    TokenLineBuilder rebuild;
    rebuild.Command(501);
    // Called twice before the change (the second call finds the lines prepared) and
    // twice after.
    AddMethod("Caller", {call("vA"), call("vB"), rebuild.Take(), call("vC"), call("vD")});
    Run("Caller");
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(Var(kScopeProcess, "vA").Long(), 10);
    EXPECT_EQ(Var(kScopeProcess, "vB").Long(), 10);
    // The line is now $1 + $2 + 11, so 7 and 3 give 21. Still getting 10 would mean that the lines
    // prepared by the earlier calls were used again.
    EXPECT_EQ(Var(kScopeProcess, "vC").Long(), 21);
    EXPECT_EQ(Var(kScopeProcess, "vD").Long(), 21);
}

}  // namespace
