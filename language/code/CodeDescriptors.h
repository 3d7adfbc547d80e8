// Code descriptors: a name for one piece of method code of the open database (which
// kind of method, the number of its 'CC7Q' code, and what finds its owner again)
// without the code itself. The debugger keeps them for breakpoints and call chains,
// the editors to title and compare method windows. Two descriptors are equal when
// their kinds and numbers are (after both resolved their names).
//
// Stream form (16-bit words in the stream's order): number, kind, then by kind: a
// table reference (table, field 0, path count 0..5, path) for 2, 3, 4 and 7; the form
// id for 2 and 3; the object name (length word, bytes) for 2; the index for 5. Kinds
// 6 and 8 write nothing.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <cstring>

class VStreamVIT;

enum : int16_t {
    kCodeProject = 1,
    kCodeObject = 2,
    kCodeForm = 3,
    kCodeTable = 4,
    kCodeDatabase = 5,
    kCodePluginCallback = 6,
    kCodeTrigger = 7,
    kCodeExpression = 8,
};

enum : int16_t {
    kListDatabaseMethodNames = 405,
    kListCodeUnavailable = 444,
    kListCodeNames = 852,
};

class ACodeDesc : public VStreamableObject {
public:
    ACodeDesc(int16_t kind, int16_t number) : fKind(kind), fNumber(number) {}
    ACodeDesc(const ACodeDesc& other) : VStreamableObject(), fKind(other.fKind), fNumber(other.fNumber)
    {
        std::memcpy(fName, other.fName, sizeof fName);
    }
    ~ACodeDesc() override = default;

    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    virtual int16_t GetIconId() const { return 871; }
    // The display name, at most `maximum` characters.
    virtual void GetName(StringPtr out, int16_t maximum, bool skipAvailability);
    virtual bool ResolveName() { return true; }
    virtual ACodeDesc* Clone() const = 0;
    bool Equals(ACodeDesc& other);

    int16_t Kind() const { return fKind; }
    int16_t Number() const { return fNumber; }
    Handle CodeHandle() const { return fCodeHandle; }
    // The descriptor's own name field: at most 31 characters of `name` are kept.
    virtual void SetName(ConstStringPtr name);
    ConstStringPtr Name() const { return fName; }

protected:
    // The name of the kind, before the common cut.
    virtual void KindName(StringPtr out) { out[0] = 0; }
    virtual bool ChecksAvailability() const { return true; }
    int16_t fKind;
    int16_t fNumber;
    Handle fCodeHandle = nullptr;
    uint8_t fName[32] = {};
};

class AProcDesc : public ACodeDesc {
public:
    AProcDesc() : ACodeDesc(kCodeProject, 0) {}
    AProcDesc(int16_t value, bool byNumber);
    explicit AProcDesc(ConstStringPtr name);
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    bool ResolveName() override;
    ACodeDesc* Clone() const override;
    bool NameKnown() const { return fNameKnown; }
    // The structure's in-memory handle of the code, when loaded.
    void RememberCodeHandle();
    // A name given is the name shown: it is not looked up again.
    void SetName(ConstStringPtr name) override;

protected:
    void KindName(StringPtr out) override;

private:
    bool fNameKnown = false;
};

// Kinds that name a table by its field array.
class ATableCodeDesc : public ACodeDesc {
public:
    ATableCodeDesc(int16_t kind, Handle table) : ACodeDesc(kind, 0), fTable(table) {}
    Handle Table() const { return fTable; }

protected:
    int32_t ReadTable(VStreamVIT* stream);
    int32_t WriteTable(VStreamVIT* stream);
    Handle fTable;
};

class ALayoutDesc : public ATableCodeDesc {
public:
    ALayoutDesc() : ATableCodeDesc(kCodeForm, nullptr) {}
    ALayoutDesc(Handle table, int16_t formIndex);
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    int16_t GetIconId() const override { return 870; }
    bool ResolveName() override;
    ACodeDesc* Clone() const override;
    static ALayoutDesc* ForFormHandle(Handle table, Handle form);
    int16_t FormId() const { return fFormId; }

protected:
    void KindName(StringPtr out) override;

private:
    int16_t fFormId = 0;
    uint8_t fFormName[32] = {};
    bool fNameKnown = false;
};

