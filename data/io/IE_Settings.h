// The settings of one import or export run: table, format, delimiters, pads and
// options, the two chains of columns, the file with its stream, and the engine of the
// run. IE_Item is the reference of a column to a field or a variable by name.
//
// Settings stream (in the writer's byte order, the byte at offset 6 naming it: 2
// little-endian, 1 big-endian): program version (4), format version (2; 1 and 2 are
// read), the fixed part, the strings in the string value's stream form (32-bit
// length; above 0 a 32-bit character set and length + 1 units ending in 0), an XML
// block (version 2), then the column records of the engine's direction.
#pragma once

#include "toolbox/Types.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

class FormRef;
class VStream;
class VFile;
class IE;
class IE_Field;

inline constexpr uint8_t kIEFormatText = 0;
inline constexpr uint8_t kIEFormatFixed = 1;
inline constexpr uint8_t kIEFormatDIF = 2;
inline constexpr uint8_t kIEFormatSYLK = 3;
inline constexpr uint8_t kIEFormatDBF = 4;
inline constexpr uint8_t kIEFormat7Q = 5;
inline constexpr uint8_t kIEFormatXML = 6;
inline constexpr uint8_t kIEFormatODBC = 7;

enum : int16_t {
    kIEModeCreate = 0,
    kIEModeReplace = 1,
    kIEModeUpdate = 2,
};

// Error kinds of ReportImportExportError (list 441).
enum : int16_t {
    kIEErrorCreate = 2,
    kIEErrorOpen = 6,
    kIEErrorDamaged = 11,
    kIEErrorVersion = 14,
    kIEErrorNoRecordDelimiter = 15,
    kIEErrorTooManyColumns = 16,
    kIEErrorExportFailed = 17,
    kIEErrorNewTable = 18,
    kIEErrorValueCut = 19,
};

inline constexpr int16_t kSettingsFormatVersion = 2;

// A field of a table (table > 0, field > 0) or a variable (both 0, the name).
struct IE_Item {
    int16_t table = 0;
    int16_t field = 0;
    std::string name; // Mac Roman

    bool IsField() const { return table > 0 && field > 0; }
    bool IsVariable() const { return field == 0; }
    // The field's type, or 5 (undefined) for a variable or a field that is gone.
    uint8_t FieldType() const;
    int16_t FieldLength() const;
    void GetTitle(std::string& text, bool withTable, bool withLength) const;
};

// The columns of a settings object as plain pointers, read in place: the export and
// import loops ask for them at every record, and a list made for each ask cost more
// than the record's text. Converts to a list where one is kept.
class IE_FieldList {
public:
    using Columns = std::vector<std::unique_ptr<IE_Field>>;
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = IE_Field*;
        using difference_type = std::ptrdiff_t;
        using pointer = IE_Field* const*;
        using reference = IE_Field*;
        iterator() = default;
        explicit iterator(Columns::const_iterator at) : fAt(at) {}
        IE_Field* operator*() const { return fAt->get(); }
        iterator& operator++()
        {
            ++fAt;
            return *this;
        }
        iterator operator++(int)
        {
            iterator was = *this;
            ++fAt;
            return was;
        }
        bool operator==(const iterator& other) const { return fAt == other.fAt; }
        bool operator!=(const iterator& other) const { return fAt != other.fAt; }

    private:
        Columns::const_iterator fAt;
    };
    explicit IE_FieldList(const Columns& columns) : fColumns(&columns) {}
    iterator begin() const { return iterator(fColumns->begin()); }
    iterator end() const { return iterator(fColumns->end()); }
    size_t size() const { return fColumns->size(); }
    bool empty() const { return fColumns->empty(); }
    IE_Field* operator[](size_t i) const { return (*fColumns)[i].get(); }
    operator std::vector<IE_Field*>() const { return std::vector<IE_Field*>(begin(), end()); }

private:
    const Columns* fColumns;
};

class IE_Settings {
public:
    explicit IE_Settings(bool textOnly = false);
    virtual ~IE_Settings();
    IE_Settings(const IE_Settings&) = delete;
    IE_Settings& operator=(const IE_Settings&) = delete;

    virtual bool CreateEngine();
    virtual bool WriteColumns(VStream& stream);
    virtual bool ReadImportColumns(VStream& stream);
    virtual bool ReadExportColumns(VStream& stream);
    virtual bool WriteSettings(VStream& stream);
    virtual bool ReadSettings(VStream& stream);
    // An outside data source's table of this name as the import's source, its columns
    // made again; settings of a file have no such source (kind 6 with file error 3 told,
    // the import file closed, false).
    virtual bool OpenSourceByName(const std::string& name);

    void DefaultDelimiters();
    // Makes the reader of the import stream: the first candidate, in the order the
    // file's Mac type gives, whose header probe accepts the file; its format becomes
    // the settings' format. False when none does (the engine is then null).
    bool ChooseReader(int32_t fileSize, OSType macType, bool keepText);
    void SetTable(int16_t t);

    IE_Field* AddImportColumn(uint8_t kind, const std::string& name, int16_t width, IE_Field* after);
    void AppendExportColumn(std::unique_ptr<IE_Field> column);
    // After `after`, first when it is null (or not one of them).
    void InsertExportColumn(std::unique_ptr<IE_Field> column, IE_Field* after);
    // An import or export column deleted; false when the settings do not hold it.
    bool RemoveColumn(IE_Field* column);
    void DeleteImportColumns();
    void DeleteExportColumns();
    void ImportColumnsFromTable();
    void ExportColumnsFromTable();
    // The columns from the objects of the first page of the table's current input
    // (output) form, in their order, form mode on; without a current form, from the
    // table's fields in order.
    void ImportColumnsFromInputForm();
    void ExportColumnsFromOutputForm();
    // The same from that form of the table (its index becomes the settings' form);
    // false, nothing changed, when it cannot be read.
    bool ImportColumnsFromForm(const FormRef& reference);
    bool ExportColumnsFromForm(const FormRef& reference);

