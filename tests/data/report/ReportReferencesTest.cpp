// Data references and outputs in the document file's chunks, written to a real file
// and read back: fields (and the bad-table failure), formulas tokenised again for the
// structure, variables, and the 'Outp' chunk of every output kind.
#include "data/report/QRDataRef.h"
#include "data/report/QROutput.h"
#include "data/print/PrinterOwnership.h"
#include "language/commands/CommandArguments.h"
#include "language/runtime/Variables.h"
#include "plugins/gateway/PluginApi.h"
#include "tests/data/report/ChunkFiles.h"
#include "tests/data/report/ReportFixture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

namespace {

using namespace reporttest;

// The round-trip tests write one chunk to File() with WriteForm, then read it again through
// ReadBack or ReadFirstChunk and compare the new object with the one written. Damaged input is
// made by overwriting that chunk's data with ReplaceFirstChunk, so the file must have been written
// once before. A refusal has to show twice for a reference, as a null pointer and as a non-zero
// error. The remaining tests call references, gateway services and outputs directly, without a
// file. The fixture's table structure decides which table and field numbers are valid, and one
// test shortens it on purpose.
class ReportReferences : public ReportFixture {
protected:
    std::filesystem::path File() const { return dir / "r.iff"; }
    std::unique_ptr<CQR_Data_Ref> ReadBack(int32_t* error)
    {
        // Filled from inside the callback, so it stays null when no chunk reaches ReadDataRef; the
        // caller has to look at both the pointer and the error.
        std::unique_ptr<CQR_Data_Ref> ref;
        *error = ReadFirstChunk(File(), [&](CIFF_File& f, OSType id) {
            int32_t e = 0;
            ref = ReadDataRef(f, id, &e);
            return e;
        });
        return ref;
    }
    testsupport::TempDir dir;
    RecordingOwner owner;
};

// Copies each value in the machine's own byte order, without swapping, so Longs({2, 1, 0}) gives
// twelve bytes that can be compared directly with chunk data or stored as it.
std::vector<uint8_t> Longs(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> out;
    for (int32_t v : values) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

TEST_F(ReportReferences, AFieldReferenceIsTwelveBytesAndReadsBackChecked)
{
    CQR_Data_Field_Ref ref(2, 1, 0);
    WriteForm(File(), [&](CIFF_File& f) { return ref.WriteTo(f); });
    OSType id = 0;
    EXPECT_EQ(FirstChunkData(File(), &id), Longs({2, 1, 0}));
    EXPECT_EQ(id, kQRFieldChunk);
    // Starts at 1 so that the 0 expected below has to come from ReadBack.
    int32_t error = 1;
    auto back = ReadBack(&error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTable(), 2);
    EXPECT_EQ(back->GetKind(), kQRTypeReal);
    std::string name;
    back->GetName(name, 1, false);
    EXPECT_EQ(name, "[Invoices]Total");
    back->GetShortName(name);
    EXPECT_EQ(name, "Total");
    EXPECT_TRUE(back->UsesOtherTable(1));
    EXPECT_TRUE(back->CanSubtotal());

    // Tables and fields the structure lacks fail with -7.
    struct Case {
        int32_t table, field;
        int32_t error;
    } cases[] = {{99, 1, kQRBadReference}, {0, 1, kQRBadReference}, {1, 4, kQRBadReference},
                 {1, -1, kQRBadReference}, {3, 3, 0}, {0x10002, 1, 0} /* low 16 bits: table 2 */};
    // Each case rewrites the data of the same chunk and keeps its id. The pointer must be non-null
    // exactly when the expected error is 0, which catches a reference returned together with an
    // error as well as a silent null.
    for (const Case& c : cases) {
        ReplaceFirstChunk(File(), Longs({c.table, c.field, 0}));
        EXPECT_EQ(ReadBack(&error) != nullptr, c.error == 0) << c.table << "." << c.field;
        EXPECT_EQ(error, c.error) << c.table << "." << c.field;
    }
    // Two longs are 8 of the 12 bytes a field reference takes. Table 2 and field 1 are valid in
    // themselves, so the refusal comes from the missing third long; the test accepts whatever
    // non-zero error that gives.
    ReplaceFirstChunk(File(), Longs({2, 1}));
    EXPECT_EQ(ReadBack(&error), nullptr) << "a chunk cut short";
    EXPECT_NE(error, 0);
}

TEST_F(ReportReferences, ASubfieldGivesNoRecordValueAndTheSubfieldsType)
{
    // Table 1, field 3, subfield 1: field 3 is the subtable and the third number picks the field
    // inside it, so the kind and the short name are those of the subfield.
    CQR_Data_Field_Ref sub(1, 3, 1);
    EXPECT_TRUE(sub.IsSubfield());
    EXPECT_EQ(sub.GetValue(), nullptr);
    EXPECT_EQ(sub.GetKind(), kQRTypeAlpha);
    EXPECT_EQ(sub.GetValueCount(), 0) << "no current record: no subrecords";
    std::string name;
    sub.GetShortName(name);
    EXPECT_EQ(name, "Item");
    // Invalid parts report the undefined type.
    for (CQR_Data_Field_Ref bad : {CQR_Data_Field_Ref(1, 3, 9), CQR_Data_Field_Ref(1, 1, 1),
                                   CQR_Data_Field_Ref(7, 1, 0), CQR_Data_Field_Ref()})
        EXPECT_EQ(bad.GetKind(), kQRTypeUndefined);
}

// The gateway's subrecord services refuse what is no subtable field and answer
// nothing without a current record.
TEST_F(ReportReferences, SubrecordServicesRefuseWhatIsNoSubfield)
{
    // For selector 559 the second argument is the subfield number. With no current record, a valid
    // subfield gives kApiErrNoCurrentRecord but subfields 9 and 0 still give kApiErrBadField, so
    // the field check has to come before the record check.
    struct Case {
        int16_t selector, table, field;
        int32_t first, second;
        int16_t error;
    } cases[] = {
        {36, 1, 3, 0, 0, 0},                        // no current record: none counted
        {36, 1, 1, 0, 0, kApiErrBadField},          // an alpha field
        {36, 1, 9, 0, 0, kApiErrBadField},
        {36, 9, 1, 0, 0, kApiErrBadTable},
        {559, 1, 3, 1, 1, kApiErrNoCurrentRecord},
        {559, 1, 3, 1, 9, kApiErrBadField},         // no such subfield
        {559, 1, 3, 1, 0, kApiErrBadField},
        {559, 1, 2, 1, 1, kApiErrBadField},         // not a subtable
    };
    for (const Case& c : cases) {
        // A new block for each case, so no argument or error is carried over from the one before.
        PluginParamBlock b;
        b.SetInt16(kPbTable, c.table);
        b.SetInt16(kPbField, c.field);
        b.SetInt32(kPbArg1, c.first);
        b.SetInt32(kPbArg2, c.second);
        GatewayDispatch(c.selector, b);
        EXPECT_EQ(b.GetError(), c.error) << c.selector << " " << c.table << "." << c.field << " " << c.second;
        // The count comes back in kPbArg1, the slot that also carried the first argument in.
        if (c.selector == 36 && c.error == 0) {
            EXPECT_EQ(b.GetInt32(kPbArg1), 0);
        }
    }
}

TEST_F(ReportReferences, AFormulaIsStoredAsItsCodeAndReadBackForThisStructure)
{
    CQR_Document d(&owner, 1);
    ASSERT_EQ(d.AddFieldColumn(0, "[Customers]Age + 1"), 1);
    // The cast gives null if the column was made with another kind of reference, and the ASSERT
    // then stops before the formula is used.
    auto* formula = dynamic_cast<CQR_Data_Formula_Ref*>(d.Column(0)->Reference());
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->GetNumber(), 1);
    EXPECT_EQ(formula->Name(), "C1");
    const std::string text = formula->Text();
    EXPECT_NE(text.find("Age"), std::string::npos) << text;
    WriteForm(File(), [&](CIFF_File& f) { return formula->WriteTo(f); });
    std::vector<uint8_t> data = FirstChunkData(File());
    const int32_t n = TbHandleGetSize(formula->Code());
    // The chunk holds a 4-byte code length, the n bytes of code and a 2-byte formula number. With
    // 20 bytes of code that is 4 + 20 + 2 = 26.
    ASSERT_EQ(data.size(), size_t(4 + n + 2));
    int16_t number = 0;
    // Copied with memcpy because offset 4 + n need not be aligned for an int16_t.
    std::memcpy(&number, data.data() + 4 + n, 2);
    EXPECT_EQ(number, 1);
    int32_t error = 1;
    auto back = ReadBack(&error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(back->GetNumber(), 1);
    EXPECT_EQ(static_cast<CQR_Data_Formula_Ref*>(back.get())->Text(), text);

    // Without its number it takes the document's next free one.
    data.resize(data.size() - 2);
    ReplaceFirstChunk(File(), data);
    back = ReadBack(&error);
    ASSERT_EQ(error, 0);
    // Reading alone does not settle the number; the document assigns it here. Its own column
    // already uses 1, so the reference becomes 2 and its name C2.
    d.NumberReadReference(*back);
    EXPECT_EQ(back->GetNumber(), 2);
    EXPECT_EQ(static_cast<CQR_Data_Formula_Ref*>(back.get())->Name(), "C2");
}

TEST_F(ReportReferences, StoredCodeThatNoLongerFitsTheStructureIsRefused)
{
    // Code naming table 3 field 2, read where the structure has lost that table.
    CQR_Document d(&owner, 1);
    ASSERT_EQ(d.AddFieldColumn(0, "[Events]At + 1"), 1);
    auto* formula = static_cast<CQR_Data_Formula_Ref*>(d.Column(0)->Reference());
    WriteForm(File(), [&](CIFF_File& f) { return formula->WriteTo(f); });
    const std::vector<uint8_t> good = FirstChunkData(File());
    // The field array is freed while the entry that holds it still exists, since it cannot be
    // reached through the table list after pop_back. Taking the last entry away leaves the numbers
    // of the other tables as they were.
    DisposeFieldArray(TableEntries().back().fieldArray);
    TableEntries().pop_back();
    // Starts at 0 here, so the expected code must have been set by the failing read.
    int32_t error = 0;
    EXPECT_EQ(ReadBack(&error), nullptr);
    EXPECT_EQ(error, kQRBadReference);
    // Bytes that are no code at all, and a length beyond the chunk.
    std::vector<uint8_t> junk = Longs({6});
    // Six bytes follow a length of 6, so the length agrees with the chunk and the refusal has to
    // come from the content. The other case claims 4000 bytes where 4 follow.
    junk.insert(junk.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    for (const std::vector<uint8_t>& data : {junk, Longs({4000, 1})}) {
        ReplaceFirstChunk(File(), data);
        EXPECT_EQ(ReadBack(&error), nullptr);
        EXPECT_NE(error, 0);
    }
}

TEST_F(ReportReferences, AVariableReferenceKeepsItsName)
{
    CQR_Data_Var_Ref v("vTotal");
    EXPECT_EQ(v.GetKind(), kQRTypeUndefined);
    WriteForm(File(), [&](CIFF_File& f) { return v.WriteTo(f); });
    int32_t error = 1;
    auto back = ReadBack(&error);
    ASSERT_EQ(error, 0);
    std::string name;
    // The same call that gave "[Invoices]Total" for a field gives the bare name for a variable.
    back->GetName(name, 1, false);
    EXPECT_EQ(name, "vTotal");
}

TEST_F(ReportReferences, AnOutputChunkMakesAnOutputOfItsKindOrNone)
{
    CQR_Document d(&owner, 1);
    // Kinds 2499 and 2505 lie just outside the range 2500 to 2504, so both ends of it are tested.
    struct Case {
        int32_t kind;
        bool made;
    } cases[] = {{2500, true}, {2501, true}, {2502, true}, {2503, true}, {2504, true}, {2505, false}, {2499, false}};
    for (const Case& c : cases) {
        std::unique_ptr<CQR_Output> written;
        switch (c.kind) {
        case 2500: written = std::make_unique<CQR_Printer_Output>(&d, true, false); break;  // a preview
        case 2501: written = std::make_unique<CQR_FileOutput>(&d, "/tmp/x.txt"); break;
        case 2502: written = std::make_unique<CQR_Graph_Output>(&d); break;
        case 2503: written = std::make_unique<CQR_GridbookOutput>(&d); break;
        case 2504: {
            auto html = std::make_unique<CQR_HTML_Output>(&d, "/tmp/x.html");
            // The template is 616 bytes long, more than a one-byte length can hold, so a shortened
            // copy would fail the comparison at the end of the loop.
            html->SetTemplate(std::string(600, 'h') + "<!--#4DREPORT-->");
            written = std::move(html);
            break;
        }
        default: break;
        }
        if (written) {
            WriteForm(File(), [&](CIFF_File& f) { return written->WriteChunk(f); });
        } else {
            // No output class writes this kind, so the chunk is built by hand with the kind as its
            // whole content. A failed BeginChunk returns its own error, a failed WriteLong returns
            // 1, and otherwise the result is that of EndChunk.
            WriteForm(File(), [&](CIFF_File& f) {
                int32_t r = f.BeginChunk(kQROutputChunk, kIFFSizeUnknown);
                return r ? r : f.WriteLong(c.kind) ? 1 : f.EndChunk();
            });
        }
        std::unique_ptr<CQR_Output> back;
        ReadFirstChunk(File(), [&](CIFF_File& f, OSType id) {
            EXPECT_EQ(id, kQROutputChunk);
            // ReadReportOutput hands over a plain pointer, which the unique_ptr owns from here on;
            // an unknown kind gives null.
            back.reset(ReadReportOutput(&d, f));
            return 0;
        });
        ASSERT_EQ(back != nullptr, c.made) << c.kind;
        if (!back)
            continue;
        EXPECT_EQ(back->Kind(), c.kind);
        EXPECT_EQ(back->Document(), &d);
        std::string destination;
        back->GetDestination(destination);
        if (c.kind == 2500) {
            auto* printer = static_cast<CQR_Printer_Output*>(back.get());
            EXPECT_FALSE(printer->IsPreview()) << "a stored preview comes back as a printer output";
            EXPECT_TRUE(printer->AsksPrintDialog());
            EXPECT_EQ(destination, "") << "\"*\" only for a printer that asks no dialog";
            ASSERT_NE(printer->GetPrintRecord(), nullptr);
            EXPECT_EQ(TbHandleGetSize(printer->GetPrintRecord()), kPrintRecordSize);
        } else {
            EXPECT_EQ(destination, "") << "read back without a path";
        }
        if (c.kind == 2504) {
            EXPECT_EQ(back->GetTemplate(), written->GetTemplate());
        }
    }
}

TEST_F(ReportReferences, OutputsTakeEmptyCellsAndPrintRecords)
{
    CQR_Document d(&owner, 1);
    CQR_FileOutput out(&d, "");
    // The base output owns what it is given, a null array included.
    out.WriteCell(nullptr, d.Column(0), 1, false);
    // Not deleted here, because WriteCell takes the array over. It holds one null value, so the
    // output has to cope with an empty entry as well as with a missing array.
    auto* values = new CGenValueArray;
    values->Append(nullptr);
    out.WriteCell(values, nullptr, 1, false);
    int32_t w = 0, h = 0;
    out.MeasureCell(nullptr, nullptr, 1, false, &w, &h);
    EXPECT_TRUE(out.OpenPage());
    EXPECT_TRUE(out.IsPageOpen());
    EXPECT_FALSE(out.DoesNotFit(10000)) << "an output without pages never asks for a new page";
    out.ClosePage();
    EXPECT_FALSE(out.IsPageOpen());
    // A print record given away is taken (and freed) by every output.
    Handle record = TbHandleNew(kPrintRecordSize);
    // After this call the handle must be neither used nor disposed here. The null result below
    // shows that a file output does not keep the record.
    out.SetPrintRecord(record);
    EXPECT_EQ(out.GetPrintRecord(), nullptr);
}

} // namespace
