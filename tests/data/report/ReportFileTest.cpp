// The report document's file: the prefix and the chunks in their order, a document
// read back equal from its own bytes and from the same bytes in the other byte order,
// the tolerant and the refused readings, every truncation of a file refused, a failed
// save that keeps the old file, and the older fixed-record form read from fixtures
// built at its offsets.
#include "data/report/QRCrossTable.h"
#include "data/report/QRDataRef.h"
#include "data/report/QROutput.h"
#include "framework/core/VScalars.h"
#include "framework/core/VString.h"
#include "framework/files/VHandleStream.h"
#include "framework/files/VIFFFile.h"
#include "host/DialogProvider.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/ResourceByteOrder.h"
#include "tests/data/report/ReportFixture.h"
#include "tests/support/TestSupport.h"
#include "toolbox/ByteOrder.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using reporttest::RecordingOwner;
using reporttest::ReportFixture;
using Bytes = std::vector<uint8_t>;

// An id is stored as a 32-bit number, so a little-endian file holds its letters backwards: "MROF"
// for FORM. The result is in reading order for either byte order, which lets callers compare with
// plain literals.
std::string Id(const uint8_t* p, bool bigEndian)
{
    std::string s(reinterpret_cast<const char*>(p), 4);
    if (!bigEndian)
        std::reverse(s.begin(), s.end());
    return s;
}

uint32_t U32(const uint8_t* p, bool bigEndian) { return bigEndian ? TbReadBE32(p) : TbReadLE32(p); }

// The chunks of a level: "Id size" or "FORM Type", groups followed by their chunks
// indented.
void Walk(const Bytes& b, size_t from, size_t to, bool be, const std::string& indent, std::vector<std::string>& out)
{
    // The loop needs a whole 8-byte header, an id and a size, before it reads one. Fewer bytes
    // left at the end of a level end the walk.
    while (from + 8 <= to) {
        const std::string id = Id(&b[from], be);
        const uint32_t size = U32(&b[from + 4], be);
        if (id == "FORM") {
            out.push_back(indent + "FORM " + Id(&b[from + 8], be));
            // A group's size counts its 4-byte type, so its chunks start 12 bytes after the
            // group's start and end at start + 8 + size.
            Walk(b, from + 12, from + 8 + size, be, indent + "  ", out);
        } else {
            out.push_back(indent + id + " " + std::to_string(size));
        }
        // Chunks start at even distances: an odd size is followed by one pad byte that the size
        // leaves out. A 13-byte chunk takes 8 + 13 + 1 = 22 bytes.
        from += 8 + size + (size & 1);
    }
}

// The walk starts after the 4-byte prefix. The outer group comes out without indent and its own
// chunks with two spaces, which is what the tests filter on.
std::vector<std::string> Chunks(const Bytes& b, bool be = false)
{
    std::vector<std::string> out;
    if (b.size() >= 12)
        Walk(b, 4, b.size(), be, "", out);
    return out;
}

// The chunks' layouts, as the reader knows them: l a 32-bit, w a 16-bit field, b a
// byte, s a string, W* 16-bit fields to the end, P a picture, F a font, B a border,
// o an output, r bytes as they are, C a line of code with its length.
const std::map<std::string, std::string>& Layouts()
{
    // Keys are group and id, both four characters long, so short names keep their trailing space
    // as in "Col ". A chunk that is written but has no entry here fails the conversion, so a new
    // chunk needs its layout added.
    static const std::map<std::string, std::string> m = {
        {"REPT/Vers", "l"}, {"REPT/Mrgn", "llll"}, {"REPT/Info", "lllb"}, {"REPT/Sort", "W*"},
        {"REPT/Outp", "o"}, {"REPT/PRNT", "r"},
        {"Head/Heit", "w"}, {"Head/Strs", "sss"}, {"Head/PICT", "P"}, {"Head/Font", "F"},
        {"Col /Tfon", "F"}, {"Col /Lfon", "F"}, {"Col /Info", "wbbbbssbb"}, {"Col /Fild", "lll"},
        {"Col /Var ", "s"}, {"Col /TBrd", "B"}, {"Col /Brdr", "B"},
        {"Brek/Font", "F"}, {"Brek/Info", "swbw"}, {"Brek/Brdr", "B"}, {"Col /Frml", "Cw"},
    };
    return m;
}

// Swapping byte by byte puts no demand on alignment, which matters because fields after a string
// or a single byte can start at odd addresses.
void Swap2(uint8_t* p) { std::swap(p[0], p[1]); }
void Swap4(uint8_t* p)
{
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
}

// Converts a chunk's data in place by its layout.
void SwapData(uint8_t* p, size_t n, const std::string& layout)
{
    // The position is shared by the nested calls below: a composite letter such as F runs its own
    // layout through the same function and goes on from where the outer one stands.
    size_t at = 0;
    std::function<void(const std::string&)> walk = [&](const std::string& l) {
        // The test on the position stops a layout that has run past the chunk. The comparison
        // after the walk then reports the mismatch.
        for (size_t i = 0; i < l.size() && at <= n; ++i) {
            switch (l[i]) {
            case 'l': Swap4(p + at); at += 4; break;
            case 'w': Swap2(p + at); at += 2; break;
            case 'b': at += 1; break;
            case 's': {
                // Length and kind have to be read before the swaps, while they are still in this
                // machine's order. The length counts bytes, so a string of kind 2 is swapped in
                // length / 2 units of 16 bits.
                const uint32_t length = TbReadLE32(p + at), kind = TbReadLE32(p + at + 4);
                Swap4(p + at);
                Swap4(p + at + 4);
                at += 8;
                if (kind == 2)
                    for (size_t u = 0; u < length; u += 2)
                        Swap2(p + at + u);
                at += length;
                break;
            }
            case 'W':
                while (at + 2 <= n) {
                    Swap2(p + at);
                    at += 2;
                }
                // Steps over the star that follows the W in the layout.
                ++i;
                break;
            // Fixed part of a font: 4 + 4 * 2 + 8 for the string's header + 2 * 4 = 28 bytes, to
            // which the name is added.
            case 'F': walk("lwwwwsll"); break;
            // Six entries of a 32-bit field and a byte, 30 bytes in all.
            case 'B': walk("blblblblblbl"); break;
            // The mode, a 32-bit size and ten 16-bit fields are converted, 26 bytes together. The
            // rest of the picture is left as it is, and the position jumps to the chunk's end.
            case 'P': walk("wlwwwwwwwwww"); at = n; break;
            case 'o': {
                // The kind is taken before the nested walk swaps it, since it decides what
                // follows: two delimiter bytes for a file, a string for HTML, nothing for other
                // kinds.
                const uint32_t kind = TbReadLE32(p + at);
                walk("l");
                if (kind == kQROutputFile)
                    walk("bb");
                else if (kind == kQROutputHTML)
                    walk("s");
                break;
            }
            case 'r': at = n; break;
            case 'C': {
                // The line as a machine of the other order keeps it in a method: the
                // structure files' conversion of a method of this one line.
                const uint32_t length = TbReadLE32(p + at);
                Swap4(p + at);
                at += 4;
                // A scratch method: a 10-byte head with the line count at offset 8, then the
                // line's 16-bit length at 10 and the line itself from 12.
                Bytes method(10 + 2 + length, 0);
                TbWriteLE16(&method[8], 1);
                TbWriteLE16(&method[10], uint16_t(length));
                std::memcpy(&method[12], p + at, length);
                // A failed ASSERT leaves just this lambda, not the test. That is why the tests ask
                // for failures again after a conversion.
                ASSERT_TRUE(ConvertResourceToFileOrder(true, MakeOSType('C', 'C', '7', 'Q'), int32_t(method.size()),
                    method.data()));
                ASSERT_FALSE(ByteSwapErrorFlag());
                // Only the line's bytes go back. The scratch head around it was needed for the
                // conversion and is not part of the chunk.
                std::memcpy(p + at, &method[12], length);
                at += length;
                break;
            }
            }
        }
    };
    walk(layout);
    // The layout has to use up the chunk exactly. A field added to the writer but not to the
    // layout table shows here, with the layout as the message.
    ASSERT_EQ(at, n) << layout;
}

