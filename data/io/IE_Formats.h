// The file formats of import and export: one engine per format, each reading and
// writing its own file side over the run of IE.
//
//   TEXT_IE   delimited text: one record per line, values between field delimiters
//   FxTEXT_IE fixed-width text: each value in a column of its width, padded
//   DIF_IE    DIF: header items, then per record "-1,0" "BOT" and typed value items
//   SYLK_IE   SYLK: "ID;" line, cell lines "C;Y<row>;X<column>;K<value>", "E"
//   DBF_IE    dBASE III without memo: a binary header, fixed-length text records
//   _7Q_IE    the own typed format '7QIE': a big-endian header, typed value records
//
// Every length and number taken from a file is checked against the bytes left and the
// columns known: a record that overruns ends the read, is reported (list 441) and the
// run's import fails.
#pragma once

#include "data/io/IE.h"

#include <array>
#include <cstdint>
#include <string>

struct IE_Value;

// The formats' engines into the table of readers (and writers) by format code.
void InstallImportExportFormats();

// The engine of a format for the settings (a reader when they hold an input stream).
std::unique_ptr<IE> MakeFormatEngine(uint8_t format, IE_Settings* settings, int32_t fileSize);

// Item 7 of list 1001 followed by the program version as three hexadecimal digits
// between points (the low 12 bits, most significant first).
std::string ProgramTitleText();

class TEXT_IE : public IE {
public:
    using IE::IE;
    uint8_t FormatCode() const override { return kIEFormatText; }
    int16_t ReadHeader() override;
    int16_t Analyse() override;
    int16_t ReadRecord() override;
    int16_t SkipRecord() override;
    bool WriteHeader() override;
    bool WriteRecord(int32_t index) override;
    bool WriteFooter() override;
    bool WriteRecordEnd() override;
    bool WriteFieldEnd() override;

protected:
    // The rest of a value that filled the token: read whole (at most 32,767 bytes,
    // the remainder skipped) and stored as a text.
    // False at the end of the file.
    bool StoreLongText(IE_Field* column, std::string& token, int16_t& end);
    bool WriteTitleLine();
    int32_t firstLineLength = 0;
};

class FxTEXT_IE : public TEXT_IE {
public:
    using TEXT_IE::TEXT_IE;
    uint8_t FormatCode() const override { return kIEFormatFixed; }
    int16_t ReadHeader() override;
    int16_t Analyse() override;
    int16_t Reanalyse() override;
    int16_t ReadRecord() override;
    bool WriteHeader() override;
    bool WriteRecord(int32_t index) override;
    bool WriteFieldEnd() override { return true; }

    int32_t lineLength = 0;
};

class DIF_IE : public IE {
public:
    using IE::IE;
    uint8_t FormatCode() const override { return kIEFormatDIF; }
    int16_t ReadHeader() override;
    int16_t Analyse() override;
    int16_t ReadRecord() override;
    int16_t SkipRecord() override;
    bool WriteHeader() override;
    bool WriteRecord(int32_t index) override;
    bool WriteFooter() override;

    int32_t columnCount = 0;

private:
    bool WriteLine(const std::string& line);
    // The next item: its type (the decimal digits before the comma), the rest of that
    // line, and its string line. False at the end of the file.
    bool ReadItem(int32_t& type, std::string& value, std::string& text);
    // From the data start: the first record holds as many values as the header says,
    // up to the "-1,0" item that begins the next record or ends the data.
    bool FirstRecordFits();
};

class SYLK_IE : public IE {
public:
    using IE::IE;
    uint8_t FormatCode() const override { return kIEFormatSYLK; }
    int16_t ReadHeader() override;
    int16_t Analyse() override;
    int16_t ReadRecord() override;
    int16_t SkipRecord() override;
    bool WriteHeader() override;
    bool WriteRecord(int32_t index) override;
    bool WriteFooter() override;
    bool WriteCellValue(IE_Field* column, int32_t index);
};

class DBF_IE : public IE {
public:
    using IE::IE;
    uint8_t FormatCode() const override { return kIEFormatDBF; }
    int16_t ReadHeader() override;
    int16_t Analyse() override;
    int16_t ReadRecord() override;
    int16_t SkipRecord() override;
    bool WriteHeader() override;
    bool WriteRecord(int32_t index) override;
    bool WriteFooter() override;
    void FinishFile() override;

    bool WriteMapped(const void* bytes, int32_t length, bool stopAtZero);
    void ReadMapped(std::string& buffer, int32_t length);

    int32_t columnCount = 0;
    int32_t recordLength = 0;
    int32_t recordsWritten = 0;

private:
    struct FieldShape {
        char type = 'C';
        int32_t length = 0;
        int32_t decimals = 0;
    };
    FieldShape ShapeOf(const IE_Field* column) const;
    std::array<uint8_t, 256> exportTable {};
    std::array<uint8_t, 256> importTable {};
    bool tablesLoaded = false;
    void LoadTables();
};

// The dBASE tables: 'CFLT' 431 (export) from the program's resources, identity when
// missing; the import table is its inverse, made in memory (a byte that is nobody's
// image maps to itself).
void EnsureImportCharTable(std::array<uint8_t, 256>& exportTable, std::array<uint8_t, 256>& importTable);

class _7Q_IE : public IE {
public:
    using IE::IE;
    uint8_t FormatCode() const override { return kIEFormat7Q; }
    int16_t ReadHeader() override;
    int16_t Analyse() override;
    int16_t ReadRecord() override;
    int16_t SkipRecord() override;
    bool WriteHeader() override;
    bool WriteRecord(int32_t index) override;
    bool WriteFooter() override { return true; }
};

// The stream form of one value: its type byte and its payload (numbers in the host's
// order, byte strings after a 32-bit length).
void AppendValueStream(std::string& buffer, const IE_Value& value);
// False when the value overruns the buffer or its type is unknown.
bool ReadValueStream(const uint8_t*& p, const uint8_t* end, bool swap, IE_Value& value);

inline constexpr OSType kIE7QType = 0x37514945; // '7QIE'
inline constexpr int32_t kIE7QFormatVersion = 0x00010001;
