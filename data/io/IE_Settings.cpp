/*
 * Holds one import or export run together: it opens the file, picks the engine that reads it,
 * keeps the two column lists, and saves and restores the options as a byte stream. On import, a
 * file goes through OpenImportFile, then ChooseReader, which lets candidate readers probe the
 * stream until one accepts, then the engine's analysis. Ownership runs in a chain, with the engine
 * reading from the stream and the stream reading from the file, so teardown goes in that order.
 * Columns carry plain pointers back to the settings and the engine. WriteSettings and ReadSettings
 * must stay in step field by field, because the stream has no tags to resynchronise on. Failures
 * reach the user through the report functions at the end, which also log a record of what was
 * shown.
 */
#include "data/io/IE_Settings.h"

#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Formats.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileDialogs.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VResourceFile.h"
#include "framework/files/VStream.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/RuntimeErrors.h"
#include "language/runtime/VariableRefs.h"
#include "support/dialogs/AlertDialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Types a column never stands for: pictures, subtables and the internal kinds.
bool ColumnlessType(uint8_t type)
{
    // The open upper end means that a type code from 29 up gets no column. Codes 0, 24 and 25, for
    // instance, pass and can be bound.
    return type == 3 || type == 7 || type == 10 || (type >= 12 && type <= 23) || type == 26 || type >= 29;
}

std::string ListString(int16_t list, int16_t item)
{
    // A Str255 keeps its length in byte 0 and its text from byte 1. The buffer starts zeroed, so
    // an item that is not filled in reads as an empty string.
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

bool Ok(VStream& s) { return s.GetError() == 0; }

std::u16string VPathUtf16(VPath& p)
{
    // The text is taken up to the first zero unit of the zero-filled buffer, which has room for
    // 4096 units.
    std::vector<char16_t> buffer(4096);
    p.GetPathUniChars(buffer.data(), int32_t(buffer.size()));
    return std::u16string(buffer.data());
}

// Exactly count bytes, or false on a short stream.
bool ReadBytes(VStream& s, void* out, int32_t count)
{
    // The remaining size is checked before the read, so a corrupt count is refused without
    // touching the buffer. GetBytes takes the wanted count and hands back the count it got, hence
    // the copy in n and the second comparison.
    if (count < 0 || count > s.GetRemaining())
        return false;
    int32_t n = count;
    return s.GetBytes(out, &n) == 0 && n == count;
}

} // namespace

// Looks the type up in the live table structure at each call, so the answer follows changes to the
// structure. A variable, a missing table and a field number beyond the table's count end in the
// same 5.
uint8_t IE_Item::FieldType() const
{
    TableEntry* t = IsField() ? TableEntryOf(table) : nullptr;
    if (!t || !t->fieldArray || field > FieldArrayCount(t->fieldArray))
        return 5;
    return FieldArrayType(t->fieldArray, field);
}

// Gives 0 in the cases where FieldType gives 5. The value is copied out with memcpy because its
// place inside the byte descriptor need not be aligned for a 16-bit read.
int16_t IE_Item::FieldLength() const
{
    TableEntry* t = IsField() ? TableEntryOf(table) : nullptr;
    if (!t || !t->fieldArray || field > FieldArrayCount(t->fieldArray))
        return 0;
    int16_t length = 0;
    std::memcpy(&length, FieldDescriptorAt(t->fieldArray, field) + kFdAlphaLength, 2);
    return length;
}

// Builds a label for a column. With both flags on, field "City" of table 2 with type 0 and length
// 40 becomes "[Table 2]City (40)". A variable gives its bare name whatever the flags say, and a
// field beyond the table's count gives an empty name with no length, since its type comes back as
// 5.
void IE_Item::GetTitle(std::string& text, bool withTable, bool withLength) const
{
    if (IsVariable()) {
        text = name;
        return;
    }
    TableEntry* t = TableEntryOf(table);
    const uint8_t* d = t && t->fieldArray && field <= FieldArrayCount(t->fieldArray)
        ? FieldDescriptorAt(t->fieldArray, field) : nullptr;
    // The name is a length byte followed by its characters. The length is capped at 31 so that a
    // bad length byte cannot pull in the bytes after the name.
    text = d ? std::string(reinterpret_cast<const char*>(d + kFdName + 1), std::min<size_t>(d[kFdName], 31)) : std::string();
    if (withTable)
        text = "[Table " + std::to_string(table) + "]" + text;
    uint8_t type = FieldType();
    if (withLength && (type == 0 || type == 24))
        text += " (" + std::to_string(FieldLength()) + ")";
}