// Expects this machine's order on entry. Id, size and type are copied out before their bytes are
// swapped, because the recursion, the layout lookup and the step to the next chunk need the
// unswapped values.
void SwapLevel(Bytes& b, size_t from, size_t to, const std::string& group)
{
    while (from + 8 <= to) {
        const std::string id = Id(&b[from], false);
        const uint32_t size = TbReadLE32(&b[from + 4]);
        Swap4(&b[from]);
        Swap4(&b[from + 4]);
        if (id == "FORM") {
            const std::string type = Id(&b[from + 8], false);
            Swap4(&b[from + 8]);
            // The footer's group has the same chunks as the header's, so it borrows the header's
            // layouts.
            SwapLevel(b, from + 12, from + 8 + size, type == "Futr" ? "Head" : type);
        } else {
            // A chunk without a layout fails the test by name. Its header has been swapped by then
            // and its data stays unconverted, so the walk can still go on to the next chunk.
            auto it = Layouts().find(group + "/" + id);
            EXPECT_NE(it, Layouts().end()) << group << "/" << id;
            if (it != Layouts().end())
                SwapData(&b[from + 8], size, it->second);
        }
        from += 8 + size + (size & 1);
    }
}

// The same file as a machine of the other byte order writes it.
Bytes OtherOrder(Bytes b)
{
    // Starting at 4 leaves the prefix alone: its four bytes are the same in both byte orders.
    SwapLevel(b, 4, b.size(), "");
    return b;
}

// Writes the document to a memory stream and returns the bytes. The inner scope ends the stream
// before the handle is read and disposed of; a handle that is still null gives an empty result.
Bytes Written(CQR_Document& d)
{
    Handle h = nullptr;
    int32_t r;
    {
        VHandleStream s(&h);
        r = d.WriteTo(s);
    }
    EXPECT_EQ(r, 0);
    Bytes out;
    if (h) {
        out.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
        TbHandleDispose(h);
    }
    return out;
}

// Reads a document from a private copy of the bytes and returns the result unchecked, because many
// callers expect a refusal. The stream is gone before its handle is disposed of.
int32_t ReadInto(CQR_Document& d, const Bytes& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    // An empty vector may give a null data pointer, so the copy is skipped for it.
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    int32_t r;
    {
        VHandleStream s(h);
        r = d.ReadFrom(s);
    }
    TbHandleDispose(h);
    return r;
}

// Everything of a document the file keeps, as text.
std::string Describe(const CQR_Document& d)
{
    // Two documents are compared through one text, so a failing comparison shows which value
    // differs. A field that the file keeps but this text leaves out would go unchecked by the
    // round trips.
    auto font = [](const CQR_FontInfo& f) {
        return std::to_string(f.textColor) + "/" + std::to_string(f.font) + "/" + std::to_string(f.size) + "/"
            + std::to_string(f.justification) + "/" + std::to_string(f.style) + "/" + f.name + "/"
            + std::to_string(f.backColor) + "/" + std::to_string(f.thirdColor);
    };
    auto border = [](const CQR_CellBorder& b) {
        std::string s;
        for (const CQR_BorderEntry& e : b.entries)
            s += std::to_string(e.style) + ":" + std::to_string(e.GetColor()) + ",";
        return s;
    };
    std::string s = "kind " + std::to_string(d.Kind()) + " table " + std::to_string(d.Table()) + " lines "
        + std::to_string(d.LineCount()) + " frame " + std::to_string(d.withFrame) + "\nmargins "
        + std::to_string(d.leftMargin) + " " + std::to_string(d.topMargin) + " " + std::to_string(d.rightMargin)
        + " " + std::to_string(d.bottomMargin) + "\nsort";
    for (int16_t e : d.SortList())
        s += " " + std::to_string(e);
    for (bool footer : {false, true}) {
        s += std::string("\n") + (footer ? "footer " : "header ") + std::to_string(d.HeaderHeight(footer));
        for (int i = 0; i < 3; ++i)
            s += " '" + d.HeaderText(footer, i) + "'";
        s += " " + font(footer ? d.footerFont : d.headerFont);
        const Bytes& pic = footer ? d.footerPicture : d.headerPicture;
        s += " pict " + std::to_string(footer ? d.footerPictureMode : d.headerPictureMode) + ":" + std::to_string(pic.size());
        // Mode, size, the first two bytes and the last stand for the picture. A picture that is
        // not empty must therefore have at least two bytes.
        if (!pic.empty())
            s += ":" + std::to_string(pic[0]) + "," + std::to_string(pic[1]) + "," + std::to_string(pic.back());
    }
    for (int32_t n = 0; n < d.ColumnCount(); ++n) {
        const CQR_Column& c = *d.Column(n);
        std::string ref = "none";
        if (c.Reference()) {
            c.Reference()->GetShortName(ref);
            // The short name alone does not tell two tables' fields of the same name apart, so
            // table, field and subfield numbers are added for field references.
            if (auto* f = dynamic_cast<const CQR_Data_Field_Ref*>(c.Reference()))
                ref += "@" + std::to_string(f->GetTable()) + "." + std::to_string(f->Field()) + "."
                    + std::to_string(f->Subfield());
        }
        s += "\ncolumn '" + c.title + "' ref " + ref + " format '" + c.Format() + "' width " + std::to_string(c.width)
            + " auto " + std::to_string(c.automaticWidth) + " A " + std::to_string(c.optionA) + " repeat "
            + std::to_string(c.repeatValues) + " hidden " + std::to_string(c.hidden) + " th "
            + std::to_string(c.titleHidden) + " dh " + std::to_string(c.detailHidden) + "\n  title "
            + font(c.titleFont) + " data " + font(c.dataFont) + "\n  borders " + border(c.titleBorder) + " "
            + border(c.columnBorder);
        for (const auto& l : c.breakLines)
            s += "\n  line '" + l->text + "' bits " + std::to_string(l->subtotals) + " hidden "
                + std::to_string(l->hidden) + " spacing " + std::to_string(l->spacing) + " " + font(l->font) + " "
                + border(l->border);
    }
    return s;
}