    // The engine of the run; the settings own it.
    void SetEngine(std::unique_ptr<IE> e);
    IE* Engine() const { return engine.get(); }
    // The file of the run: a plain path, never expanded.
    bool SetExportFile(const std::u16string& path);
    // An import stream over the file (owned); the engine reads from it.
    void SetInputStream(std::unique_ptr<VStream> s);
    VStream* InputStream() const { return inputStream.get(); }
    VFile* File() const { return file.get(); }
    void ReleaseFile();

    // The import file: its stream opened (the same path reuses the open one), its
    // reader chosen and its columns analysed. Interactive, an open error is reported
    // and delimited text is kept; a file no reader takes is always reported.
    bool OpenImportFile(std::unique_ptr<VFile> f, bool interactive);
    void CloseImportFile();
    int16_t ReanalyseImportFile();
    // Formats 0 and 1 only: the open file read again as delimited or fixed-width text.
    bool SetImportFormat(uint8_t newFormat);
    // The open dialog ('FGET' "Import data ( Show all files )", "Import data XML", each
    // with an "All files" entry), then OpenImportFile;
    // the save dialog ('FPUT' by format), whose file becomes the export file. False
    // when cancelled.
    bool AskImportFile(bool xml = false);
    bool AskExportFile();

    // The columns, in order.
    IE_FieldList ImportColumns() const { return IE_FieldList(importColumns); }
    IE_FieldList ExportColumns() const { return IE_FieldList(exportColumns); }

    int16_t table = 0;
    uint8_t format = kIEFormatText;
    int16_t savedInputForm = 0;
    int16_t form = 1;
    uint8_t codeDisplay = 2;
    uint8_t alphaPad[4] = { ' ', 0, 0, 0 };
    uint8_t numericPad[4] = { ' ', 0, 0, 0 };
    uint8_t datePad[4] = { ' ', 0, 0, 0 };
    uint8_t fieldDelimiter[4] = {};
    uint8_t recordDelimiter[4] = {};
    uint8_t endOfFile[4] = {};
    uint8_t optionByte = 0;
    uint8_t platform = 2;
    uint8_t convert = 1;
    uint8_t formMode = 0;
    uint8_t options2[2] = {};
    uint8_t allRecords = 0;
    uint8_t advancedOptions = 1;
    uint8_t createTable = 0;
    uint8_t loadedFromProject = 0;
    uint8_t title = 0;
    uint8_t columnTitles = 0;
    uint8_t lineNumbers = 0;
    int32_t firstLine = 1;
    std::string titleText;
    uint8_t arrayMode = 0;
    int16_t mode = kIEModeCreate;
    std::string newTableName;
    std::u16string filePath;
    bool textOnly = false;
    std::string encoding = "ISO-8859-1";
    uint8_t xmlOptions[5] = { 1, 1, 0, 0, 0 };
    std::string xmlText;
    uint8_t referStylesheet = 0;
    uint8_t insertReference = 0;
    uint8_t applyStylesheet = 0;
    std::string applyPath;
    std::string referencePath;
    uint8_t validation = 0;
    uint8_t referDTD = 0;
    std::string dtdPath;

    // Whether the temporary set holds the table's previous selection (all records).
    bool selectionSaved = false;
    int32_t savedSelection = 0;

protected:
    bool ReadColumnRecord(VStream& stream, IE_Item& item, uint8_t& kind, int16_t& width, std::string& formatText,
                          int16_t& dateFormat, bool& bound);

    std::vector<std::unique_ptr<IE_Field>> importColumns;
    std::vector<std::unique_ptr<IE_Field>> exportColumns;
    std::unique_ptr<VFile> file;
    std::unique_ptr<VStream> inputStream;
    std::unique_ptr<IE> engine;
};

// The readers of the formats by format code (0 to 6), filled by the formats; a format
// without a reader is not a candidate.
using IEReaderFactory = std::unique_ptr<IE> (*)(IE_Settings* settings, int32_t fileSize);
IEReaderFactory& IEReaderFor(uint8_t format);

// Strings of the settings stream: Mac Roman (set 0, bytes) and UTF-16 (set 2).
bool PutStreamString(VStream& stream, const std::string& macText);
bool PutStreamString16(VStream& stream, const std::u16string& text);
// False on a short stream or a length the bytes left cannot hold.
bool GetStreamString(VStream& stream, std::string& macText);
bool GetStreamString16(VStream& stream, std::u16string& text);

// Tells the user an error of the subsystem (list 441 by kind): in the error dialog
// of the file error's kind (203, 204, 211) or of kind 17, else in the alert, whose
// text the headless run also writes to the error stream.
void ReportImportExportError(int16_t kind, int16_t fileError, const std::string& text = {},
                             const std::string& second = {});
// A file that opened but that no reader accepts: list 441 item 2 with the file's whole
// path (its extension included), reported as kind 6 with file error 3.
void ReportNotImportable(const std::string& path);
// What the last report showed (list item), for the callers' tests.
struct IEReportRecord {
    int16_t kind = 0;
    int16_t item = 0;
    int16_t fileError = 0;
    std::string message;
    int16_t dialogKind = 0; // the error dialog's kind; 0 the alert
};
std::vector<IEReportRecord>& IEReports();
// The alert of an export without records (list 441 item 1).
void AlertNoRecords();
int16_t ImportExportErrorDialogKind(int16_t kind, int16_t fileError);