class AScriptDynaDesc : public ATableCodeDesc {
public:
    AScriptDynaDesc() : ATableCodeDesc(kCodeObject, nullptr) {}
    AScriptDynaDesc(Handle table, int16_t formIndex, const uint8_t* object);
    AScriptDynaDesc(Handle table, int16_t formId, int16_t number, ConstStringPtr formName, ConstStringPtr objectName);
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    int16_t GetIconId() const override { return 869; }
    bool ResolveName() override;
    ACodeDesc* Clone() const override;

protected:
    void KindName(StringPtr out) override;

private:
    int16_t fFormId = 0;
    uint8_t fFormName[32] = {};
    uint8_t fObjectName[64] = {};
    bool fNameKnown = false;
    int16_t fInheritedTable = 0;
    int16_t fInheritedForm = 0;
};

class AFileFormulaDesc : public ATableCodeDesc {
public:
    AFileFormulaDesc() : ATableCodeDesc(kCodeTable, nullptr) {}
    explicit AFileFormulaDesc(Handle table);
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    ACodeDesc* Clone() const override;

protected:
    void KindName(StringPtr out) override;
};

class ATriggerDesc : public ATableCodeDesc {
public:
    ATriggerDesc() : ATableCodeDesc(kCodeTrigger, nullptr) {}
    explicit ATriggerDesc(Handle table) : ATableCodeDesc(kCodeTrigger, table) {}
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    bool ResolveName() override;
    ACodeDesc* Clone() const override;

protected:
    void KindName(StringPtr out) override;
};

class ADBProcDesc : public ACodeDesc {
public:
    explicit ADBProcDesc(int16_t index = 0) : ACodeDesc(kCodeDatabase, 0), fIndex(index) {}
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    bool ResolveName() override;
    ACodeDesc* Clone() const override;

protected:
    void KindName(StringPtr out) override;
    bool ChecksAvailability() const override { return false; }

private:
    int16_t fIndex;
};

// The one-pointer kinds: a plug-in callback (6) and an expression (8).
class AOwnerCodeDesc : public ACodeDesc {
public:
    AOwnerCodeDesc(int16_t kind, void* owner) : ACodeDesc(kind, 0), fOwner(owner) {}
    int32_t ReadFrom(VStreamVIT*, int32_t) override { return 0; }
    int32_t WriteTo(VStreamVIT*) override { return 0; }
    int16_t GetIconId() const override { return 693; }
    void* Owner() const { return fOwner; }

protected:
    void KindName(StringPtr out) override;
    bool ChecksAvailability() const override { return false; }

private:
    void* fOwner;
};

class AExternalCallBackDesc : public AOwnerCodeDesc {
public:
    explicit AExternalCallBackDesc(void* owner = nullptr) : AOwnerCodeDesc(kCodePluginCallback, owner) {}
    ACodeDesc* Clone() const override { return new AExternalCallBackDesc(Owner()); }
};

class AExpressionDesc : public AOwnerCodeDesc {
public:
    explicit AExpressionDesc(void* owner = nullptr) : AOwnerCodeDesc(kCodeExpression, owner) {}
    ACodeDesc* Clone() const override { return new AExpressionDesc(Owner()); }
};

ACodeDesc* CreateCodeDescOfKind(int16_t kind);
int32_t WriteCodeDescWithKind(VStreamVIT* stream, ACodeDesc* descriptor);
int32_t ReadCodeDescWithKind(VStreamVIT* stream, ACodeDesc** descriptor);
// The descriptor of the code numbered `number`: a project method without a table;
// with one, the table's own method, a form method or an object method.
ACodeDesc* FindCodeDescByNumber(int16_t number, Handle table);
