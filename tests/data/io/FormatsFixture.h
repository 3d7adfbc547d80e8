// A table of every kind a column carries, records saved through the engine's own
// saving code, exports written by the formats to real files and imports read back
// from real files through the reader the file's probe chooses.
#pragma once

#include "data/io/IE.h"
#include "data/io/IE_Field.h"
#include "data/io/IE_Formats.h"
#include "data/io/IE_Settings.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "framework/files/FileTypeTable.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VHandleStream.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Memory.h"

#include "tests/engine/records/TablesFixture.h"
#include "tests/net/xml/XmlFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <string>
#include <vector>

namespace iotest {

// Field numbers of the fixture table.
enum : int16_t { fName = 1, fPrice, fCount, fBorn, fActive, fAt, fNote, fBig };

// The builders below each fill only the type and the slot that type uses. Saving and comparing
// read the type first in mind, so a value meant for another kind needs its own builder.
inline IE_Value Alpha(const std::string& s)
{
    IE_Value v;
    v.type = kIEAlpha;
    v.bytes = s;
    return v;
}
// Shares the bytes slot with Alpha, so the type is changed last; without that change the value
// would still count as kIEAlpha.
inline IE_Value Text(const std::string& s)
{
    IE_Value v = Alpha(s);
    v.type = kIEText;
    return v;
}
inline IE_Value Real(double r)
{
    IE_Value v;
    v.type = kIEReal;
    v.real = r;
    return v;
}
// One integer slot serves several kinds, so the caller names the kind: Integer(kIELong, 12) for a
// number, Integer(kIEBoolean, 1) for true.
inline IE_Value Integer(uint8_t type, int64_t n)
{
    IE_Value v;
    v.type = type;
    v.integer = n;
    return v;
}
// The order is day, month, year: Date(5, 3, 2004) is the fifth of March.
inline IE_Value Date(int16_t d, int16_t m, int16_t y)
{
    IE_Value v;
    v.type = kIEDate;
    v.day = d, v.month = m, v.year = y;
    return v;
}

// Binary mode keeps CR and LF as they are in the file, which the comparisons of line ends need. A
// file that can't be opened gives an empty string.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void WriteFile(const std::string& path, const std::string& bytes)
{
    // The stream is closed when the function returns, so the bytes are on disk before a reader
    // opens the path.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The lines of a text, each ended by CR (a LF after it dropped).
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    // Only CR ends a line. "a\r\nb" gives "a" and "b", "a\r\r" gives "a" and an empty line, and a
    // LF with no CR before it stays in the text.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            lines.push_back(line);
            line.clear();
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line.push_back(text[i]);
        }
    }
    // A last line without CR still counts, while a final CR adds no empty line after it.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

class FormatsFixture : public enginetest::TablesFixture {
protected:
    void SetUp() override
    {
        TablesFixture::SetUp();
        // The kinds stand in the order of the fName to fBig numbers, since a field's number is its
        // place in this list, counted from 1.
        table = AddTable({ { kFieldAlpha, 20 }, { kFieldRealValue }, { kFieldLongValue }, { kFieldDateValue },
                           { kFieldBooleanValue }, { kFieldTimeValue }, { kFieldTextValue }, { kFieldInteger64 } });
        const char* names[] = { "Name", "Price", "Count", "Born", "Active", "At", "Note", "Big" };
        TableEntry* t = TableEntryOf(table);
        // Names are written straight into the field descriptors as a length byte followed by the
        // characters, with no closing zero.
        for (int16_t f = 1; f <= 8; ++f) {
            uint8_t* d = FieldDescriptorAt(t->fieldArray, f) + kFdName;
            d[0] = uint8_t(std::strlen(names[f - 1]));
            std::memcpy(d + 1, names[f - 1], d[0]);
        }
        Sched().noYield = true;
        // The texts of the formats (time separator, boolean words, titles) and 'CFLT' 431.
        resources = std::make_unique<xmltest::ProgramResources>();
        IEFlags() = IERunFlags {};
        InstallImportExportFormats();
        // Indexed by format number, so the order must follow the format constants and each one up
        // to kIEFormat7Q needs an entry. Export keeps a lower-case list in the same order.
        const char* extensions[] = { "TXT", "TXT", "DIF", "SLK", "DBF", "7QIE" };
        for (uint8_t f = 0; f <= kIEFormat7Q; ++f)
            RegisterFileType(ExportFileType(f), ExtensionCodeOfText(extensions[f]));
    }
    void TearDown() override
    {
        // The scheduler flag, file types, pending error and reports live outside the fixture, so
        // they are put back here or they would reach the next test. The base class goes last
        // because its tables were set up first.
        Sched().noYield = false;
        ResetFileTypes();
        CurrentEngineProcess().pendingError = 0;
        IEReports().clear();
        ReleaseLanguageGlobals();
        resources.reset();
        TablesFixture::TearDown();
    }