IE_Settings::IE_Settings(bool textOnly) : textOnly(textOnly)
{
    // The proposed name ends in the number the next table would get: with 4 tables in the
    // structure, the list text is followed by 5.
    newTableName = ListString(22, 15) + std::to_string(TableEntries().size() + 1);
    DefaultDelimiters();
}

IE_Settings::~IE_Settings()
{
    // The engine may still read from the stream, and the stream was made over the file, so each
    // goes before the thing it depends on.
    engine.reset();
    inputStream.reset();
    file.reset();
}

// Works from the current platform and format, so it has to run again after either changes for the
// delimiters to follow. Each delimiter is up to three bytes ended by a zero, which is why the
// arrays are cleared first.
void IE_Settings::DefaultDelimiters()
{
    // Tab and carriage return are the starting values; GetDelimiterCharacters may replace them.
    uint8_t f = 9, r = 13;
    GetDelimiterCharacters(&f, &r);
    std::memset(fieldDelimiter, 0, 4);
    std::memset(recordDelimiter, 0, 4);
    std::memset(endOfFile, 0, 4);
    fieldDelimiter[0] = f;
    recordDelimiter[0] = r;
    // Platform 2 ends a record with the pair 13, 10. A record character other than 13 is a
    // deliberate choice of delimiter and is left as it is.
    if (platform == 2 && recordDelimiter[0] == 13)
        recordDelimiter[1] = 10;
    // Fixed-width text finds its fields by column width, so an empty delimiter stands for none.
    if (format == kIEFormatFixed)
        fieldDelimiter[0] = 0;
}

void IE_Settings::SetTable(int16_t t) { table = t; }

bool IE_Settings::CreateEngine()
{
    // The format's own engine when there is one (a reader when there is an input).
    IEReaderFactory make = IEReaderFor(format);
    // The factory is given size 0 when there is no input stream. A format without a factory, or a
    // factory that returns null, falls back to the plain IE engine below.
    engine = make ? make(this, inputStream ? inputStream->GetSize() : 0) : nullptr;
    if (!engine)
        engine = std::make_unique<IE>(this);
    return engine != nullptr;
}

void IE_Settings::SetEngine(std::unique_ptr<IE> e) { engine = std::move(e); }

bool IE_Settings::SetExportFile(const std::u16string& path)
{
    // An empty path is refused before anything changes, so the previous file and path stay. The
    // file object is only made here, not opened.
    if (path.empty())
        return false;
    file = std::make_unique<VFile>(path.c_str());
    filePath = path;
    return true;
}

void IE_Settings::SetInputStream(std::unique_ptr<VStream> s) { inputStream = std::move(s); }

void IE_Settings::ReleaseFile() { file.reset(); }

// Takes ownership of the file. True means that a reader accepted it; the result of the analysis
// that follows is not passed on. The interactive flag also goes to ChooseReader, where it gives
// delimited text the first try.
bool IE_Settings::OpenImportFile(std::unique_ptr<VFile> f, bool interactive)
{
    if (!f)
        return false;
    std::u16string path = VPathUtf16(*f);
    // Choosing the file that is already open keeps the stream and rewinds it instead of opening
    // the file a second time. The new file object is then used for its path alone and dropped on
    // return.
    if (inputStream && file && path == filePath) {
        // Import columns hold a plain pointer to the engine, so they are deleted before it.
        DeleteImportColumns();
        engine.reset();
        inputStream->SetPos(0);
        if (!ChooseReader(int32_t(inputStream->GetSize()), file->GetType(), interactive)) {
            CloseImportFile();
            // The member file is already gone after the close, so the path comes from the
            // argument.
            ReportNotImportable(f->GetNativePath());
            return false;
        }
        ReanalyseImportFile();
        return true;
    }
    // The stream is opened before the current import is closed, so a file that cannot be opened
    // leaves the earlier import as it was.
    auto stream = std::make_unique<VFileStream>(f.get());
    if (int16_t e = stream->OpenReading(); e != 0) {
        if (interactive)
            ReportImportExportError(kIEErrorOpen, e, VPath::Utf8Of(f->GetPathString()));
        return false;
    }
    CloseImportFile();
    DeleteImportColumns();
    engine.reset();
    OSType type = f->GetType();
    // Moving the pointer does not move the file object itself, so the stream made over it above
    // stays valid.
    file = std::move(f);
    filePath = path;
    int32_t size = int32_t(stream->GetSize());
    inputStream = std::move(stream);
    if (!ChooseReader(size, type, interactive)) {
        // The report comes before the close here, the reverse of the case above, because the
        // argument has been moved into the member and the close would destroy the path's owner.
        ReportNotImportable(file->GetNativePath());
        CloseImportFile();
        return false;
    }
    ReanalyseImportFile();
    return true;
}

