// The data of a report column: a field (or a field of a subtable), a formula in the
// language, or a language variable. Values come through the engine gateway; each
// reference stores itself as one chunk of the document file.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CIFF_File;
class CQR_Document;
class VValue;

// A reference naming a table or field the structure lacks, or a formula that no
// longer fits it.
constexpr int32_t kQRBadReference = -7;

// Language value type codes.
enum : uint8_t {
    kQRTypeAlpha = 0, kQRTypeReal = 1, kQRTypeText = 2, kQRTypePicture = 3, kQRTypeDate = 4,
    kQRTypeUndefined = 5, kQRTypeBoolean = 6, kQRTypeSubtable = 7, kQRTypeInteger = 8,
    kQRTypeLongInteger = 9, kQRTypeTime = 11, kQRTypeEightByte = 25, kQRTypeUnknown = 127,
};

class CQR_Data_Ref {
public:
    virtual ~CQR_Data_Ref() = default;
    virtual void GetShortName(std::string& out) const { out.clear(); }
    virtual void GetName(std::string& out, int16_t table, bool custom) const = 0;
    // A new value for the current record, or null.
    virtual VValue* GetValue() = 0;
    // The current record's value into `slot`, which may reuse the value it holds (a
    // walk reads one per record); null for none.
    virtual void LoadValue(std::unique_ptr<VValue>& slot) { slot.reset(GetValue()); }
    virtual void AddSortCriterion(int16_t table, bool ascending) = 0;
    virtual uint8_t GetKind() = 0;
    virtual int32_t WriteTo(CIFF_File& file) const = 0;
    virtual int32_t ReadFrom(CIFF_File& file) = 0;
    virtual int16_t GetTable() const { return 0; }
    virtual bool CanSubtotal();
    virtual bool UsesOtherTable(int16_t /*table*/) const { return false; }
    virtual bool IsSortable();
    virtual int16_t GetNumber() const { return 0; }
    virtual void SetNumber(int16_t /*n*/) {}
    virtual int32_t GetValueCount() { return 1; }
    virtual VValue* GetSubValue(int32_t /*n*/) { return nullptr; }
    virtual bool IsSubfield() const { return false; }
    virtual std::unique_ptr<CQR_Data_Ref> Copy() const = 0;

    static bool CanSubtotalType(uint8_t type);
    static bool IsSortableType(uint8_t type);
};

class CQR_Data_Field_Ref : public CQR_Data_Ref {
public:
    CQR_Data_Field_Ref() = default;
    CQR_Data_Field_Ref(int16_t table, int16_t field, int16_t subfield = 0)
        : fTable(table), fField(field), fSubfield(subfield)
    {
    }
    void GetShortName(std::string& out) const override;
    void GetName(std::string& out, int16_t table, bool custom) const override;
    VValue* GetValue() override;
    void LoadValue(std::unique_ptr<VValue>& slot) override;
    void AddSortCriterion(int16_t table, bool ascending) override;
    uint8_t GetKind() override;
    int32_t WriteTo(CIFF_File& file) const override;
    int32_t ReadFrom(CIFF_File& file) override;
    int16_t GetTable() const override { return fTable; }
    bool UsesOtherTable(int16_t table) const override { return fTable != table; }
    int32_t GetValueCount() override;
    VValue* GetSubValue(int32_t n) override;
    bool IsSubfield() const override { return fSubfield != 0; }
    std::unique_ptr<CQR_Data_Ref> Copy() const override;

    int16_t Field() const { return fField; }
    int16_t Subfield() const { return fSubfield; }

private:
    int16_t fTable = -1, fField = -1, fSubfield = 0;
};

class CQR_Data_Formula_Ref : public CQR_Data_Ref {
public:
    // The code is copied (null: an empty formula read later).
    CQR_Data_Formula_Ref(Handle code, int16_t number);
    ~CQR_Data_Formula_Ref() override;
    // A formula tokenised from text; null when it does not parse or does not fit the
    // structure.
    static std::unique_ptr<CQR_Data_Formula_Ref> FromText(const std::string& text, int16_t number);
    // A formula of stored code of an older file (the line header in the machine's
    // order): checked against the structure and tokenised again from its text; code
    // of the older token set is converted first (and so is code that fails the check
    // unless it was of the older set). Code that still fails gives an empty formula.
    static std::unique_ptr<CQR_Data_Formula_Ref> FromStoredCode(const std::vector<uint8_t>& code, bool olderTokens,
        int16_t number);

    void GetShortName(std::string& out) const override { out = fName; }
    void GetName(std::string& out, int16_t table, bool namesOnly) const override;
    VValue* GetValue() override;
    void AddSortCriterion(int16_t table, bool ascending) override;
    uint8_t GetKind() override;
    int32_t WriteTo(CIFF_File& file) const override;
    int32_t ReadFrom(CIFF_File& file) override;
    bool UsesOtherTable(int16_t) const override { return true; }
    int16_t GetNumber() const override { return fNumber; }
    void SetNumber(int16_t n) override;
    std::unique_ptr<CQR_Data_Ref> Copy() const override;

    Handle Code() const { return fCode; }
    const std::string& Name() const { return fName; }
    // The document whose owner gives the formula its environment (none: the process
    // as it is). A column sets it when it takes the reference; a copy has none.
    void SetDocument(CQR_Document* document) { fDocument = document; }
    CQR_Document* Document() const { return fDocument; }
    // The formula's text.
    std::string Text() const;

private:
    Handle fCode = nullptr;
    std::string fName;
    CQR_Document* fDocument = nullptr;
    int16_t fNumber = -1;
    uint8_t fResultType = kQRTypeUnknown;
};

class CQR_Data_Var_Ref : public CQR_Data_Ref {
public:
    explicit CQR_Data_Var_Ref(std::string name = {}) : fName(std::move(name)) {}
    void GetShortName(std::string& out) const override { out = fName; }
    void GetName(std::string& out, int16_t, bool) const override { out = fName; }
    VValue* GetValue() override;
    void AddSortCriterion(int16_t, bool) override {}
    uint8_t GetKind() override { return kQRTypeUndefined; }
    int32_t WriteTo(CIFF_File& file) const override;
    int32_t ReadFrom(CIFF_File& file) override;
    std::unique_ptr<CQR_Data_Ref> Copy() const override;

private:
    std::string fName;
};

// The chunk ids.
constexpr OSType kQRFieldChunk = MakeOSType('F', 'i', 'l', 'd');
constexpr OSType kQRFormulaChunk = MakeOSType('F', 'r', 'm', 'l');
constexpr OSType kQRVariableChunk = MakeOSType('V', 'a', 'r', ' ');

// The fields of the subtable that field (table, field) is, through the gateway: their
// count (0 when the field is no subtable), and a field's name and type (false when
// there is no such field).
int16_t QRSubfieldCount(int16_t table, int16_t field);
bool QRSubfieldInfo(int16_t table, int16_t field, int16_t subfield, std::string* name, int16_t* type);

// A new reference of the chunk's kind read from the open chunk (its header just
// read), or null with the error in *error.
std::unique_ptr<CQR_Data_Ref> ReadDataRef(CIFF_File& file, OSType chunk, int32_t* error);
