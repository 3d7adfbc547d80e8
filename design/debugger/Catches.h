// Catches: stops wherever a condition is met, independently of any break point. A
// catch names a command, a project method or an expression (a variable catch is kept
// and listed but never stops); the break manager holds them in one list shared by all
// processes and tests them before every line.
//
// The 'atbl' stream (per user, beside 'brkp') is little-endian on every host: 32-bit
// -3 (minus the version), 32-bit count, then for each catch its 32-bit tag, the trace
// part as in 'brkp' (16-bit reserved, disabled, skip count, 32-bit token length and
// tokens) and by class: 'Comm' 16-bit command number; 'Meth' 16-bit length and the
// name; 'Vari' one byte interprocess flag, then the name as for a method; 'Expr'
// 32-bit length and the expression's tokens.
#pragma once

#include "design/debugger/BreakManager.h"

#include <cstdint>
#include <string>

constexpr int32_t kCatchStreamVersion = 3;

enum : uint32_t {
    kCatchTagCommand = 0x436F6D6D,     // 'Comm'
    kCatchTagMethod = 0x4D657468,      // 'Meth'
    kCatchTagVariable = 0x56617269,    // 'Vari'
    kCatchTagExpression = 0x45787072,  // 'Expr'
};

class ACatchDesc : public ATraceDesc {
public:
    // Whether the line about to run in `run` (its tokens in `line`) is caught.
    virtual bool Matches(RunContext& run, Handle line);
    virtual uint32_t KindTag() const { return 0; }
    void GetStopReasonText(StringPtr out, int16_t capacity) override;

    // The part of the stream after the trace part.
    virtual int32_t ReadOwn(VStreamVIT* stream) = 0;
    virtual int32_t WriteOwn(VStreamVIT* stream) = 0;
};

class ACatchCommand : public ACatchDesc {
public:
    explicit ACatchCommand(int16_t command = 0) : fCommand(command) {}
    int16_t Command() const { return fCommand; }
    bool Matches(RunContext& run, Handle line) override;
    uint32_t KindTag() const override { return kCatchTagCommand; }
    void GetName(StringPtr out, int16_t capacity) override;
    int32_t ReadOwn(VStreamVIT* stream) override;
    int32_t WriteOwn(VStreamVIT* stream) override;

private:
    int16_t fCommand;
};

class ACatchMethod : public ACatchDesc {
public:
    explicit ACatchMethod(ConstStringPtr name = nullptr);
    bool Matches(RunContext& run, Handle line) override;
    uint32_t KindTag() const override { return kCatchTagMethod; }
    void GetName(StringPtr out, int16_t capacity) override;
    int32_t ReadOwn(VStreamVIT* stream) override;
    int32_t WriteOwn(VStreamVIT* stream) override;

protected:
    uint8_t fName[32] = {};
};

// Listed, saved and reloaded; the line test never reports one.
class ACatchVariable : public ACatchMethod {
public:
    ACatchVariable(ConstStringPtr name = nullptr, bool interprocess = false)
        : ACatchMethod(name), fInterprocess(interprocess)
    {
    }
    bool Interprocess() const { return fInterprocess; }
    bool Matches(RunContext&, Handle) override { return false; }
    uint32_t KindTag() const override { return kCatchTagVariable; }
    void GetName(StringPtr out, int16_t capacity) override;
    int32_t ReadOwn(VStreamVIT* stream) override;
    int32_t WriteOwn(VStreamVIT* stream) override;

private:
    bool fInterprocess;
};

class ACatchExpression : public ACatchDesc {
public:
    // Takes the tokens over (a token line); the text is made from them.
    explicit ACatchExpression(Handle tokens = nullptr);
    ~ACatchExpression() override;
    Handle Tokens() const { return fTokens; }
    bool Matches(RunContext& run, Handle line) override;
    uint32_t KindTag() const override { return kCatchTagExpression; }
    void GetName(StringPtr out, int16_t capacity) override;
    void GetStopReasonText(StringPtr out, int16_t capacity) override;
    int32_t ReadOwn(VStreamVIT* stream) override;
    int32_t WriteOwn(VStreamVIT* stream) override;

private:
    void MakeText();
    Handle fTokens = nullptr;
    std::string fText;
};

// An empty catch of the class a tag names; null for a tag that names none.
ACatchDesc* NewCatchOfTag(uint32_t tag);