void IE_Settings::CloseImportFile()
{
    if (inputStream)
        inputStream->CloseReading();
    // The engine reads from the stream: it goes with it.
    if (engine && engine->input)
        engine.reset();
    inputStream.reset();
    if (file && file->IsOpen())
        file->Close();
    file.reset();
}

int16_t IE_Settings::ReanalyseImportFile()
{
    // Columns from an earlier analysis go first, so that running it twice does not leave two sets.
    // Without an engine the result is -1.
    DeleteImportColumns();
    return engine ? engine->Analyse() : int16_t(-1);
}

bool IE_Settings::SetImportFormat(uint8_t newFormat)
{
    if ((newFormat != kIEFormatText && newFormat != kIEFormatFixed) || !inputStream)
        return false;
    // From here on the old columns and engine are gone, even when the call ends in false. Only the
    // header is read; filling the columns is left to ReanalyseImportFile.
    DeleteImportColumns();
    engine.reset();
    format = newFormat;
    IEReaderFactory make = IEReaderFor(newFormat);
    if (!make)
        return false;
    engine = make(this, int32_t(inputStream->GetSize()));
    inputStream->SetPos(0);
    return engine && engine->ReadHeader() == 0;
}

bool IE_Settings::AskImportFile(bool xml)
{
    VStr<255> name;
    name.FromAnsiCString(xml ? "Import data XML" : "Import data ( Show all files )");
    VGetFileDialogFilter filter(gApplicationResFile, name);
    std::unique_ptr<VFile> chosen(RunOpenDialog(filter, nullptr));
    if (!chosen)
        return false;
    // The false means that an open error is not shown to the user here and that delimited text
    // gets no first try. A file that no reader takes is still reported.
    return OpenImportFile(std::move(chosen), false);
}

bool IE_Settings::AskExportFile()
{
    const char* names[] = { "Export TEXT", "Export TEXT", "Export DIFF", "Export SYLK", "Export DBF", "Export 7Q",
                            "WriteXML" };
    VStr<255> name;
    // The list is indexed by format code, so its order must match the codes 0 to 6; 0 and 1 share
    // the text entry. A code past the end uses the first entry.
    name.FromAnsiCString(names[format < 7 ? format : 0]);
    VPutFileDialogFilter filter(gApplicationResFile, name);
    VStr<255> proposed;
    std::unique_ptr<VFile> chosen(RunSaveDialog(proposed, filter));
    if (!chosen)
        return false;
    ReleaseFile();
    filePath = VPathUtf16(*chosen);
    file = std::move(chosen);
    return true;
}

// The place depends on the third kind of value in after: null puts the column first, an existing
// column puts it right behind that one, and the pointer value -1 appends. A pointer not found in
// the list appends as well. The settings own the result, and the returned pointer lasts until the
// column is deleted.
IE_Field* IE_Settings::AddImportColumn(uint8_t kind, const std::string& name, int16_t width, IE_Field* after)
{
    auto column = std::make_unique<IE_StreamField>(kind, name, engine.get());
    column->width = width;
    column->settings = this;
    IE_Field* made = column.get();
    if (after == nullptr) {
        importColumns.insert(importColumns.begin(), std::move(column));
        return made;
    }
    auto at = importColumns.end();
    if (after != reinterpret_cast<IE_Field*>(-1)) {
        for (auto it = importColumns.begin(); it != importColumns.end(); ++it)
            if (it->get() == after) {
                at = it + 1;
                break;
            }
    }
    importColumns.insert(at, std::move(column));
    return made;
}

void IE_Settings::AppendExportColumn(std::unique_ptr<IE_Field> column)
{
    // The column gets the engine of this moment, which is null when none is set yet.
    column->settings = this;
    column->engine = engine.get();
    exportColumns.push_back(std::move(column));
}

