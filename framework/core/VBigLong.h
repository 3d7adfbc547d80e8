// Multi-byte integers (kind 4) and money (kind 11).
//
// A big long is a two's complement integer of N bytes (1 to 16; 12 and 16 in
// practice), least significant byte first, the sign the top bit of the last byte.
// VBigLongInMem reads and writes N bytes stored elsewhere; VBigLong, VLong12 and
// VLong16 keep their own bytes. Arithmetic wraps at the width; nothing reports an
// error. A money value holds a 12-byte amount in ten-thousandths of a unit (1 unit is
// stored as 10000); its text is those digits without a separator.
//
// Neither kind has a stream form (the VObject default, -2).
#pragma once

#include "framework/core/VValue.h"

#include <cstdint>

class VBigLong;

class VBigLongInMem : public VValueSingle {
public:
    static constexpr int32_t kMaxBytes = 16;

    // byteCount is clamped to 1 ... 16.
    VBigLongInMem(uint8_t* data, int32_t byteCount);

    int32_t GetByteCount() const { return fCount; }
    const uint8_t* GetBytes() const { return fData; }
    void SetStorage(uint8_t* data) { fData = data; }

    VValue* Clone() const override;
    bool IsNumeric() const override { return true; }
    void Clear() override;
    int32_t GetKind() const override { return kValueBigLong; }
    bool GetBoolean(int32_t index = kCurrentElement) const override;
    int16_t GetWord(int32_t index = kCurrentElement) const override;
    int32_t GetLong(int32_t index = kCurrentElement) const override;
    int64_t GetLong8(int32_t index = kCurrentElement) const override;
    int32_t GetHour(int32_t index = kCurrentElement) const override;
    // The nearest real to the integer.
    double GetReal(int32_t index = kCurrentElement) const override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    // The decimal text (a "-" before negative values); then the format, when given.
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    void FromBoolean(bool value, int32_t index = kCurrentElement) override;
    void FromWord(int16_t value, int32_t index = kCurrentElement) override;
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    void FromLong8(int64_t value, int32_t index = kCurrentElement) override;
    // The real's integer part, exactly (toward zero, wrapped at the width); NaN and
    // infinities give 0.
    void FromReal(double value, int32_t index = kCurrentElement) override;
    // Another big long's bytes; any other kind through its 64-bit reading.
    void FromValue(const VValue& source, int32_t index = kCurrentElement) override;
    // A string's digits: '-' anywhere makes the result negative, other characters are
    // ignored; overflow wraps at the width.
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    // The other value assigned into 16 bytes, compared signed over this value's width.
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
    const uint8_t* ReadFromPtr(const uint8_t* p, int32_t index = kCurrentElement) override;
    uint8_t* WriteToPtr(uint8_t* p, int32_t index = kCurrentElement) const override;
    int32_t GetDataSize() const override { return fCount; }

    // Unsigned numbers, stored from their bytes.
    void FromUnsignedLong(uint32_t value);
    void FromUnsignedLong8(uint64_t value);

    // Byte copy: a narrower source fills the low end of a cleared target (no sign
    // extension); a wider one is cut to this width.
    void CopyBytesFrom(const VBigLongInMem& source);

    // New values, owned by the caller. Add and Subtract work at the wider width (a
    // narrower operand is sign-extended); Multiply keeps this width; Divide works at
    // the wider width and rounds toward zero (by zero: -1, or 1 for a negative
    // dividend).
    VBigLong* Add(const VBigLongInMem& a) const;
    VBigLong* Subtract(const VBigLongInMem& b) const;
    VBigLong* Multiply(const VBigLongInMem& a) const;
    VBigLong* Divide(const VBigLongInMem& b) const;
    VBigLong* Negated() const;
    VBigLong* ShiftedLeft(int32_t bits) const;
    // In place, computed at 16 bytes and kept at this width.
    void Negate();
    void ShiftLeft1();
    void AddInPlace(const VBigLongInMem& a);
    void SubtractInPlace(const VBigLongInMem& b);
    void MultiplyInPlace(const VBigLongInMem& a);
    void DivideInPlace(const VBigLongInMem& b);
    // Signed, over this value's width.
    bool Equals(const VBigLongInMem& other) const;
    bool GreaterThan(const VBigLongInMem& other) const;
    bool LessThan(const VBigLongInMem& other) const;
    bool GreaterOrEqual(const VBigLongInMem& other) const;

protected:
    // The value sign-extended to 128 bits, as raw two's complement bits.
    unsigned __int128 Bits() const;
    // The low bytes of the bits; the value becomes not null.
    void StoreBits(unsigned __int128 bits);

    int32_t fCount;
    uint8_t* fData;
};

class VBigLong : public VBigLongInMem {
public:
    explicit VBigLong(int32_t byteCount = kMaxBytes);
    VBigLong(const VBigLong& other);

private:
    uint8_t fStorage[kMaxBytes] = {};
};

class VLong12 : public VBigLongInMem {
public:
    VLong12();
    VLong12(const VLong12& other);

private:
    uint8_t fStorage[12] = {};
};

class VLong16 : public VBigLongInMem {
public:
    VLong16();
    VLong16(const VLong16& other);

private:
    uint8_t fStorage[16] = {};
};

// Kind 11: an amount in ten-thousandths of a unit.
class VMoney : public VValueSingle {
public:
    static constexpr int32_t kUnit = 10000;

    VMoney() = default;
    // amount := units x 10000.
    explicit VMoney(const VBigLongInMem& units);

    const VLong12& GetAmount() const { return fAmount; }

    VValue* Clone() const override;
    bool IsNumeric() const override { return true; }
    void Clear() override;
    int32_t GetKind() const override { return kValueMoney; }
    // amount := value x 10000.
    void FromLong(int32_t value, int32_t index = kCurrentElement) override;
    // The real truncated toward zero to 32 bits, x 10000 (fractions of a unit are
    // dropped); NaN or a real beyond 64 bits gives 0.
    void FromReal(double value, int32_t index = kCurrentElement) override;
    // The 64-bit value itself, taken as ten-thousandths.
    void FromLong8(int64_t value, int32_t index = kCurrentElement) override;
    // The text's digits, taken as ten-thousandths.
    void FromSameKind(const VValue& source, int32_t index = kCurrentElement) override;
    void AssignTo(VValue& target, int32_t index = kCurrentElement) const override;
    void FormatInto(VValue& target, const VValue* format, int32_t index = kCurrentElement) const override;
    int32_t CompareTo(const VValue& other, int32_t options = 0, int32_t index = kCurrentElement) const override;
    const uint8_t* ReadFromPtr(const uint8_t* p, int32_t index = kCurrentElement) override;
    uint8_t* WriteToPtr(uint8_t* p, int32_t index = kCurrentElement) const override;
    int32_t GetDataSize() const override { return fAmount.GetDataSize(); }

private:
    // amount := units x 10000 at 96 bits.
    void SetUnits(const VBigLongInMem& units);

    VLong12 fAmount;
};