    // A record of the values (field 1 first; empty values are not set).
    int32_t Add(const std::vector<IE_Value>& values)
    {
        EXPECT_TRUE(LoadRecordImage(kRecordNew, table, false, false, nullptr));
        for (size_t i = 0; i < values.size(); ++i)
            if (!values[i].Empty()) {
                EXPECT_TRUE(IE::StoreFieldValue(table, int16_t(i + 1), values[i])) << "field " << i + 1;
            }
        TableState(table).modified = 1;
        EXPECT_EQ(0, SaveRecord(table, nullptr, false));
        // The record number is read after the save and before the unload, while the table still
        // has the record as its current one.
        int32_t n = TableState(table).currentRecord;
        UnloadRecord(table);
        records.push_back(n);
        // The selection is set again to the records in the list, so an Export straight after Add
        // covers them in the order they were added.
        SetSelectionRecords(table, records);
        return n;
    }
    // The value of a field of a record, as an export column captures it.
    IE_Value Field(int32_t record, int16_t field)
    {
        // Goes through a real export column: the record is loaded, captured into element 0 and
        // unloaded, and the answer then comes from the column's own element.
        EXPECT_TRUE(GotoRecord(record, table));
        IE_CritField c(std::make_unique<IE_Item>(IE_Item { table, field, {} }), nullptr);
        c.Capture(0);
        UnloadRecord(table);
        return c.GetElement(0);
    }
    std::string Path(const std::string& name) const { return (dir.path() / name).string(); }

    // Exports the selection's fields in the format; the file's bytes.
    std::string Export(uint8_t format, const std::vector<int16_t>& fields,
                       const std::function<void(IE_Settings&)>& tune = {})
    {
        const char* extensions[] = { "txt", "txt", "dif", "slk", "dbf", "7qie" };
        std::string name = std::string("out.") + extensions[format < 6 ? format : 0];
        IE_Settings s;
        s.table = table;
        s.format = format;
        s.platform = platform;
        // Defaults come after the format and platform are set and before tune, so tune can
        // override them; the engine is created only once the settings are final.
        s.DefaultDelimiters();
        if (tune)
            tune(s);
        EXPECT_TRUE(s.CreateEngine());
        std::string path = Path(name);
        // Each byte of the path becomes one UTF-16 unit, which holds for ASCII paths.
        s.SetExportFile(std::u16string(path.begin(), path.end()));
        for (int16_t f : fields) {
            auto c = std::make_unique<IE_CritField>(std::make_unique<IE_Item>(IE_Item { table, f, {} }), s.Engine());
            if (widths.count(f))
                c->width = widths[f];
            s.AppendExportColumn(std::move(c));
        }
        // The result is kept in exported because the function answers the file's bytes either way;
        // a test checks the flag before it trusts the text.
        exported = s.Engine()->Export();
        return ReadFile(path);
    }

    // Opens the file for an import: the reader its probe chooses, its analysis.
    struct Import {
        // Declared before settings, so it is destroyed after them: the stream handed to the
        // settings was made on this file's pointer. Moving the struct leaves the VFile where it
        // is.
        std::unique_ptr<VFile> file;
        std::unique_ptr<IE_Settings> settings;
        bool chosen = false;
        int16_t analysed = 0;
        IE* Engine() const { return settings->Engine(); }
        std::vector<IE_Field*> Columns() const { return settings->ImportColumns(); }
    };
    Import Open(const std::string& bytes, const std::function<void(IE_Settings&)>& tune = {}, OSType type = 0)
    {
        // A new name for each call (in1, in2 and so on) keeps several imports of one test from
        // writing over each other's file.
        std::string path = Path("in" + std::to_string(++opened));
        WriteFile(path, bytes);
        Import in;
        in.file = std::make_unique<VFile>(path.c_str());
        in.settings = std::make_unique<IE_Settings>();
        IE_Settings& s = *in.settings;
        s.table = table;
        s.platform = platform;
        s.DefaultDelimiters();
        if (tune)
            tune(s);
        auto stream = std::make_unique<VFileStream>(in.file.get());
        EXPECT_EQ(0, stream->OpenReading());
        // The size is taken before the stream is moved into the settings, as the local pointer is
        // empty afterwards.
        int32_t size = stream->GetSize();
        s.SetInputStream(std::move(stream));
        in.chosen = s.ChooseReader(size, type, false);
        // Without a chosen reader no analysis is run and analysed stays 0, so tests look at chosen
        // first.
        if (in.chosen)
            in.analysed = s.Engine()->Analyse();
        return in;
    }
    // Binds the columns to the fields in order, imports, and answers the new records.
    std::vector<int32_t> Run(Import& in, const std::vector<int16_t>& fields)
    {
        std::vector<IE_Field*> columns = in.Columns();
        // Columns past the end of the list, or with a field number of 0 or less, are bound to
        // nothing. Fields { 1, 0, 3 } on four columns bind the first to field 1 and the third to
        // field 3.
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i < fields.size() && fields[i] > 0) {
                IE_Item item { table, fields[i], {} };
                columns[i]->BindItem(&item, true);
            } else {
                columns[i]->BindItem(nullptr, true);
            }
        }
        // The selection is emptied first, so that what it holds after the import is the import's
        // records and not those made by Add.
        SetSelectionSize(table, 0);
        imported = in.Engine()->Import();
        return SelectionRecords(table);
    }

    int16_t table = 0;
    uint8_t platform = 1;
    bool exported = false;
    bool imported = false;
    int opened = 0;
    std::vector<int32_t> records;
    std::unique_ptr<xmltest::ProgramResources> resources;
    // Column widths other than the kinds' own, by field.
    std::map<int16_t, int16_t> widths;
};

} // namespace iotest