void IE_Settings::InsertExportColumn(std::unique_ptr<IE_Field> column, IE_Field* after)
{
    column->settings = this;
    column->engine = engine.get();
    // The starting value covers two cases: a null after and one that is not in the list both put
    // the column first. AddImportColumn differs here, as it appends when the column is not found.
    auto at = exportColumns.begin();
    if (after != nullptr)
        for (auto it = exportColumns.begin(); it != exportColumns.end(); ++it)
            if (it->get() == after) {
                at = it + 1;
                break;
            }
    exportColumns.insert(at, std::move(column));
}

bool IE_Settings::RemoveColumn(IE_Field* column)
{
    for (auto* list : { &importColumns, &exportColumns })
        for (auto it = list->begin(); it != list->end(); ++it)
            if (it->get() == column) {
                // Erasing destroys the column and ends the use of the iterators, so the function
                // returns at once. The caller's pointer is dead after a true result.
                list->erase(it);
                return true;
            }
    return false;
}

void IE_Settings::DeleteImportColumns() { importColumns.clear(); }
void IE_Settings::DeleteExportColumns() { exportColumns.clear(); }


// Pairs columns and fields by position. A field type that takes no column still uses up its
// position: if field 2 is such a type, column 2 is left unbound and column 3 still gets field 3.
// Columns beyond the last field keep what they had.
void IE_Settings::ImportColumnsFromTable()
{
    TableEntry* t = TableEntryOf(table);
    int16_t count = t && t->fieldArray ? FieldArrayCount(t->fieldArray) : 0;
    int16_t f = 1;
    for (auto& c : importColumns) {
        if (f > count)
            break;
        if (ColumnlessType(FieldArrayType(t->fieldArray, f))) {
            c->item.reset();
        } else {
            IE_Item item { table, f, {} };
            c->BindItem(&item, false);
        }
        ++f;
    }
}

// Fields that take no column are skipped without leaving a gap, unlike in the import direction.
// The new columns are added behind those already there, so a caller wanting a fresh list clears it
// first.
void IE_Settings::ExportColumnsFromTable()
{
    TableEntry* t = TableEntryOf(table);
    int16_t count = t && t->fieldArray ? FieldArrayCount(t->fieldArray) : 0;
    for (int16_t f = 1; f <= count; ++f) {
        if (ColumnlessType(FieldArrayType(t->fieldArray, f)))
            continue;
        AppendExportColumn(std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, f, {} }),
                                                          engine.get()));
    }
}

// Readers --------------------------------------------------------------------

IEReaderFactory& IEReaderFor(uint8_t format)
{
    // The table lives as long as the program and is handed out by reference, so that a format can
    // register by assigning to its slot.
    static IEReaderFactory factories[kIEFormatODBC + 1] = {};
    static IEReaderFactory none = nullptr;
    static bool installed = false;
    if (!installed) {
        // Set before the installation, because the formats fill the table through this same
        // function. Set afterwards, the first registration would start the installation again
        // without end.
        installed = true;
        InstallImportExportFormats();
    }
    if (format > kIEFormatODBC) {
        // A caller may have written through the reference handed out for an earlier bad code, so
        // the spare slot is cleared again each time.
        none = nullptr;
        return none;
    }
    return factories[format];
}

// Turns the file type into a list of candidates and keeps the first reader whose probe returns 0.
// The current engine is dropped before the probing starts, so a failed call leaves none.
bool IE_Settings::ChooseReader(int32_t fileSize, OSType macType, bool keepText)
{
    auto is = [&](const char* t) { return macType == MakeOSType(t[0], t[1], t[2], t[3]); };
    std::vector<uint8_t> order;
    if (is("SYLK"))
        order = { kIEFormatSYLK };
    else if (is("DBFF") || is("BINA"))
        order = { kIEFormatDBF };
    else if (is("DIFF"))
        order = { kIEFormatDIF };
    else if (is("7QIE"))
        order = { kIEFormat7Q };
    else if (is("TEXT") || is("9XML") || is("9CSV") || is("9PRN")) {
        // Puts delimited text ahead of the XML probe when the user is already working with it.
        // Without this, a text file that another reader also accepts could change format on being
        // reopened.
        if (keepText && format == kIEFormatText)
            order.push_back(kIEFormatText);
        if (textOnly)
            order.push_back(kIEFormatText);
        else
            order.insert(order.end(), { kIEFormatXML, kIEFormatSYLK, kIEFormatText, kIEFormatFixed, kIEFormatText });
    } else {
        // An unknown type tries the formats 0 to 6. The first acceptance wins, so delimited text
        // comes last to let the more specific readers answer first.
        order = { kIEFormatSYLK, kIEFormatDIF, kIEFormatDBF, kIEFormat7Q, kIEFormatXML, kIEFormatFixed, kIEFormatText };
    }
    engine.reset();
    for (uint8_t candidate : order) {
        IEReaderFactory make = IEReaderFor(candidate);
        if (!make)
            continue;
        uint8_t savedDelimiter[4];
        // The fixed-width reader is made and probed with an empty field delimiter. If it accepts,
        // the delimiter stays empty; if it declines, the saved bytes come back so that a later
        // text candidate sees the user's delimiter.
        std::memcpy(savedDelimiter, fieldDelimiter, 4);
        if (candidate == kIEFormatFixed)
            std::memset(fieldDelimiter, 0, 4);
        std::unique_ptr<IE> reader = make(this, fileSize);
        if (inputStream)
            inputStream->SetPos(0);
        if (reader && reader->Probe() == 0) {
            format = candidate;
            engine = std::move(reader);
            return true;
        }
        if (candidate == kIEFormatFixed)
            std::memcpy(fieldDelimiter, savedDelimiter, 4);
    }
    return false;
}