// Gives each test the structure of the base fixture, freshly loaded byte swap templates, an owner
// for its documents and a temporary directory.
class ReportFile : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        // A failed ASSERT in the base class returns from the base's function alone. Without this
        // check the set-up would go on over a broken fixture.
        if (HasFatalFailure())
            return;
        // The older form is converted with the shipped templates: missing, they fail.
        ASSERT_EQ(LoadByteSwapTemplatesFrom((testsupport::ShareDir() / "7Q Extensions" / "ByteSwap.txt").string()),
            noErr);
        ASSERT_NE(GetByteSwapTemplate(55), nullptr);
    }
    void TearDown() override
    {
        // Undone in the reverse order of the set-up: the templates go before the base fixture they
        // were loaded on top of.
        UnloadByteSwapTemplates();
        ReportFixture::TearDown();
    }

    // A list report that sets everything the file keeps to values other than the
    // defaults.
    std::unique_ptr<CQR_Document> Rich()
    {
        // A setting left at its default would read back equal even if the file lost it, so a value
        // that is newly kept in the file belongs here and in the description text.
        auto d = std::make_unique<CQR_Document>(&owner, 1);
        EXPECT_EQ(d->AddFieldColumn(0, "[Customers]Name"), 1);
        EXPECT_EQ(d->AddFieldColumn(1, "[Customers]Orders'Item"), 1);
        EXPECT_EQ(d->AddFieldColumn(2, "[Invoices]Total"), 1);
        d->SetColumnVariable(2, "vTotal");
        d->SetSortList({-1, 2});
        d->SetColumnTitle(0, "Who");
        d->SetColumnWidth(1, 77);
        d->SetColumnRepeatValues(0, false);
        d->SetColumnHidden(2, true);
        d->SetColumnOptionA(1, true);
        d->SetColumnFormat(2, "###,##0.00");
        d->Column(0)->titleHidden = 1;
        // Columns count from 0 and break lines from 1: this text is read back as the first
        // column's breakLines[0].
        d->SetLineText(0, 1, "Sub #1");
        d->SetLineSubtotals(1, 2, kQRSum | kQRCount);
        d->SetLineSpacing(1, 6);
        d->SetLineHidden(2, -3, true);
        // Font, size, justification, style, then text, back and third colour. The last two differ
        // from 0xFFFFFF and -1, the values a reader fills in when a font chunk ends early, so a
        // case below can tell the two apart.
        d->SetFont(0, 0, CQR_FontInfo(4, 14, -1, 3, 0x112233, 0x445566, 0x778899));
        d->SetFont(1, 3, CQR_FontInfo(1, 9, 1, 2, 0x010203, 0xFFFFFF, -1));
        d->SetFont(0, 1000, CQR_FontInfo(2, 18, 1, 1, 0, 0xFFFFFF, -1));
        CQR_CellBorder border;
        border.entries[0].style = 3;
        border.entries[2].SetColor(0x00FF00);
        d->SetColumnBorder(0, 0, border);
        d->SetColumnBorder(1, 1, border);
        d->SetColumnBorder(2, 2, border);
        d->SetHeaderText(false, 0, "Left");
        d->SetHeaderText(false, 2, "#p of #d");
        d->SetHeaderText(true, 1, "Centre");
        d->SetHeaderHeight(false, 40);
        d->SetHeaderHeight(true, 12);
        d->leftMargin = 30;
        // A negative margin shows that the sign survives the file and the change of byte order.
        d->topMargin = -5;
        d->rightMargin = 700;
        d->bottomMargin = 1;
        d->withFrame = 0;
        d->headerPictureMode = 3;
        d->headerPicture.assign(26, 0);
        // The values run from 1 to 25 * 7 + 1 = 176, so none wraps around and no two bytes are
        // equal. A swap of the wrong bytes cannot go unnoticed for lack of a difference.
        for (size_t i = 0; i < 26; ++i)
            d->headerPicture[i] = uint8_t(i * 7 + 1);
        return d;
    }

    // Being a member, it outlives the documents that a test body creates with a pointer to it.
    RecordingOwner owner;
    testsupport::TempDir dir;
};

TEST_F(ReportFile, AWrittenDocumentHasThePrefixAndItsChunksInOrder)
{
    // The expected lines give id and size. Info is three 32-bit fields and a byte, 13 bytes; Sort
    // is 2 bytes for its one entry; Outp is 4 because a printer output has nothing but its kind.
    struct Case {
        const char* what;
        bool sorted, output;
        std::vector<std::string> top;
    };
    const Case cases[] = {
        {"sorted, with the printer", true, true,
            {"Vers 4", "Mrgn 16", "FORM Head", "FORM Futr", "Info 13", "Sort 2", "FORM Col ", "FORM Col ", "Outp 4",
                "PRNT 120"}},
        {"no sort list, no output", false, false, {"Vers 4", "Mrgn 16", "FORM Head", "FORM Futr", "Info 13", "FORM Col ",
                                                      "FORM Col "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CQR_Document d(&owner, 1);
        d.AddFieldColumn(0, "[Customers]Name");
        d.AddFieldColumn(1, "[Customers]Age");
        if (c.sorted)
            d.SetSortList({2});
        // A new document already has a printer output, as the first case shows, so it has to be
        // taken away for the chunks to be absent.
        if (!c.output)
            d.SetOutput(nullptr);
        const Bytes b = Written(d);
        // Guards the fixed offsets read below: prefix at 0, group id at 4, size at 8, type at 12.
        ASSERT_GT(b.size(), 16u);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{0x80, 0x1A, 0x00, 0x02}));
        EXPECT_EQ(std::string(b.begin() + 4, b.begin() + 8), "MROF") << "the group in the writer's (host) order";
        EXPECT_EQ(Id(&b[12], false), "REPT");
        EXPECT_EQ(U32(&b[8], false), b.size() - 12) << "the group's size covers the rest of the file";
        std::vector<std::string> top;
        // Exactly two spaces mark the report group's own chunks; deeper ones belong to the header,
        // a column or a break line.
        for (const std::string& s : Chunks(b))
            if (s.rfind("  ", 0) == 0 && s.rfind("   ", 0) != 0)
                top.push_back(s.substr(2));
        EXPECT_EQ(top, c.top) << "the 13-byte Info is padded to the next chunk";
    }
    // A column's group: its fonts, "Info", one "Brek" per break line, the reference
    // and the two borders.
    CQR_Document d(&owner, 1);
    d.AddFieldColumn(0, "[Customers]Name");
    d.SetSortList({1});
    std::vector<std::string> column;
    // Set at the column's group line and kept until the next line with less indent, so what is
    // collected is the content of one column group.
    bool inside = false;
    for (const std::string& s : Chunks(Written(d))) {
        if (s == "  FORM Col ")
            inside = true;
        else if (inside && s.rfind("    ", 0) == 0)
            column.push_back(s.substr(4));
        else if (inside)
            break;
    }
    // A font chunk is 28 bytes and its name; a column's Info 24 and its title and
    // format; a break line's Info 13 and its text.
    const std::string font = std::to_string(28 + d.Column(0)->dataFont.name.size());
    // Fixed part of a column's Info: 2 + 4 bytes, two string headers of 8 and 2 closing bytes, 24
    // in all.
    const std::string info = std::to_string(24 + d.Column(0)->title.size() + d.Column(0)->Format().size());
    // One sort entry gives the column two break line groups. Their texts are empty, so each Info
    // is 8 + 2 + 1 + 2 = 13 bytes.
    EXPECT_EQ(column, (std::vector<std::string>{"Tfon " + font, "Lfon " + font, "Info " + info, "FORM Brek",
                          "  Font " + font, "  Info 13", "  Brdr 30", "FORM Brek", "  Font " + font, "  Info 13",
                          "  Brdr 30", "Fild 12", "TBrd 30", "Brdr 30"}));
}

TEST_F(ReportFile, ADocumentReadsBackEqualInEitherByteOrder)
{
    auto d = Rich();
    // Taken before the document is written, so the comparison would also notice a write that
    // changed it.
    const std::string expected = Describe(*d);
    const Bytes mine = Written(*d);
    const Bytes other = OtherOrder(mine);
    // The conversion's ASSERTs return from its helper functions only, so a failure there has to be
    // turned into the end of this test.
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(std::string(other.begin() + 4, other.begin() + 8), "FORM");
    for (const Bytes* b : {&mine, &other}) {
        SCOPED_TRACE(b == &mine ? "this machine's order" : "the other order");
        // The document starts on table 2 while the file holds table 1: an equal description means
        // the table came from the file.
        CQR_Document read(&owner, 2);
        ASSERT_EQ(ReadInto(read, *b), 0);
        EXPECT_EQ(Describe(read), expected);
        ASSERT_NE(read.Output(), nullptr);
        EXPECT_EQ(read.Output()->Kind(), kQROutputPrinter);
    }
    // The output's own settings come back with it.
    auto file = std::make_unique<CQR_FileOutput>(d.get(), "");
    // Two delimiters that differ from each other, so an exchange of the two on the way through the
    // file would fail the checks.
    file->fieldDelimiter = uint8_t(';');
    file->recordDelimiter = 10;
    d->SetOutput(std::move(file));
    for (const Bytes& b : {Written(*d), OtherOrder(Written(*d))}) {
        CQR_Document read(&owner, 1);
        ASSERT_EQ(ReadInto(read, b), 0);
        // The cast checks that a file output was created again, not just some output.
        auto* out = dynamic_cast<CQR_FileOutput*>(read.Output());
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->fieldDelimiter, uint8_t(';'));
        EXPECT_EQ(out->recordDelimiter, 10);
    }
}

