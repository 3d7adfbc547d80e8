// VEngineObject: a value the engine can produce, a field of a table or a formula
// (the engine's compiled form of it, the object handle), shown with a display format.
//
// Stored form (ReadFromStream / WriteToStream), in the stream's byte order:
//   4   the code '5OBJ' (readers also take the older '9OBJ')
//   2   table, 2 field
//   '5OBJ': 1 date format number, 1 time format number
//   '9OBJ': 2 one number: 100 to 198 a date format (n - 100), 200 to 298 a time
//           format (n - 200)
//   the display format in the stream's string form (VString)
//   4   the length of the object handle's bytes, then the bytes (0: none)
// A code met byte-reversed switches the stream to the other order; the object handle
// is then converted by the engine (162). Every length is checked against what the
// stream holds; a damaged object answers an error and leaves this one as it was.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"
#include "toolbox/Types.h"

#include <cstdint>

class VStream;
class VValue;

inline constexpr uint32_t kEngineObjectCode = 0x354F424Au;    // '5OBJ'
inline constexpr uint32_t kEngineObjectOldCode = 0x394F424Au; // '9OBJ'

class VEngineObject : public VObject {
public:
    VEngineObject() = default;
    // A formula by its text (82); without an engine the object has no handle.
    explicit VEngineObject(const VString& formula);
    // A field; with `custom` the numbers are those of the custom titles.
    VEngineObject(int16_t table, int16_t field, bool custom);
    // Adopts the engine's object handle; `convert` has the engine convert it (162).
    VEngineObject(Handle objectHandle, bool convert);
    // Reads the stored form.
    VEngineObject(const void* bytes, int32_t length);
    explicit VEngineObject(VStream& stream);
    VEngineObject(const VEngineObject&) = delete;
    VEngineObject& operator=(const VEngineObject&) = delete;
    ~VEngineObject() override;

    int32_t ReadFromStream(VStream* stream, int32_t param) override;
    int32_t WriteToStream(VStream* stream, int32_t param) override;

    // The value shaped by its kind and the display format; a new value (the
    // caller's), null when the engine gives none.
    VValue* GetValue(bool freeHandles);
    // Shapes a value the engine gave: booleans, times, dates, strings and numbers
    // become texts in the display format; other kinds are answered unchanged. Takes
    // the value over.
    VValue* ShapeValue(VValue* value);
    // Rebuilds the display text: "[table]field" for a field, the formula's text (185).
    void UpdateText();
    void GetTableField(int16_t* table, int16_t* field) const;
    // The stored form in a new handle (the caller's); null on failure.
    Handle SaveToHandle();
    void Call83();
    void SetDateFormat(uint8_t format) { fDateFormat = format; }
    void SetTimeFormat(uint8_t format) { fTimeFormat = format; }
    uint8_t GetDateFormat() const { return fDateFormat; }
    uint8_t GetTimeFormat() const { return fTimeFormat; }
    // Item N of the structure's list 73 (dates) or 148 (times); empty for 0.
    void GetDateFormatName(VString& out) const;
    void GetTimeFormatName(VString& out) const;
    void GetText(VString& out) const { out.FromString(fText); }
    // Edits the object in the engine-object dialog (framework/windows/VStandardDialogs.h)
    // and answers its result (1 accepted).
    int32_t EditInDialog();
    void SetDisplayFormat(const VString& format) { fFormat.FromString(format); }
    void GetDisplayFormat(VString& out) const { out.FromString(fFormat); }
    Handle GetObjectHandle() const { return fObject; }
    // The object shows the field; its formula is freed.
    void SetField(int16_t table, int16_t field);
    // The object shows the formula of the handle, which it takes over (table and
    // field 0).
    void SetFormula(Handle objectHandle);
    bool IsField() const { return fTable > 0 && fField > 0; }

private:
    int16_t fTable = 0;
    int16_t fField = 0;
    VStr<255> fText;
    VStr<255> fFormat;
    Handle fObject = nullptr;
    uint8_t fDateFormat = 0;
    uint8_t fTimeFormat = 0;
};