// Strings ------------------------------------------------------------------------

bool PutStreamString(VStream& s, const std::string& text)
{
    // An empty string is just its zero length, 4 bytes. "AB" takes 11: length 2, set 0, two
    // characters and a closing zero that the length does not count.
    s.PutLong(int32_t(text.size()));
    if (!text.empty()) {
        s.PutLong(0);
        s.PutBytes(text.data(), int32_t(text.size()));
        s.PutByte(0);
    }
    return Ok(s);
}

bool PutStreamString16(VStream& s, const std::u16string& text)
{
    s.PutLong(int32_t(text.size()));
    if (!text.empty()) {
        s.PutLong(2);
        // Units go out one by one through PutWord so that the stream's byte order applies to each
        // of them. "AB" takes 14 bytes in all.
        for (char16_t c : text)
            s.PutWord(int16_t(c));
        s.PutWord(0);
    }
    return Ok(s);
}

// On false the text may be partly filled and the stream stands somewhere inside the string, so the
// caller has to give up on the whole record.
bool GetStreamString(VStream& s, std::string& text)
{
    text.clear();
    int32_t length = 0;
    if (s.ReadLong(length) != 0 || length < 0)
        return false;
    if (length == 0)
        return true;
    int32_t set = 0;
    // Set 2 marks 16-bit text and is refused here. The length may be at most 255, and the extra 1
    // is the closing zero, which has to be there too.
    if (s.ReadLong(set) != 0 || set == 2 || length > 255 || int64_t(length) + 1 > s.GetRemaining())
        return false;
    // Room for the closing zero is made so that the read consumes it; the second resize then cuts
    // it off.
    text.resize(size_t(length) + 1);
    if (!ReadBytes(s, text.data(), length + 1))
        return false;
    text.resize(size_t(length));
    return true;
}

bool GetStreamString16(VStream& s, std::u16string& text)
{
    text.clear();
    int32_t length = 0;
    if (s.ReadLong(length) != 0 || length < 0)
        return false;
    if (length == 0)
        return true;
    int32_t set = 0;
    if (s.ReadLong(set) != 0 || set != 2 || length > 1024 || 2 * (int64_t(length) + 1) > s.GetRemaining())
        return false;
    // Runs one past the length: the last unit is the terminator, which is read to move the stream
    // on but not stored.
    for (int32_t i = 0; i <= length; ++i) {
        int16_t unit = 0;
        if (s.ReadWord(unit) != 0)
            return false;
        if (i < length)
            text.push_back(char16_t(uint16_t(unit)));
    }
    return true;
}

// The stream --------------------------------------------------------------------