TEST_F(ReportFile, ASavedDocumentOpensFromItsFileAndAFailedSaveKeepsTheOldOne)
{
    auto d = Rich();
    const std::string path = (dir / "sales.9qr").string();
    // A successful save also clears the dirty mark and makes the path the document's own.
    ASSERT_EQ(d->Save(path), 0);
    EXPECT_FALSE(d->IsDirty());
    EXPECT_EQ(d->FilePath(), path);
    CQR_Document read(&owner, 1);
    ASSERT_EQ(read.Open(path), 0);
    EXPECT_EQ(Describe(read), Describe(*d));
    EXPECT_EQ(read.FilePath(), path);

    // A change, then revert: the file's content comes back.
    read.SetColumnTitle(0, "Changed");
    // Revert takes no path: it reads the file that Open remembered.
    ASSERT_EQ(read.Revert(), 0);
    EXPECT_EQ(read.Column(0)->title, "Who");

    // The save dies at the file size limit: the old file stays whole.
    const Bytes before = testsupport::ReadFileBytes(path);
    // Thirty more columns make the new content far larger than the limit set below, which is the
    // old file's size plus 10 bytes.
    for (int i = 0; i < 30; ++i)
        d->AddFieldColumn(0, "[Customers]Age");
    // The limit counts for the whole process, and a lowered hard limit can't be raised again
    // without privilege. A child process takes it, and the parent goes on unlimited.
    const pid_t child = fork();
    if (child == 0) {
        // With the signal ignored, a write beyond the limit fails with an error that the save can
        // report. By default the signal would kill the child.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit {rlim_t(before.size() + 10), rlim_t(before.size() + 10)};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit runs no destructors and no exit handlers, so the child does not remove the
        // parent's temporary directory or flush its output a second time. The code 3 stands for a
        // failed save.
        _exit(d->Save(path) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit code, so this has to hold before the code is looked
    // at.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the save reports its failure";
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1u) << "no temporary file is left";

    // A missing file leaves the document as it was.
    EXPECT_NE(read.Open((dir / "none.9qr").string()), 0);
    EXPECT_EQ(read.Column(0)->title, "Who");

    // Without a path the open dialog chooses the file.
    DialogKind asked = DialogKind::SaveFile;
    // The route stands in for the user and answers the dialog with the saved file's path. It
    // refers to local variables, so the earlier route must be put back before they go out of
    // scope.
    PendingPathRoute earlier = DialogSetPendingPathRoute([&](DialogKind kind, std::string& chosen) {
        asked = kind;
        chosen = path;
        return true;
    });
    CQR_Document chosen(&owner, 1);
    EXPECT_EQ(chosen.Open(""), 0);
    DialogSetPendingPathRoute(earlier);
    // The variable starts as the save kind, so this value proves that the route was called and
    // with which dialog.
    EXPECT_EQ(asked, DialogKind::OpenFile);
    EXPECT_EQ(chosen.FilePath(), path);
    EXPECT_EQ(chosen.Column(0)->title, "Who");
}

// The first chunk of the given id inside the groups named, as offset and size.
struct Found {
    // An offset of 0 means not found: the prefix lies there, so no chunk can start at 0.
    size_t at = 0, size = 0;
};
// Searches depth first in a file of this machine's order, entering a group only when its type is
// the next name of the path. {"REPT", "Col "} with "Info" gives the first column's Info. If a
// matching group lacks the chunk, the search goes on with its next sibling.
Found FindChunk(const Bytes& b, const std::vector<std::string>& path, const std::string& id)
{
    Found f;
    std::function<bool(size_t, size_t, size_t)> walk = [&](size_t from, size_t to, size_t depth) {
        while (from + 8 <= to) {
            const std::string cid = Id(&b[from], false);
            const uint32_t size = TbReadLE32(&b[from + 4]);
            if (cid == "FORM" && depth < path.size() && Id(&b[from + 8], false) == path[depth]) {
                if (walk(from + 12, from + 8 + size, depth + 1))
                    return true;
            } else if (depth == path.size() && cid == id) {
                f = {from, size};
                return true;
            }
            from += 8 + size + (size & 1);
        }
        return false;
    };
    walk(4, b.size(), 0);
    return f;
}

// Replaces a chunk's data, fixing the sizes of the groups around it.
Bytes WithChunk(const Bytes& b, const std::vector<std::string>& path, const std::string& id, const Bytes& data)
{
    const Found f = FindChunk(b, path, id);
    EXPECT_NE(f.at, 0u) << id;
    // Copies up to and including the chunk's old header; the size in it is corrected once the data
    // is in place.
    Bytes out(b.begin(), b.begin() + long(f.at) + 8);
    out.insert(out.end(), data.begin(), data.end());
    // The new data gets its own pad byte, and the old data's pad is skipped with it. The parities
    // may differ, so neither can be taken over from the other.
    if (data.size() & 1)
        out.push_back(0);
    const size_t oldEnd = f.at + 8 + f.size + (f.size & 1);
    out.insert(out.end(), b.begin() + long(oldEnd), b.end());
    TbWriteLE32(&out[f.at + 4], uint32_t(data.size()));
    // Taken from the whole lengths, so it includes pad bytes. Data of 19 bytes replaced by 16
    // occupied 20 and now occupies 16, a difference of -4, not -3.
    const long delta = long(out.size()) - long(b.size());
    // The groups that hold the chunk start before it and end after it.
    std::function<void(size_t, size_t)> fix = [&](size_t from, size_t to) {
        while (from + 8 <= to) {
            const uint32_t size = TbReadLE32(&out[from + 4]);
            // The size read here is still the old one, so the old end decides whether the group
            // holds the chunk. Groups before the chunk have kept their offsets and sizes.
            if (Id(&out[from], false) == "FORM" && from < f.at && from + 8 + size >= f.at + 8) {
                TbWriteLE32(&out[from + 4], uint32_t(long(size) + delta));
                fix(from + 12, from + 8 + size + size_t(delta));
                // Groups on one level do not overlap, so at most one of them can hold the chunk,
                // and the rest of the level needs no change.
                return;
            }
            from += 8 + size + (size & 1);
        }
    };
    fix(4, out.size());
    return out;
}

// The chunk's data without its header and pad byte, as the replacing function above expects it
// back.
Bytes Data(const Bytes& b, const std::vector<std::string>& path, const std::string& id)
{
    const Found f = FindChunk(b, path, id);
    return Bytes(b.begin() + long(f.at) + 8, b.begin() + long(f.at + 8 + f.size));
}

TEST_F(ReportFile, ShortChunksReadTolerantlyAndDamagedOnesAreRefused)
{
    auto d = Rich();
    const Bytes good = Written(*d);
    const Bytes columnInfo = Data(good, {"REPT", "Col "}, "Info");
    const Bytes brekInfo = Data(good, {"REPT", "Col ", "Brek"}, "Info");
    const Bytes reptInfo = Data(good, {"REPT"}, "Info");
    // Takes its bytes by value and drops n from the end, which leaves the original for the other
    // cases.
    auto cut = [](Bytes b, size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    // A picture chunk with mode 3, a declared size and that many real bytes after it. The two are
    // given apart, so a case can make them disagree.
    auto pict = [](int32_t size, size_t bytes) {
        Bytes b = {3, 0};
        b.resize(6);
        TbWriteLE32(&b[2], uint32_t(size));
        b.resize(6 + bytes, 9);
        return b;
    };
    Bytes table0 = reptInfo;
    // The table is the second 32-bit field of the report's Info, hence offset 4.
    TbWriteLE32(&table0[4], 0);
    Bytes table9 = reptInfo;
    TbWriteLE32(&table9[4], 9);
    struct Case {
        const char* what;
        std::vector<std::string> path;
        const char* id;
        Bytes data;
        int32_t result;
        std::function<void(const CQR_Document&)> check;
    };
    // A chunk may end early at a field boundary after its strings; a cut elsewhere is refused. The
    // damaged rows miss a limit: 10 bytes of Info end within the title's string header, 200
    // characters are claimed with one present, a picture of 10 bytes can't hold its ten 16-bit
    // fields, and a print record has 100 bytes, not 120.
    const std::vector<Case> cases = {
        {"a column Info ending after its format", {"REPT", "Col "}, "Info", cut(columnInfo, 2), 0,
            [](const CQR_Document& r) {
                // The source document has this set to 1, so 0 means that the missing byte was
                // filled with the default.
                EXPECT_EQ(r.Column(0)->titleHidden, 0);
                EXPECT_EQ(r.Column(0)->detailHidden, 0);
                EXPECT_EQ(r.Column(0)->title, "Who");
            }},
        {"a break Info ending after its bits", {"REPT", "Col ", "Brek"}, "Info", cut(brekInfo, 3), 0,
            [](const CQR_Document& r) {
                // The 3 bytes cut are the hidden byte and the 16-bit spacing. The text before them
                // is still read.
                EXPECT_EQ(r.Column(0)->breakLines[0]->hidden, 0);
                EXPECT_EQ(r.Column(0)->breakLines[0]->spacing, 0);
                EXPECT_EQ(r.Column(0)->breakLines[0]->text, "Sub #1");
            }},
        {"a font ending after its name", {"REPT", "Col "}, "Tfon", cut(Data(good, {"REPT", "Col "}, "Tfon"), 8), 0,
            [](const CQR_Document& r) {
                // The 8 bytes cut are the last two colours, which were 0x445566 and 0x778899 in
                // the source document.
                EXPECT_EQ(r.Column(0)->titleFont.backColor, 0xFFFFFF);
                EXPECT_EQ(r.Column(0)->titleFont.thirdColor, -1);
                EXPECT_EQ(r.Column(0)->titleFont.size, 14);
            }},
        {"a report Info with table 0", {"REPT"}, "Info", table0, -1, nullptr},
        {"a report Info with a table that does not exist", {"REPT"}, "Info", table9, -1, nullptr},
        {"a column Info cut inside its title", {"REPT", "Col "}, "Info", cut(columnInfo, columnInfo.size() - 10),
            kIFFShortChunk, nullptr},
        {"a string longer than its chunk", {"REPT", "Head"}, "Strs", Bytes{200, 0, 0, 0, 1, 0, 0, 0, 'a'},
            kIFFShortChunk, nullptr},
        {"a picture smaller than its first fields", {"REPT", "Head"}, "PICT", pict(10, 10), kIFFBadFile, nullptr},
        {"a picture larger than its chunk", {"REPT", "Head"}, "PICT", pict(40, 30), kIFFBadFile, nullptr},
        {"a picture of size 0", {"REPT", "Head"}, "PICT", pict(0, 0), 0,
            [](const CQR_Document& r) { EXPECT_TRUE(r.headerPicture.empty()); }},
        {"a print record of 100 bytes", {"REPT"}, "PRNT", Bytes(100, 0), kIFFBadFile, nullptr},
        {"an output of an unknown kind", {"REPT"}, "Outp", Bytes{0x10, 0x27, 0, 0}, kIFFBadFile, nullptr},
        {"a field that does not exist", {"REPT", "Col "}, "Fild", Bytes{1, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0},
            kQRBadReference, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes b = WithChunk(good, c.path, c.id, c.data);
        CQR_Document r(&owner, 1);
        EXPECT_EQ(ReadInto(r, b), c.result);
        // Refused cases carry no check. The column count is tested first because the checks go
        // straight to the first column.
        if (c.check && r.ColumnCount() > 0)
            c.check(r);
        if (c.result != 0) {
            // Open gives the same error and leaves a reset document.
            const std::string path = (dir / "damaged.9qr").string();
            testsupport::WriteFileBytes(path, b);
            CQR_Document open(&owner, 2);
            // The document is given a column, a header text and a table of its own, so the checks
            // after the failed Open can tell a reset from a document left untouched.
            open.AddFieldColumn(0, "[Invoices]Total");
            open.SetHeaderText(false, 0, "Left");
            EXPECT_EQ(open.Open(path), c.result);
            EXPECT_EQ(open.ColumnCount(), 0);
            EXPECT_EQ(open.Table(), 2) << "the file's table is not kept";
            EXPECT_EQ(open.HeaderText(false, 0), "");
            EXPECT_TRUE(open.SortList().empty());
        }
    }
}

TEST_F(ReportFile, ABreakLineGroupBeforeAnyColumnIsRefused)
{
    CQR_Document d(&owner, 1);
    d.AddFieldColumn(0, "[Customers]Name");
    Bytes b = Written(d);
    // The column's group turned into a break line's.
    const Found col = FindChunk(b, {"REPT"}, "FORM");
    ASSERT_NE(col.at, 0u);
    // The type follows the group's 8-byte header and is stored backwards like the ids, so these
    // letters read as Brek. It has the same length, so no size changes.
    std::memcpy(&b[col.at + 8], "kerB", 4);
    CQR_Document r(&owner, 1);
    EXPECT_EQ(ReadInto(r, b), kQRBadReference);

    // Groups nested deeper than a report's are damage, refused before the stack is.
    std::function<Bytes(int, const char*)> nest = [&](int k, const char* type) {
        // Builds k + 1 groups, one inside the other. The size is written last, when the inner
        // groups are in place: the innermost has size 4, its type alone, and each level around it
        // adds 12.
        Bytes g = {'M', 'R', 'O', 'F', 0, 0, 0, 0};
        g.insert(g.end(), type, type + 4);
        if (k > 0) {
            const Bytes inner = nest(k - 1, type);
            g.insert(g.end(), inner.begin(), inner.end());
        }
        TbWriteLE32(&g[4], uint32_t(g.size() - 8));
        return g;
    };
    // The types are again stored backwards: REPT and Col. With k = 4000 there are 4001 groups of
    // 12 bytes, 48012 bytes that are well formed apart from their depth.
    for (const char* type : {"TPER", " loC"}) {
        Bytes deep = {0x80, 0x1A, 0x00, 0x02};
        const Bytes groups = nest(4000, type);
        deep.insert(deep.end(), groups.begin(), groups.end());
        CQR_Document n(&owner, 1);
        EXPECT_EQ(ReadInto(n, deep), kIFFBadFile) << type;
    }
}

TEST_F(ReportFile, EveryTruncationOfAFileIsRefused)
{
    auto d = Rich();
    const Bytes good = Written(*d);
    // The outer group's size covers the rest of the file, so a cut at whatever point leaves fewer
    // bytes than it promises. Below 4 bytes not even the prefix is complete.
    for (size_t n = 0; n < good.size(); ++n) {
        // A copy of exactly n bytes: a read past its end is caught by the sanitizers.
        Bytes b(good.begin(), good.begin() + long(n));
        b.shrink_to_fit();
        CQR_Document r(&owner, 1);
        const int32_t result = ReadInto(r, b);
        if (n < 4) {
            EXPECT_NE(result, 0) << n;
            continue;
        }
        EXPECT_NE(result, 0) << "cut at " << n << " of " << good.size();
    }
    // The uncut file is accepted, so the refusals above come from the cuts and not from the
    // document.
    CQR_Document r(&owner, 1);
    EXPECT_EQ(ReadInto(r, good), 0);
}

// ---- the older form

void PutBE16(Bytes& b, size_t at, int16_t v) { TbWriteBE16(&b[at], uint16_t(v)); }
// A length byte followed by the characters, with no terminator. The length must fit a byte, and
// the caller's buffer must already reach beyond the text.
void PutPascal(Bytes& b, size_t at, const std::string& s)
{
    b[at] = uint8_t(s.size());
    std::memcpy(&b[at + 1], s.data(), s.size());
}

// Table 0 stands for the document's own table. The number of lines must equal the line count
// passed to the function below: the records follow one another without marks, so a wrong count
// would shift what comes after them.
struct OldColumn {
    std::string title;
    int16_t table, field;
    int16_t width;
    std::vector<std::pair<std::string, uint8_t>> lines;  // text, subtotal bits
    Bytes formula = {};  // a formula's stored code instead of the field
    std::string formulaName = {};
};

// A file of the older form: the header, then for each column its record (174 bytes in
// version 0, 194 in version 1) and its line records.
Bytes OldFile(int version, const std::vector<OldColumn>& columns, const std::vector<int16_t>& sorts, int16_t lines)
{
    // The header has a fixed size of 834 bytes, zero where nothing is set. Its numbers are
    // big-endian whatever machine reads them.
    Bytes b(834, 0);
    PutBE16(b, 0, 30);      // header height
    PutBE16(b, 2, 20);      // footer height
    PutBE16(b, 4, 15);      // left margin
    PutBE16(b, 6, 25);      // right margin
    PutBE16(b, 10, 3);      // header font
    PutBE16(b, 12, 14);
    b[18] = 1;              // bold
    PutBE16(b, 14, 4);
    PutBE16(b, 16, 9);
    b[19] = 2;
    b[20] = 1;              // with frame
    // The negative word says that the repeat and hidden bytes of the column records count. Version
    // 0 has 0 here, so the same bytes are ignored.
    PutBE16(b, 22, version == 1 ? -1 : 0);
    PutBE16(b, 28, int16_t(columns.size()));
    // The texts' offsets fit slots of 82 bytes: header left at 114, header right at 114 + 2 * 82 =
    // 278, footer centre at 114 + 4 * 82 = 442.
    PutPascal(b, 114, "Left head");
    PutPascal(b, 278, "Right head");
    PutPascal(b, 442, "Footer centre");
    // Twenty entries of 2 bytes fill 610 to 649, and the count follows at 650. The count is
    // written as given, without the limit of the loop.
    for (size_t i = 0; i < sorts.size() && i < 20; ++i)
        PutBE16(b, 610 + 2 * i, sorts[i]);
    PutBE16(b, 650, int16_t(sorts.size()));
    b[698] = 0x02 | 0x08;  // the detail line and break line 2 hidden
    PutBE16(b, 704, lines);
    PutBE16(b, 706, 1);
    for (const OldColumn& c : columns) {
        // Built in the longer layout of version 1 first; version 0 is cut out of it below.
        Bytes r(194, 0);
        PutPascal(r, 0, c.title);
        PutBE16(r, 52, 2);
        PutBE16(r, 54, 11);
        PutBE16(r, 56, 1);
        r[58] = 4;
        PutPascal(r, 62, "0.00");
        // 1 marks a field column and 0 a formula, whose name then goes to offset 120.
        r[114] = c.formula.empty() ? 1 : 0;
        r[115] = 0;
        if (!c.formula.empty())
            PutPascal(r, 120, c.formulaName);
        PutBE16(r, 152, c.table);
        PutBE16(r, 154, c.field);
        PutBE16(r, 158, 3);
        PutBE16(r, 160, 10);
        PutBE16(r, 162, -1);
        r[166] = 1;
        PutBE16(r, 172, c.width);
        r[190] = 1;
        r[191] = 1;
        if (version == 0) {
            // Version 0 lacks the 20 bytes from 132 to 151, which gives 132 + 42 = 174 bytes. What
            // follows the gap keeps its order and moves forward by 20.
            b.insert(b.end(), r.begin(), r.begin() + 132);
            b.insert(b.end(), r.begin() + 152, r.end());
        } else {
            b.insert(b.end(), r.begin(), r.end());
        }
        for (const auto& [text, bits] : c.lines) {
            // One record of 112 bytes per break line, with the text first, its font from 52 and
            // the subtotal bits at 59.
            Bytes l(112, 0);
            PutPascal(l, 0, text);
            PutBE16(l, 52, 5);
            PutBE16(l, 54, 8);
            l[59] = bits;
            b.insert(b.end(), l.begin(), l.end());
        }
        if (!c.formula.empty()) {
            // The code comes after the column's line records, preceded by its length as a
            // big-endian 16-bit number. A reader can skip the code by this length even when it
            // can't use it.
            b.push_back(uint8_t(c.formula.size() >> 8));
            b.push_back(uint8_t(c.formula.size()));
            b.insert(b.end(), c.formula.begin(), c.formula.end());
        }
    }
    return b;
}

TEST_F(ReportFile, TheOlderFormIsReadFromItsFixedRecords)
{
    const std::vector<OldColumn> columns = {
        {"Name", 0, 1, 90, {{"Sub", 0}, {"Total", 0}}},
        {"Age", 1, 2, 40, {{"", kQRSum}, {"", kQRSum | kQRAverage}}},
    };
    for (int version : {0, 1}) {
        SCOPED_TRACE("version " + std::to_string(version));
        // Version 1 follows the prefix 80 1A 00 01; version 0 starts with its header.
        Bytes b = OldFile(version, columns, {1}, 2);
        if (version == 1)
            b.insert(b.begin(), {0x80, 0x1A, 0x00, 0x01});
        // The document is created for table 2; the 1 expected below comes from the word at 706 of
        // the header.
        CQR_Document r(&owner, 2);
        ASSERT_EQ(ReadInto(r, b), 0);
        EXPECT_EQ(r.Kind(), CQR_Document::kListReport);
        EXPECT_EQ(r.Table(), 1);
        EXPECT_EQ(r.HeaderHeight(false), 30);
        EXPECT_EQ(r.HeaderHeight(true), 20);
        EXPECT_EQ(r.leftMargin, 15);
        EXPECT_EQ(r.rightMargin, 25);
        EXPECT_EQ(r.topMargin, 0);
        EXPECT_EQ(r.headerFont.size, 14);
        EXPECT_EQ(r.headerFont.style, 1);
        EXPECT_EQ(r.footerFont.font, 4);
        EXPECT_EQ(r.footerFont.style, 2);
        EXPECT_EQ(r.HeaderText(false, 0), "Left head");
        EXPECT_EQ(r.HeaderText(false, 2), "Right head");
        EXPECT_EQ(r.HeaderText(true, 1), "Footer centre");
        EXPECT_EQ(r.SortList(), std::vector<int16_t>{1});
        EXPECT_EQ(r.LineCount(), 2);
        ASSERT_EQ(r.ColumnCount(), 2);
        const CQR_Column& name = *r.Column(0);
        EXPECT_EQ(name.title, "Name");
        EXPECT_EQ(name.width, 90);
        EXPECT_EQ(name.automaticWidth, 0);
        EXPECT_EQ(name.Format(), "0.00");
        EXPECT_EQ(name.titleFont.size, 11);
        EXPECT_EQ(name.titleFont.justification, 1);
        EXPECT_EQ(name.titleFont.style, 4);
        EXPECT_EQ(name.dataFont.size, 10);
        EXPECT_EQ(name.dataFont.justification, -1);
        EXPECT_EQ(name.dataFont.textColor, 0);
        EXPECT_EQ(name.dataFont.backColor, 0xFFFFFF);
        // Both versions' records contain a 1 in these two bytes, so the difference comes from the
        // header's flag word alone.
        EXPECT_EQ(name.repeatValues, version == 1 ? 1 : 0) << "valid only with the negative flag word";
        EXPECT_EQ(name.hidden, version == 1 ? 1 : 0);
        EXPECT_EQ(name.titleHidden, 0);
        EXPECT_EQ(name.detailHidden, 1);
        ASSERT_EQ(name.LineCount(), 2);
        EXPECT_EQ(name.breakLines[0]->text, "Sub");
        EXPECT_EQ(name.breakLines[0]->font.size, 8);
        // In the header's byte, break line n has bit n + 1. Bit 2 is clear, so the first line
        // stays visible.
        EXPECT_EQ(name.breakLines[0]->hidden, 0);
        EXPECT_EQ(name.breakLines[1]->hidden, 1) << "bit 3: the last line";
        EXPECT_EQ(r.Column(1)->breakLines[1]->subtotals, kQRSum | kQRAverage);
        std::string ref;
        ASSERT_NE(name.Reference(), nullptr);
        name.Reference()->GetShortName(ref);
        EXPECT_EQ(ref, "Name") << "table 0 is the document's table";
        // The second column names table 1 outright, unlike the first, whose 0 had to be resolved.
        auto* age = dynamic_cast<const CQR_Data_Field_Ref*>(r.Column(1)->Reference());
        ASSERT_NE(age, nullptr);
        EXPECT_EQ(age->GetTable(), 1);
        EXPECT_EQ(age->Field(), 2);
    }
}

TEST_F(ReportFile, TheOlderFormsFormulasAreCheckedAndTokenisedAgain)
{
    // Code of this structure with its line header big-endian, as the older form keeps it.
    auto made = CQR_Data_Formula_Ref::FromText("[Customers]Age*3", 1);
    ASSERT_NE(made, nullptr);
    // Copies the code out of its handle, so the conversion below changes the copy and leaves the
    // reference's own code for the comparison.
    Bytes code(reinterpret_cast<uint8_t*>(*made->Code()),
        reinterpret_cast<uint8_t*>(*made->Code()) + TbHandleGetSize(made->Code()));
    ASSERT_GE(code.size(), 16u);
    Bytes bigEndian = code;
    ASSERT_EQ(SwapBackByTemplate(31, bigEndian.data(), kSwapOther, nullptr, int32_t(bigEndian.size())), noErr);
    // If the conversion changed nothing, the reading below would pass without converting back, and
    // the test would prove nothing.
    ASSERT_NE(bigEndian, code) << "the header has fields of more than a byte";
    // The same length as the real code, so what makes the second formula fail is its content.
    Bytes junk(code.size(), 0xEE);
    const std::vector<OldColumn> columns = {
        {"Thrice", 0, 0, 50, {{"", 0}}, bigEndian, "C7"},
        {"Broken", 0, 0, 50, {{"", 0}}, junk, "C"},
        {"Name", 0, 1, 90, {{"", 0}}},
    };
    Bytes b = OldFile(1, columns, {}, 1);
    b.insert(b.begin(), {0x80, 0x1A, 0x00, 0x01});
    CQR_Document r(&owner, 1);
    ASSERT_EQ(ReadInto(r, b), 0);
    // The third column can be found only if the reader stepped over the unusable code by its
    // stored length.
    ASSERT_EQ(r.ColumnCount(), 3) << "the column after the formulas was read";
    auto* thrice = dynamic_cast<CQR_Data_Formula_Ref*>(r.Column(0)->Reference());
    ASSERT_NE(thrice, nullptr);
    EXPECT_EQ(thrice->Text(), made->Text());
    EXPECT_EQ(thrice->GetNumber(), 7) << "the digits of its name";
    auto* broken = dynamic_cast<CQR_Data_Formula_Ref*>(r.Column(1)->Reference());
    ASSERT_NE(broken, nullptr) << "code that fails every check is an empty formula";
    EXPECT_EQ(broken->Code() ? TbHandleGetSize(broken->Code()) : 0, 0);
    EXPECT_EQ(broken->Text(), "");
    // The name "C" has no digits, so the formula gets the number above the highest one in use, 7 +
    // 1.
    EXPECT_EQ(broken->GetNumber(), 8) << "numbered after the others";
    EXPECT_EQ(r.Column(2)->title, "Name");
}

TEST_F(ReportFile, TheOlderFormRefusesMoreThanTwentySortEntriesAndKeepsWhatItReadOfACutFile)
{
    const std::vector<OldColumn> columns = {{"Name", 0, 1, 90, {{"a", 0}}}, {"Age", 0, 2, 40, {{"b", 0}}}};
    Bytes many = OldFile(0, columns, {}, 1);
    // The count alone is changed to one more than the 20 entries there is room for.
    PutBE16(many, 650, 21);
    CQR_Document r(&owner, 1);
    EXPECT_EQ(ReadInto(r, many), kIFFBadFile);

    // Cut inside the second column's record: the first column stays.
    Bytes cut = OldFile(0, columns, {}, 1);
    // The header, the first column's record and its line record, then 50 of the second record's
    // 174 bytes. In this form a file that ends there is accepted with the complete columns.
    cut.resize(834 + 174 + 112 + 50);
    CQR_Document c(&owner, 1);
    EXPECT_EQ(ReadInto(c, cut), 0);
    ASSERT_EQ(c.ColumnCount(), 1);
    EXPECT_EQ(c.Column(0)->title, "Name");

    // A header cut short is refused.
    Bytes shortHeader = OldFile(0, columns, {}, 1);
    // The header alone needs 834 bytes, and without all of it there is nothing to keep.
    shortHeader.resize(500);
    CQR_Document s(&owner, 1);
    EXPECT_EQ(ReadInto(s, shortHeader), kIFFBadFile);
}

// ---- cross data

TEST_F(ReportFile, CrossDataGathersHeadingsRowsAndCells)
{
    auto text = [](const char* s) { return std::make_unique<VStr<31>>(s); };
    auto real = [](double v) {
        auto r = std::make_unique<VReal>();
        r->FromReal(v);
        return r;
    };
    CQR_CrossData data;
    struct Record {
        const char* heading;
        const char* row;
        double value;  // NaN: no value
    };
    // A null heading and a NaN are this table's marks for a missing value; the loop turns them
    // into null pointers before the data is gathered.
    const Record records[] = {{"A", "x", 1}, {"B", "x", 2}, {"A", "y", 3}, {nullptr, "z", 5}, {"C", "y", NAN}};
    for (const Record& r : records) {
        auto h = r.heading ? text(r.heading) : nullptr;
        auto row = text(r.row);
        auto v = std::isnan(r.value) ? nullptr : real(r.value);
        // The three values die at the end of each turn, while the headings and cells are read
        // after the loop.
        data.Accumulate(h.get(), row.get(), v.get());
    }
    ASSERT_EQ(data.ColumnCount(), 3) << "A, B, and C whose value is missing; no heading for the record without one";
    ASSERT_EQ(data.RowCount(), 2) << "x and y: the record without a heading adds no row";
    EXPECT_EQ(data.HeadingText(0, ""), "A");
    EXPECT_EQ(data.HeadingText(1, ""), "B");
    EXPECT_EQ(data.HeadingText(2, ""), "C");
    // Cells are addressed by row, then column: (0, 0) is x under A.
    EXPECT_EQ(data.GetCell(0, 0).sum, 1);
    EXPECT_EQ(data.GetCell(0, 0).count, 1);
    EXPECT_EQ(data.GetCell(1, 1).count, 0) << "(y, B) is empty";
    EXPECT_EQ(data.FormatCellValue(1, 1, kQRSum, ""), "");
    // Adding the count to the sum makes the same empty cell show a "0", where the sum alone gave
    // an empty text.
    EXPECT_EQ(data.FormatCellValue(1, 1, kQRSum | kQRCount, ""), "0") << "a count of 0 for an empty cell";
    // A has 1 in row x and 3 in row y. The 5 of the record without a heading is in no column.
    EXPECT_EQ(data.GetColumnTotal(0).sum, 4);
    EXPECT_EQ(data.GetCell(5, 0).count, 0) << "out of range: empty";
    EXPECT_EQ(data.GetCellValue(0, 9, kQRSum), nullptr);

    struct Sort {
        int16_t order;
        std::vector<std::string> headings;
    };
    // The headings start in ascending order, so the descending sort comes first: that way both
    // sorts have something to move.
    for (const Sort& s : {Sort{-1, {"C", "B", "A"}}, Sort{1, {"A", "B", "C"}}}) {
        data.SortHeadings(s.order);
        std::vector<std::string> got;
        for (int32_t c = 0; c < data.ColumnCount(); ++c)
            got.push_back(data.HeadingText(c, ""));
        EXPECT_EQ(got, s.headings);
        // Row y has 3 under A and no value under C. The first column's cell is therefore 0 while C
        // leads and 3 again once A is back in front.
        EXPECT_EQ(data.GetCell(1, 0).sum, s.order < 0 ? 0 : 3) << "the cells go with their heading";
    }
    // Equal headings keep their order under a sort: many equal values sort safely.
    CQR_CrossData same;
    for (int i = 0; i < 40; ++i) {
        // Two headings alternate over 40 different rows, so each gathers 20 values, and the
        // total's count is 20 whichever of them ends up first.
        auto h = real(i % 2);
        auto row = real(i);
        auto v = real(i);
        same.Accumulate(h.get(), row.get(), v.get());
    }
    same.SortHeadings(-1);
    EXPECT_EQ(same.ColumnCount(), 2);
    EXPECT_EQ(same.GetColumnTotal(0).count, 20);
}

} // namespace

namespace {

TEST_F(ReportFile, FormulasComeBackThroughTheirTextAndUnnumberedOnesTakeTheNextNumbers)
{
    CQR_Document d(&owner, 1);
    ASSERT_EQ(d.AddFieldColumn(0, "[Customers]Age*2"), 1);
    ASSERT_EQ(d.AddFieldColumn(1, "[Customers]Age+1"), 1);
    auto* first = dynamic_cast<CQR_Data_Formula_Ref*>(d.Column(0)->Reference());
    ASSERT_NE(first, nullptr);
    const std::string text0 = first->Text();
    const std::string text1 = static_cast<CQR_Data_Formula_Ref*>(d.Column(1)->Reference())->Text();
    const int16_t number0 = first->GetNumber(), number1 = d.Column(1)->Reference()->GetNumber();
    // The numbers have to differ, or an exchange of the two formulas' numbers would pass the
    // checks below.
    ASSERT_NE(number0, number1);
    const Bytes good = Written(d);
    {
        CQR_Document r(&owner, 1);
        ASSERT_EQ(ReadInto(r, good), 0);
        auto* f = dynamic_cast<CQR_Data_Formula_Ref*>(r.Column(0)->Reference());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Text(), text0);
        EXPECT_EQ(f->GetNumber(), number0);
        EXPECT_EQ(r.Column(1)->Reference()->GetNumber(), number1);
        // The count follows the highest number in use, not how many formulas there are.
        EXPECT_EQ(r.FormulaCount(), std::max(number0, number1));
    }
    // Written in the other byte order, the tokens come back the same.
    {
        const Bytes other = OtherOrder(good);
        ASSERT_FALSE(HasFailure());
        CQR_Document r(&owner, 1);
        ASSERT_EQ(ReadInto(r, other), 0);
        auto* f = dynamic_cast<CQR_Data_Formula_Ref*>(r.Column(0)->Reference());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Text(), text0);
        EXPECT_EQ(f->GetNumber(), number0);
        EXPECT_EQ(static_cast<CQR_Data_Formula_Ref*>(r.Column(1)->Reference())->Text(), text1);
        EXPECT_EQ(r.Column(1)->Reference()->GetNumber(), number1);
        // A token of the other order of no known kind is refused.
        Bytes bad = other;
        const char id[] = "Frml";
        // In the other order the id is stored in reading order, so a plain search finds it. The
        // end at id + 4 leaves out the literal's terminating zero.
        auto at = std::search(bad.begin(), bad.end(), id, id + 4);
        ASSERT_NE(at, bad.end());
        // Past the id and the size, to the chunk's data, which begins with the line's 32-bit
        // length.
        const size_t chunk = size_t(at - bad.begin()) + 8;
        ASSERT_GE(TbReadBE32(&bad[chunk]), 18u);
        // 4 bytes of length, then offset 16 within the line. The check on the length above keeps
        // this byte inside the line.
        bad[chunk + 4 + 16] = 0xEE;
        CQR_Document refused(&owner, 1);
        EXPECT_EQ(ReadInto(refused, bad), kQRBadReference);
    }
    // The first column's formula without its number: it takes the one above the others.
    const Bytes frml = Data(good, {"REPT", "Col "}, "Frml");
    // The number is the last 16-bit field of the chunk, so cutting 2 bytes leaves the line of code
    // whole.
    const Bytes unnumbered = WithChunk(good, {"REPT", "Col "}, "Frml", Bytes(frml.begin(), frml.end() - 2));
    CQR_Document r(&owner, 1);
    ASSERT_EQ(ReadInto(r, unnumbered), 0);
    // The first formula's old number is not given back to it: with 1 and 2 in the file, the
    // unnumbered one becomes 3 and the count follows it.
    EXPECT_EQ(r.Column(0)->Reference()->GetNumber(), number1 + 1);
    EXPECT_EQ(r.FormulaCount(), number1 + 1);
    EXPECT_EQ(static_cast<CQR_Data_Formula_Ref*>(r.Column(0)->Reference())->Text(), text0);
}

TEST_F(ReportFile, ACrossTableFileGetsItsThreeColumns)
{
    CQR_Document d(&owner, 1);
    d.SetKind(CQR_Document::kCrossTable);
    // No columns are added: changing the kind has already given the document the three that these
    // calls fill.
    d.SetColumnReference(0, "[Customers]Name");
    d.SetColumnReference(1, "[Customers]Age");
    d.SetColumnReference(2, "[Invoices]Total");
    const Bytes good = Written(d);
    {
        CQR_Document r(&owner, 1);
        ASSERT_EQ(ReadInto(r, good), 0);
        EXPECT_EQ(Describe(r), Describe(d));
    }
    // A damaged file that kept only its first column: two blank ones are appended.
    // Everything of the group but the second and third columns.
    Bytes b(good.begin(), good.begin() + 16);
    int columns = 0;
    // The report group's first chunk starts at 16: 4 bytes of prefix, then the group's id, size
    // and type.
    for (size_t at = 16; at + 8 <= good.size();) {
        const uint32_t size = TbReadLE32(&good[at + 4]);
        const size_t next = at + 8 + size + (size & 1);
        const bool column = Id(&good[at], false) == "FORM" && Id(&good[at + 8], false) == "Col ";
        // The counter advances for column groups only, because the second condition is not
        // evaluated for other chunks. The first column is copied, and the later ones are counted
        // but left out.
        if (!column || ++columns == 1)
            b.insert(b.end(), good.begin() + long(at), good.begin() + long(next));
        at = next;
    }
    ASSERT_EQ(columns, 3);
    // The outer group's size is set to the shortened length. Otherwise the file would be refused
    // as cut short before the missing columns mattered.
    TbWriteLE32(&b[8], uint32_t(b.size() - 12));
    CQR_Document r(&owner, 1);
    ASSERT_EQ(ReadInto(r, b), 0);
    EXPECT_EQ(r.Kind(), CQR_Document::kCrossTable);
    ASSERT_EQ(r.ColumnCount(), 3);
    EXPECT_EQ(r.LineCount(), 3);
    EXPECT_NE(r.Column(0)->Reference(), nullptr);
    // An appended column has no reference, yet it gets the full three break lines like the one
    // that was read.
    EXPECT_EQ(r.Column(1)->Reference(), nullptr);
    EXPECT_EQ(r.Column(2)->LineCount(), 3);
}

} // namespace
