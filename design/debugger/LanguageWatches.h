// Watches of the language's objects as the debugged process sees them: variables of
// the three scopes, parameters, tables and fields, Self, the default table, constants,
// expressions, and the elements of arrays and BLOBs. And how a text or a line's token
// becomes a watch.
#pragma once

#include "design/debugger/Watches.h"

class V7QVariables;

// An item with element indices: -1 the whole value, -2 the current element, 0 or more
// an element; the sub-index is the column of a two-dimensional array's row.
class AWatchIndexable : public AWatch {
public:
    explicit AWatchIndexable(int32_t kind) : AWatch(kind) {}
    void SetIndex(int32_t index) override { fIndex = index; }
    void SetSubIndex(int32_t index) override { fSubIndex = index; }
    int32_t GetIndex() const { return fIndex; }
    int32_t GetSubIndex() const { return fSubIndex; }
    bool CanEditLabel() override { return true; }
    bool CanEditValue(const RunContext* frame) override;
    bool IsExpandable(const RunContext* frame) override;
    void GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    void GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    void GetValue(LanguageValueRecord& out) override;
    uint8_t GetValueType(const RunContext* frame, int32_t* fixedLength) override;
    void DescribeItem(TreeItemDesc& desc, const RunContext* frame) override;
    void Expand(AWatchPane& pane, int32_t row) override;
    void Collapse(AWatchPane& pane, int32_t row) override;
    bool Refresh(AWatchPane& pane, int32_t row, bool rebuild, const TreeItemDesc& desc) override;
    int16_t IconId() const override { return kIconVariable; }
    // Inserts the element (or pointee) rows under `row`.
    virtual void ExpandValue(AWatchPane& pane, int32_t row);
    // A copy of the live value (undefined when there is none); the caller clears it.
    virtual void GetLiveValue(LanguageValueRecord& out, const RunContext* frame) { (void)frame; out = MakeUndefined(); }
    virtual void GetBaseName(StringPtr out, int16_t capacity, const RunContext* frame) { (void)frame; SetWatchText(out, capacity, nullptr, 0); }
    // Converts `text` into `value` at the indices; false when it does not fit.
    bool StoreTextAtIndices(ConstStringPtr text, LanguageValue& value);

protected:
    int32_t ReadIndices(VStreamVIT& s);
    int32_t WriteIndices(VStreamVIT& s);
    bool SameIndices(const AWatchIndexable& o) const { return fIndex == o.fIndex && fSubIndex == o.fSubIndex; }

private:
    int32_t fIndex = -1;
    int32_t fSubIndex = -1;
};

// A process (kind 3) or interprocess (kind 2) variable: by name until it exists.
class AWatchVariable : public AWatchIndexable {
public:
    AWatchVariable(int32_t kind, ConstStringPtr name);
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    bool IsSameWatch(const AWatch& other) const override;
    AWatch* Clone() const override { return new AWatchVariable(*this); }
    uint32_t MakeItemReference() override;
    bool SetValue(const LanguageValue& value) override;
    bool SetValueFromText(ConstStringPtr text, const RunContext* frame) override;
    void GetLiveValue(LanguageValueRecord& out, const RunContext* frame) override;
    void GetBaseName(StringPtr out, int16_t capacity, const RunContext* frame) override;
    V7QVariables* Table() const;
    bool Resolved();

private:
    uint8_t fName[32] = {};
};

// A local variable of a call frame: of its own frame (by the frame's id) once it has
// one, else of the frame shown.
class AWatchLocalVariable : public AWatchIndexable {
public:
    explicit AWatchLocalVariable(ConstStringPtr name, uint32_t frameId = 0);
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    bool IsSameWatch(const AWatch& other) const override;
    AWatch* Clone() const override { return new AWatchLocalVariable(*this); }
    bool SetValue(const LanguageValue& value) override;
    bool SetValueFromText(ConstStringPtr text, const RunContext* frame) override;
    void GetLiveValue(LanguageValueRecord& out, const RunContext* frame) override;
    void GetBaseName(StringPtr out, int16_t capacity, const RunContext* frame) override;
    uint32_t FrameId() const { return fOwned ? fFrame : 0; }

private:
    V7QVariables* TableFor(const RunContext* frame) const;
    uint8_t fName[32] = {};
    uint32_t fFrame = 0;
    bool fOwned = false;
};

class AWatchParameter : public AWatchIndexable {
public:
    explicit AWatchParameter(int16_t number) : AWatchIndexable(kWatchParameter), fNumber(number) {}
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    bool IsSameWatch(const AWatch& other) const override;
    AWatch* Clone() const override { return new AWatchParameter(*this); }
    uint32_t MakeItemReference() override;
    bool SetValueFromText(ConstStringPtr text, const RunContext* frame) override;
    void GetLiveValue(LanguageValueRecord& out, const RunContext* frame) override;
    void GetBaseName(StringPtr out, int16_t capacity, const RunContext* frame) override;
    int16_t Number() const { return fNumber; }

private:
    int16_t fNumber;
};