bool IE_Settings::WriteSettings(VStream& s)
{
    s.PutLong(int32_t(kProgramVersionNumber));
    s.PutWord(kSettingsFormatVersion);
    // This byte lets a reader with the other byte order recognise the stream. It is a single byte,
    // so it reads the same in both orders.
    s.PutByte(uint8_t(s.NeedsSwap() ? 1 : 2));
    s.PutWord(table);
    s.PutByte(format);
    s.PutWord(savedInputForm);
    s.PutWord(form);
    s.PutByte(codeDisplay);
    for (const uint8_t* four : { alphaPad, numericPad, datePad, fieldDelimiter, recordDelimiter, endOfFile })
        s.PutBytes(four, 4);
    for (uint8_t b : { optionByte, platform, convert, formMode, options2[0], options2[1], allRecords, advancedOptions,
                       createTable, title, columnTitles, lineNumbers })
        s.PutByte(b);
    s.PutLong(firstLine);
    PutStreamString(s, titleText);
    s.PutByte(arrayMode);
    s.PutWord(mode);
    PutStreamString(s, newTableName);
    PutStreamString16(s, filePath);
    s.PutByte(format == kIEFormatXML ? 1 : 0);
    if (format == kIEFormatXML) {
        PutStreamString(s, encoding);
        s.PutBytes(xmlOptions, 5);
        PutStreamString(s, xmlText);
        s.PutByte(referStylesheet);
        s.PutByte(insertReference);
        s.PutByte(applyStylesheet);
        // One path is stored, and the flag written just before tells which. ReadSettings uses that
        // flag to put the path back in the right member, so the flag must precede it.
        PutStreamString(s, applyStylesheet ? applyPath : referencePath);
        s.PutByte(validation);
        s.PutByte(referDTD);
        PutStreamString(s, dtdPath);
    }
    // The puts above are not checked one at a time; the stream's error is asked for here, before
    // the columns are added.
    if (!Ok(s))
        return false;
    return WriteColumns(s);
}

bool IE_Settings::OpenSourceByName(const std::string& name)
{
    (void)name;
    ReportImportExportError(kIEErrorOpen, 3);
    CloseImportFile();
    return false;
}

// Values go straight into the members as they are read, so a false result leaves those before the
// failure replaced. The program version is read only to move past it.
bool IE_Settings::ReadSettings(VStream& s)
{
    int32_t version = 0;
    int16_t formatVersion = 0;
    uint8_t order = 0;
    if (s.ReadLong(version) != 0 || s.ReadWord(formatVersion) != 0 || s.ReadByte(order) != 0)
        return false;
    if (order == 1) {
        // The writer was big-endian: the two numbers already read come back swapped.
        formatVersion = int16_t(uint16_t(formatVersion) << 8 | uint16_t(formatVersion) >> 8);
        s.SetByteOrders(kStreamOrderBig, kStreamOrderNative);
    } else {
        s.SetByteOrders(kStreamOrderNative, kStreamOrderNative);
    }
    if (formatVersion <= 0 || formatVersion > kSettingsFormatVersion) {
        ReportImportExportError(kIEErrorVersion, 0);
        return false;
    }
    uint8_t fmt = 0;
    if (s.ReadWord(table) != 0 || s.ReadByte(fmt) != 0 || s.ReadWord(savedInputForm) != 0 || s.ReadWord(form) != 0
        || s.ReadByte(codeDisplay) != 0)
        return false;
    format = fmt;
    for (uint8_t* four : { alphaPad, numericPad, datePad, fieldDelimiter, recordDelimiter, endOfFile }) {
        if (!ReadBytes(s, four, 4))
            return false;
        four[3] = 0; // always terminated within its four bytes
    }
    for (uint8_t* b : { &optionByte, &platform, &convert, &formMode, &options2[0], &options2[1], &allRecords,
                        &advancedOptions, &createTable, &title, &columnTitles, &lineNumbers })
        if (s.ReadByte(*b) != 0)
            return false;
    if (s.ReadLong(firstLine) != 0 || !GetStreamString(s, titleText) || s.ReadByte(arrayMode) != 0
        || s.ReadWord(mode) != 0 || !GetStreamString(s, newTableName) || !GetStreamString16(s, filePath))
        return false;
    // Version 1 streams have no XML block and not even its presence byte, so nothing may be read
    // for them here.
    if (formatVersion == 2) {
        uint8_t present = 0;
        if (s.ReadByte(present) != 0)
            return false;
        if (present == 1) {
            std::string path;
            if (!GetStreamString(s, encoding) || !ReadBytes(s, xmlOptions, 5) || !GetStreamString(s, xmlText)
                || s.ReadByte(referStylesheet) != 0 || s.ReadByte(insertReference) != 0
                || s.ReadByte(applyStylesheet) != 0 || !GetStreamString(s, path) || s.ReadByte(validation) != 0
                || s.ReadByte(referDTD) != 0 || !GetStreamString(s, dtdPath))
                return false;
            (applyStylesheet ? applyPath : referencePath) = path;
        }
    }
    // Export columns are read at once. With an import engine, or none, the stream is left standing
    // at the column count, ready for ReadImportColumns once the columns exist.
    if (engine && !engine->IsImport())
        return ReadExportColumns(s);
    return true;
}

