// One column of an import or export run: what it stands for (an IE_Item), how its
// values are written or read (kind, width, format text, date format), and the values
// of the records of the engine's current window (element k holds the record at window
// start + k).
#pragma once

#include "data/io/IE_Settings.h"
#include "framework/core/VValue.h"
#include "language/runtime/LanguageValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Column kinds are the value types of fields.
inline constexpr uint8_t kIEAlpha = 0;
inline constexpr uint8_t kIEReal = 1;
inline constexpr uint8_t kIEText = 2;
inline constexpr uint8_t kIEPicture = 3;
inline constexpr uint8_t kIEDate = 4;
inline constexpr uint8_t kIEUndefined = 5;
inline constexpr uint8_t kIEBoolean = 6;
inline constexpr uint8_t kIESubtable = 7;
inline constexpr uint8_t kIEInteger = 8;
inline constexpr uint8_t kIELong = 9;
inline constexpr uint8_t kIETime = 11;
inline constexpr uint8_t kIEFixedString = 24;
inline constexpr uint8_t kIELong8 = 25;
inline constexpr uint8_t kIEBlob = 30;

// One element of a window: its value type (5 while empty) and its value.
struct IE_Value {
    uint8_t type = kIEUndefined;
    double real = 0;
    int64_t integer = 0;      // integer, long, 8-byte integer, time (seconds), boolean
    int16_t day = 0, month = 0, year = 0;
    std::string bytes;        // alpha, text, picture and BLOB bytes
    bool Empty() const { return type == kIEUndefined; }
};

class IE_Field {
public:
    explicit IE_Field(IE* engine);
    IE_Field(uint8_t kind, const std::string& name, IE* engine);
    virtual ~IE_Field() = default;

    virtual int16_t DefaultWidth() const;
    virtual uint8_t BindItem(const IE_Item* item, bool reset);
    virtual void ResetWindow() { }
    virtual void FormatValue(std::string& text, int32_t index, std::string* handleOut, bool plain,
                             bool withPictures) const;
    virtual void FormatPadded(std::string& text, int32_t index, bool plain, bool withPictures) const;
    virtual bool IsTrueText(const std::string& text) const;
    virtual void StoreText(const std::string& text, int32_t index, bool plain) { (void)text, (void)index, (void)plain; }
    virtual void StoreValue(const IE_Value& value, int32_t index) { (void)value, (void)index; }
    // A value longer than a token, as a text.
    virtual void StoreHandle(const std::string& bytes, int32_t index) { StoreText(bytes, index, false); }
    virtual void Capture(int32_t index) { (void)index; }

    void GetTitle(std::string& text, bool withTable, bool withLength) const;
    int16_t DecimalCount() const;
    bool AcceptsType(uint8_t type) const;
    // Element index of the window; an empty value past the valid elements. The
    // reference holds until the window changes (a copy per value would cost an
    // allocation for every alpha of a run).
    const IE_Value& GetElement(int32_t index) const;
    void ClearWindow();
    void SetValidCount(int32_t n);
    int32_t ValidCount() const { return validCount; }
    IE_Value& ElementAt(int32_t index);

    IE* engine = nullptr;
    std::unique_ptr<IE_Item> item;
    uint8_t kind = kIEAlpha;
    int16_t width = 0;
    std::string formatText;
    std::string name;
    int16_t dateFormat = 0;
    IE_Settings* settings = nullptr; // for the pads; set by the settings
    // The window's element type (5 while nothing was stored).
    uint8_t windowType = kIEUndefined;
    // Elements 0 to validCount - 1 are the window's; those past it are kept for the
    // room of their texts (a window of alphas would allocate each one again).
    std::vector<IE_Value> window;
    int32_t validCount = 0;
};

// Created already bound to an item (the column takes it).
class IE_BaseField : public IE_Field {
public:
    IE_BaseField(std::unique_ptr<IE_Item> item, IE* engine);
};

// Captures the field of the current record.
class IE_CritField : public IE_BaseField {
public:
    using IE_BaseField::IE_BaseField;
    void Capture(int32_t index) override;
};

// Captures the value of the variable it names.
class IE_VarField : public IE_BaseField {
public:
    using IE_BaseField::IE_BaseField;
    void Capture(int32_t index) override;
};

class IE_DummyField : public IE_BaseField {
public:
    using IE_BaseField::IE_BaseField;
};

// A column of the import file, bound later to a field or a variable.
class IE_StreamField : public IE_Field {
public:
    IE_StreamField(uint8_t kind, const std::string& name, IE* engine) : IE_Field(kind, name, engine) { }
    uint8_t BindItem(const IE_Item* item, bool reset) override;
    void ResetWindow() override;
    void StoreText(const std::string& text, int32_t index, bool plain) override;
    void StoreValue(const IE_Value& value, int32_t index) override;
    void StoreHandle(const std::string& bytes, int32_t index) override;
};

// A date text as an import reads it: "yyyy-mm-dd" (with or without a time after it)
// whatever the system's order, else the system's order and separator, two-digit years
// completed by the pivot. Only a real day of the calendar comes back; anything else is
// the empty date.
DateRecord IEDateOfText(const std::string& text);
// A time text in the system's form (the time separator, AM and PM); 0 when it is none.
int32_t IESecondsOfText(const std::string& text);

// A language value as a window element (texts and pictures copied); an element of no
// kind a column holds is empty.
IE_Value IEValueOfLanguage(const LanguageValue& value);
// The same into a value kept by the caller (its bytes' room is used again).
void IEValueOfLanguage(const LanguageValue& value, IE_Value& into);

// List 50 items 7 and 8: the boolean words.
std::string IEBooleanWord(bool value);