// Self of the frame shown and the current process's default table: named rows whose
// values are the language's own.
class AWatchNamedRow : public AWatchIndexable {
public:
    explicit AWatchNamedRow(int32_t kind) : AWatchIndexable(kind) {}
    int32_t ReadFrom(VStreamVIT* stream, int32_t) override { return ReadIndices(*stream); }
    int32_t WriteTo(VStreamVIT* stream) override { return WriteIndices(*stream); }
    AWatch* Clone() const override { return new AWatchNamedRow(*this); }
    bool CanEditLabel() override { return false; }
    bool CanEditValue(const RunContext*) override { return false; }
    void GetLiveValue(LanguageValueRecord& out, const RunContext* frame) override;
    void GetBaseName(StringPtr out, int16_t capacity, const RunContext* frame) override;
    int16_t IconId() const override { return Kind() == kWatchDefaultTable ? kIconCategory : kIconVariable; }
};

class AWatchConstant : public AWatchIndexable {
public:
    explicit AWatchConstant(ConstStringPtr name);
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    bool IsSameWatch(const AWatch& other) const override;
    AWatch* Clone() const override { return new AWatchConstant(*this); }
    bool CanEditValue(const RunContext*) override { return false; }
    void GetLiveValue(LanguageValueRecord& out, const RunContext* frame) override;
    void GetBaseName(StringPtr out, int16_t capacity, const RunContext* frame) override;
    int16_t IconId() const override { return kIconConstant; }

private:
    uint8_t fName[32] = {};
};

class AWatchConstantGroup : public AWatch {
public:
    AWatchConstantGroup(int16_t id, ConstStringPtr name);
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    bool IsSameWatch(const AWatch& other) const override;
    AWatch* Clone() const override { return new AWatchConstantGroup(*this); }
    bool IsExpandable(const RunContext*) override { return true; }
    void GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    void DescribeItem(TreeItemDesc& desc, const RunContext* frame) override;
    void Expand(AWatchPane& pane, int32_t row) override;
    void Collapse(AWatchPane& pane, int32_t row) override;
    bool Refresh(AWatchPane&, int32_t, bool, const TreeItemDesc&) override { return false; }
    int16_t IconId() const override { return kIconConstant; }

private:
    int16_t fId;
    uint8_t fName[32] = {};
};

// A table (field 0) or one of its fields.
class AWatchField : public AWatch {
public:
    AWatchField(int16_t table, int16_t field);
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    bool IsSameWatch(const AWatch& other) const override;
    AWatch* Clone() const override { return new AWatchField(*this); }
    uint32_t MakeItemReference() override;
    bool IsExpandable(const RunContext*) override { return Kind() == kWatchFile; }
    void GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    void GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    void DescribeItem(TreeItemDesc& desc, const RunContext* frame) override;
    void Expand(AWatchPane& pane, int32_t row) override;
    void Collapse(AWatchPane& pane, int32_t row) override;
    bool CanEditValue(const RunContext* frame) override;
    void GetValue(LanguageValueRecord& out) override;
    bool SetValue(const LanguageValue& value) override;
    // Into the table's current record; refused without one.
    bool SetValueFromText(ConstStringPtr text, const RunContext* frame) override;
    int16_t IconId() const override { return Kind() == kWatchFile ? kIconTable : kIconField; }
    int16_t Table() const { return fTable; }
    int16_t Field() const { return fField; }

private:
    int16_t fTable;
    int16_t fField;
};

// The first row of a table: how many of its records are locked, by any process.
class AWatchLockedRecords : public AWatchInfoItem {
public:
    explicit AWatchLockedRecords(int16_t table) : AWatchInfoItem(kWatchLockedRecords, kWord) { SetNumber(table); }
    AWatch* Clone() const override { return new AWatchLockedRecords(*this); }
    void GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    void GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    int16_t IconId() const override { return kIconTable; }
};

// A free expression, evaluated in the frame shown.
class AWatchExpression : public AWatch {
public:
    // Takes a copy of `tokens` (a tokenised line; null: none).
    AWatchExpression(Handle tokens, int16_t table);
    ~AWatchExpression() override;
    AWatchExpression(const AWatchExpression& other);
    int32_t ReadFrom(VStreamVIT* stream, int32_t param) override;
    int32_t WriteTo(VStreamVIT* stream) override;
    bool IsSameWatch(const AWatch& other) const override;
    AWatch* Clone() const override { return new AWatchExpression(*this); }
    bool CanEditLabel() override { return true; }
    void GetLabel(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    void GetValueText(StringPtr out, int16_t capacity, const RunContext* frame, int16_t flags) override;
    void GetValue(LanguageValueRecord& out) override;
    int16_t IconId() const override { return kIconExpression; }
    // The evaluation's stop code (0: it ran clean), the value in `out`.
    int16_t Evaluate(LanguageValueRecord& out) const;

private:
    void RebuildText();
    Handle fTokens = nullptr;
    Handle fText = nullptr;
    int16_t fTable = 0;
};

// The watch a text makes, in the context of `frame` (its table): a variable, a
// parameter, a field or a constant, with up to two indices in braces; anything else
// an expression, unless `referencesOnly` (outside input), which then gives none.
AWatch* WatchFromText(ConstStringPtr text, const RunContext* frame, bool referencesOnly = false);
AWatch* WatchFromTokens(Handle tokens, const RunContext* frame, bool referencesOnly = false);
// The watch of one token (null for a token that names no object).
AWatch* WatchFromToken(const uint8_t* token, uint8_t kind, const RunContext* frame);
// An AWatchField's table and field numbers (0 and 0 for another watch).
void FieldWatchNumbers(const AWatch* watch, int16_t* table, int16_t* field);