bool IE_Settings::WriteColumns(VStream& s)
{
    bool importing = engine && engine->IsImport();
    auto& list = importing ? importColumns : exportColumns;
    s.PutWord(int16_t(list.size()));
    for (auto& c : list) {
        const IE_Item* item = c->item.get();
        bool field = item && item->IsField();
        // A pair of zeros marks a variable, and its name follows. For a field no name is written,
        // so the reader must decide from these two words whether to expect one.
        s.PutWord(field ? item->table : 0);
        s.PutWord(field ? item->field : 0);
        if (!field)
            PutStreamString(s, item ? item->name : std::string());
        // An imported field is saved with its type and length in the table structure; other
        // columns are saved with their own kind and width.
        s.PutByte(importing && field ? item->FieldType() : c->kind);
        s.PutWord(importing && field ? item->FieldLength() : c->width);
        PutStreamString(s, c->formatText);
        s.PutWord(c->dateFormat);
    }
    return Ok(s);
}

// Separates a damaged stream from a reference that no longer fits. False means the bytes ran out
// or were malformed. A table or field that is gone gives true with bound false, and the rest of
// the record is still read so that the next one starts in the right place. With 5 tables, a record
// for table 9 ends that way.
bool IE_Settings::ReadColumnRecord(VStream& s, IE_Item& item, uint8_t& kind, int16_t& width, std::string& formatText,
                                   int16_t& dateFormat, bool& bound)
{
    int16_t t = 0, f = 0;
    if (s.ReadWord(t) != 0 || s.ReadWord(f) != 0)
        return false;
    item = IE_Item {};
    bound = false;
    if (t == 0 && f == 0) {
        if (!GetStreamString(s, item.name))
            return false;
        bound = true;
    } else if (f == 0) {
        // A variable record of a table: its name follows all the same.
        std::string skipped;
        if (!GetStreamString(s, skipped))
            return false;
    } else if (t >= 1 && t <= int16_t(TableEntries().size())) {
        TableEntry* e = TableEntryOf(t);
        if (e && e->fieldArray && f >= 1 && f <= FieldArrayCount(e->fieldArray)) {
            item.table = t;
            item.field = f;
            bound = true;
        }
    }
    return s.ReadByte(kind) == 0 && s.ReadWord(width) == 0 && GetStreamString(s, formatText)
        && s.ReadWord(dateFormat) == 0;
}

bool IE_Settings::ReadImportColumns(VStream& s)
{
    int16_t count = 0;
    // The smallest record takes 13 bytes, so 9 for each is a loose lower limit. It stops an absurd
    // count early: 100 columns with 800 bytes left are refused before any column is touched.
    if (s.ReadWord(count) != 0 || count < 0 || int64_t(count) * 9 > s.GetRemaining())
        return false;
    for (int16_t i = 0; i < count; ++i) {
        IE_Item item;
        uint8_t kind = 0;
        int16_t width = 0, dateFormat = 0;
        std::string formatText;
        bool bound = false;
        if (!ReadColumnRecord(s, item, kind, width, formatText, dateFormat, bound))
            return false;
        // The columns found by the analysis are reused in order and extra records are appended.
        // When the stream has fewer records than there are columns, the remaining columns stay as
        // they are.
        IE_Field* c = size_t(i) < importColumns.size()
            ? importColumns[size_t(i)].get()
            : AddImportColumn(0, {}, 0, reinterpret_cast<IE_Field*>(-1));
        c->kind = kind;
        c->width = width;
        c->formatText = formatText;
        c->dateFormat = dateFormat;
        if (bound)
            c->BindItem(&item, true);
        else
            c->item.reset();
    }
    return true;
}

bool IE_Settings::ReadExportColumns(VStream& s)
{
    int16_t count = 0;
    if (s.ReadWord(count) != 0 || count < 0 || int64_t(count) * 9 > s.GetRemaining())
        return false;
    for (int16_t i = 0; i < count; ++i) {
        int16_t t = 0, f = 0;
        if (s.ReadWord(t) != 0 || s.ReadWord(f) != 0)
            return false;
        std::unique_ptr<IE_Field> c;
        // The choice must match WriteColumns: two nonzero numbers mean no name follows, otherwise
        // a name comes next. The column is built before the rest is read, because its kind, width
        // and format are read directly into it.
        if (f != 0 && t != 0) {
            c = std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { t, f, {} }), engine.get());
        } else {
            std::string name;
            if (!GetStreamString(s, name))
                return false;
            c = std::make_unique<IE_VarField>(std::make_unique<IE_Item>(IE_Item { 0, 0, name }), engine.get());
        }
        if (s.ReadByte(c->kind) != 0 || s.ReadWord(c->width) != 0 || !GetStreamString(s, c->formatText)
            || s.ReadWord(c->dateFormat) != 0)
            return false;
        AppendExportColumn(std::move(c));
    }
    return true;
}

// Errors ------------------------------------------------------------------------

std::vector<IEReportRecord>& IEReports()
{
    // The list grows with each report and is not emptied here, so a caller interested in the
    // latest one looks at the end.
    static std::vector<IEReportRecord> reports;
    return reports;
}

void AlertNoRecords()
{
    std::string message = ListString(441, 1);
    IEReports().push_back({ 0, 1, 0, message, 0 });
    Str255 p = {};
    // The length byte of the alert's string cannot exceed 255; a longer message is cut there,
    // while the record above keeps it whole.
    p[0] = uint8_t(std::min<size_t>(message.size(), 255));
    std::memcpy(p + 1, message.data(), p[0]);
    AlertDialog(p);
}

// The error dialog kind of a report: by the file error (disk full, locked, wrong
// volume), else kind 17 in its own; 0 for the plain alert.
int16_t ImportExportErrorDialogKind(int16_t kind, int16_t fileError)
{
    // The file error is looked at first, so a failed export with error 203 gives 33 and not 48.
    switch (fileError) {
    case 203: return 33;
    case 204: return 44;
    case 211: return 43;
    default: break;
    }
    return kind == kIEErrorExportFailed ? int16_t(48) : int16_t(0);
}

void ReportNotImportable(const std::string& path)
{
    // The file opened: what it holds is what no reader takes. Its kind stays 6 (and
    // the file error 3) for the callers that read them.
    std::string message = ListString(441, 2);
    if (message.empty())
        message = "The file is not of a format that can be imported.";
    // The alert holds 255 characters: a path too long for it gives way to the name.
    const std::string name = message.size() + 1 + path.size() > 255 ? path.substr(path.rfind('/') + 1) : path;
    if (!name.empty())
        message += " " + name;
    IEReports().push_back({ kIEErrorOpen, 2, 3, message, 0 });
    Str255 p = {};
    p[0] = uint8_t(std::min<size_t>(message.size(), 255));
    std::memcpy(p + 1, message.data(), p[0]);
    AlertDialog(p);
}

// Composes the message from the list text, the two optional parts and the file error in brackets.
// Kind 6 with file error 3 and no text gives list item 3 followed by " (3)". A kind without an
// item, or an empty list text, falls back to a generic message with the kind's number.
void ReportImportExportError(int16_t kind, int16_t fileError, const std::string& text, const std::string& second)
{
    int16_t item = 0;
    switch (kind) {
    case 2: item = 4; break;
    case 6: item = 3; break;
    case 11: item = 2; break;
    case 14: item = 5; break;
    case 15: item = 6; break;
    case 16: item = 7; break;
    case 17: item = 4; break;
    case kIEErrorNewTable: item = 8; break;
    case kIEErrorValueCut: item = 9; break;
    default: break;
    }
    std::string base = item ? ListString(441, item) : std::string();
    if (base.empty())
        base = "Import/export error " + std::to_string(kind);
    std::string message = base;
    if (!text.empty())
        message += " " + text;
    if (!second.empty())
        message += " " + second;
    if (fileError != 0)
        message += " (" + std::to_string(fileError) + ")";
    int16_t dialogKind = ImportExportErrorDialogKind(kind, fileError);
    // Recorded before anything is shown, so the entry is there whichever of the two dialogs
    // follows.
    IEReports().push_back({ kind, item, fileError, message, dialogKind });
    if (dialogKind != 0) {
        // The error dialog gets the parts separately and without the file error number, which is
        // only in the composed message.
        ShowErrorDialog(base, text, second, dialogKind);
        return;
    }
    // Headless, the alert's text goes to the error stream too.
    Str255 p = {};
    p[0] = uint8_t(std::min<size_t>(message.size(), 255));
    std::memcpy(p + 1, message.data(), p[0]);
    AlertDialog(p);
}
