// The internal dialogs' text arrays, filled into language array variables from the
// shipped texts, a resource file of pictures, a form list and a structure; and labels
// fitted to a width measured in a real port.
#include "language/code/DialogArrays.h"

#include "engine/records/CurrentRecord.h"
#include "engine/records/RecordImage.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "support/resources/FormResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Ports.h"
#include "toolbox/Resources.h"

#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/toolbox/PortTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the functions that fill dialog arrays, then reads the result back through the language's
// own variable access, so both the stored elements and the current element are checked as a method
// would see them. The input is built by hand where the shipped texts don't supply it: a temporary
// resource file, a form list in a handle, and field arrays entered in the program-wide table list.
// Tables are released by the fixture after each test, while replaced service hooks are put back by
// the test that set them. The last test needs no array and measures text in a port instead.
std::string S(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Holds a Pascal string built from a standard one. The text may have at most 255 characters, since
// the length must fit in one byte and the buffer has 255 places after it.
struct PStr {
    uint8_t b[256];
    explicit PStr(const std::string& s)
    {
        b[0] = uint8_t(s.size());
        std::memcpy(b + 1, s.data(), s.size());
    }
    // The pointer leads into this object, so a temporary serves for the call it is passed to, but
    // the pointer must not be kept beyond that.
    operator ConstStringPtr() const { return b; }
};

class DialogArraysTest : public interptest::InterpreterFixture {
protected:
    // Disposes the field arrays before the list that holds their handles is cleared. Done here
    // rather than in the tests, it also runs when an ASSERT ends a test early.
    void TearDown() override
    {
        for (TableEntry& e : TableEntries())
            DisposeFieldArray(e.fieldArray);
        TableEntries().clear();
        interptest::InterpreterFixture::TearDown();
    }

    // The process variable's elements and its current element.
    std::vector<std::string> Elements(const char* name, int16_t* current)
    {
        // Checks here are EXPECT and not ASSERT, because a fatal gtest check can't be used in a
        // function that returns a value.
        LanguageValueRecord array;
        EXPECT_TRUE(GetVariable(kScopeProcess, PStr(name), array, 0)) << name;
        std::vector<std::string> out;
        EXPECT_EQ(kLvTextArray, array.type) << name;
        // Leaves the caller's current element untouched, which is why callers start it at -1: that
        // can't be mistaken for 0, no selection.
        if (array.type != kLvTextArray)
            return out;
        *current = array.ArrayCurrent();
        // Language arrays count their elements from 1, so the last index is the count itself.
        for (int32_t i = 1; i <= array.ArrayCount(); ++i) {
            LanguageValueRecord element;
            GetArrayElement(array, i, -1, false, element);
            Handle h = element.TextHandle();
            // The characters are copied out before the element is cleared, and an element without
            // a handle counts as empty text.
            out.emplace_back(h ? std::string(reinterpret_cast<const char*>(*h), element.TextCount()) : std::string());
            ClearValue(element);
        }
        return out;
    }
};

TEST_F(DialogArraysTest, ListKindsComeFromTheShippedTexts)
{
    ASSERT_TRUE(FillListKindArray(nullptr, PStr("tListKind"), 2));
    int16_t current = -1;
    EXPECT_EQ((std::vector<std::string> { "This table", "With related tables", "All tables" }),
              Elements("tListKind", &current));
    EXPECT_EQ(2, current);
    // Only three kinds exist, so 9 gives 0 and not the nearest valid element; the 2 from the first
    // fill must not survive either.
    ASSERT_TRUE(FillListKindArray(nullptr, PStr("tListKind"), 9)) << "filled again over the old array";
    Elements("tListKind", &current);
    EXPECT_EQ(0, current) << "a selection beyond the count selects nothing";
    EXPECT_FALSE(FillListKindArray(nullptr, PStr(""), 1)) << "no variable named";
}

TEST_F(DialogArraysTest, PicturesOfTheRangeAreListedFromAResourceFile)
{
    testsupport::TempDir dir;
    const std::string path = (dir / "Pictures.RSR").string();
    TbResFileCreateByName(path);
    int16_t ref = TbResFileOpenByName(path);
    ASSERT_GE(ref, 0);
    // 651 and 677 lie just outside the range and 676 is its last number, so a bound that is off by
    // one shows up in the list.
    const struct {
        int16_t id;
        const char* name;
    } stored[] = { { 651, "Below" }, { 653, "Arrow" }, { 660, "Moon" }, { 676, "Last" }, { 677, "Above" } };
    for (const auto& p : stored) {
        Handle h = TbHandleNewZeroed(12);
        TbResourceAdd(h, "PICT"_os, p.id, PStr(p.name));
    }
    TbResFileClose(ref);

    // The file was closed after writing and is opened again for reading, so the pictures are found
    // as stored resources.
    ref = TbResFileOpenByName(path, kTbResPermRead);
    ASSERT_GE(ref, 0);
    std::vector<Handle> pictures;
    // The last argument is a picture's resource number, not a position: 660 is Moon, the fifth
    // picture in order of number, so the current element becomes 5.
    ASSERT_TRUE(FillPictureList(nullptr, PStr("aPictures"), &pictures, 660));
    int16_t current = -1;
    // The program's own pictures 652-655 are in the chain too; this file's 653 is found
    // before the program's.
    EXPECT_EQ((std::vector<std::string> { "Card", "Arrow", "Globe", "Star", "Moon", "Last" }),
              Elements("aPictures", &current))
        << "only 652 to 676, and only those present";
    EXPECT_EQ(5, current);
    // One handle for each listed name. The next call passes null instead, as the handles are
    // optional.
    EXPECT_EQ(6u, pictures.size());
    ASSERT_TRUE(FillPictureList(nullptr, PStr("aPictures"), nullptr, 670));
    Elements("aPictures", &current);
    EXPECT_EQ(0, current) << "a picture not present";
    TbResFileClose(ref);
}

// Kept outside the test so that the hook's lambda can reach it without a capture.
Handle gForms = nullptr;

TEST_F(DialogArraysTest, HiddenFormsAreLeftOut)
{
    const FormResourceServices saved = TheFormResourceServices();
    const char* names[] = { "Entry", "Hidden", "List" };
    // A 6-byte head, three entries of 270 bytes and 100 bytes over, 916 in all. The count claims a
    // fourth entry, which would end at 1086, so it must be dropped.
    gForms = TbHandleNewZeroed(6 + 3 * 270 + 100); // a damaged tail is not read
    int16_t count = 4;                              // more than the handle holds
    std::memcpy(*gForms, &count, 2);
    for (int i = 0; i < 3; ++i) {
        uint8_t* e = reinterpret_cast<uint8_t*>(*gForms) + 6 + i * 270;
        e[0] = uint8_t(std::strlen(names[i]));
        std::memcpy(e + 1, names[i], e[0]);
        // Bit 0x01 hides a form. The others carry 0x02, so a check for any nonzero value would
        // wrongly leave them out as well.
        e[207] = i == 1 ? 0x01 : 0x02;
    }
    TheFormResourceServices().TableFormList = [](int16_t table) { return table == 4 ? gForms : nullptr; };
    ASSERT_TRUE(FillFormNameArray(nullptr, PStr("aForms"), 4, 2));
    int16_t current = -1;
    EXPECT_EQ((std::vector<std::string> { "Entry", "List" }), Elements("aForms", &current));
    EXPECT_EQ(2, current);
    // The hook returns null for table 5. The fill still succeeds with an empty array, and the
    // requested selection of 1 becomes 0.
    ASSERT_TRUE(FillFormNameArray(nullptr, PStr("aForms"), 5, 1));
    EXPECT_TRUE(Elements("aForms", &current).empty()) << "a table without forms";
    EXPECT_EQ(0, current);
    TheFormResourceServices() = saved;
    // The hook that hands out this handle has been replaced by now, so nothing can fetch it once
    // disposed.
    TbHandleDispose(gForms);
    gForms = nullptr;
}

// Writes the name as a Pascal string straight into the field's descriptor; fields are numbered
// from 1.
void Name(Handle fields, int16_t field, const char* name)
{
    uint8_t* d = FieldDescriptorAt(fields, field);
    d[kFdName] = uint8_t(std::strlen(name));
    std::memcpy(d + kFdName + 1, name, d[kFdName]);
}

// Stores the related table's number in the descriptor, copied as bytes because the descriptor is
// addressed by byte offset.
void Relate(Handle fields, int16_t field, int16_t table)
{
    std::memcpy(FieldDescriptorAt(fields, field) + kFdRelatedTable, &table, 2);
}

TEST_F(DialogArraysTest, RelatedNamesListSubtablesThenRelatingTables)
{
    // Table 1 has two subtables; table 2 relates to it from a field, table 3 only from
    // inside a subtable (twice), table 4 relates elsewhere.
    Handle lines = NewFieldArray(0, { { kFieldLongValue } });
    Handle notes = NewFieldArray(0, { { kFieldAlpha } });
    // The plain field between the two subtables makes field numbers differ from a count of
    // subtables: Notes must be reported as 3, not 2.
    Handle t1 = NewFieldArray(1, { FieldDesc { kFieldSubtable, 20, -1, 0, lines }, { kFieldLongValue },
                                   FieldDesc { kFieldSubtable, 20, -1, 0, notes } });
    Name(t1, 1, "Lines");
    Name(t1, 3, "Notes");
    Handle t2 = NewFieldArray(2, { { kFieldLongValue } });
    Relate(t2, 1, 1);
    Handle inner = NewFieldArray(0, { { kFieldLongValue }, { kFieldLongValue } });
    Relate(inner, 1, 1);
    Relate(inner, 2, 1);
    Handle t3 = NewFieldArray(3, { FieldDesc { kFieldSubtable, 20, -1, 0, inner } });
    Handle t4 = NewFieldArray(4, { { kFieldLongValue } });
    Relate(t4, 1, 2);
    // Entered in order, so that a table's place in the list matches its number. From here the
    // fixture's TearDown releases them.
    for (Handle t : { t1, t2, t3, t4 })
        TableEntries().push_back(TableEntry { t, nullptr, 0 });
    const auto savedName = gInterpreterServices.TableName;
    gInterpreterServices.TableName = [](int16_t table, StringPtr out) {
        const std::string n = "T" + std::to_string(table);
        out[0] = uint8_t(n.size());
        std::memcpy(out + 1, n.data(), n.size());
    };
    std::vector<int32_t> numbers;
    ASSERT_TRUE(FillRelatedNamesArray(nullptr, PStr("aRelated"), 1, &numbers));
    int16_t current = -1;
    // Both groups run from the highest number down. T3 appears once although two of its subfields
    // relate to table 1, and T4 is missing because it relates to table 2.
    EXPECT_EQ((std::vector<std::string> { "Notes", "Lines", "[T3]", "[T2]" }), Elements("aRelated", &current));
    // Runs parallel to the names and tells the groups apart by sign: 3 is a subtable's field
    // number, -3 is table 3.
    EXPECT_EQ((std::vector<int32_t> { 3, 1, -3, -2 }), numbers);
    EXPECT_EQ(1, current);
    // An unknown table is no failure: the array is emptied, and so are the four numbers left from
    // the call before.
    ASSERT_TRUE(FillRelatedNamesArray(nullptr, PStr("aRelated"), 9, &numbers));
    EXPECT_TRUE(Elements("aRelated", &current).empty()) << "no such table";
    EXPECT_TRUE(numbers.empty());
    gInterpreterServices.TableName = savedName;
}

TEST_F(DialogArraysTest, TextIsCutToTheWidthOfAPort)
{
    // Measuring uses the current port and its text size, so both are set before any width is
    // taken.
    porttest::ScopedPort port(200, 40);
    TbTextSetSize(12);
    const PStr text("Customers and their orders"), prefix("<"), suffix(">");
    uint8_t out[256];
    // The width includes prefix and suffix, so it is the exact limit: at this width nothing is
    // cut, and one less forces the ellipsis.
    const int16_t whole = TbTextMeasurePascal(PStr("<Customers and their orders>"));
    FitTextWithEllipsis(text, whole, prefix, suffix, out);
    EXPECT_EQ("<Customers and their orders>", S(out)) << "it fits as it is";
    FitTextWithEllipsis(text, int16_t(whole - 1), prefix, suffix, out);
    const std::string cut = S(out);
    EXPECT_LE(TbTextMeasurePascal(out), whole - 1);
    EXPECT_EQ("<", cut.substr(0, 1));
    EXPECT_EQ("...>", cut.substr(cut.size() - 4));
    // Prefix, suffix, 26 characters and three dots would make 31, so a shorter result proves that
    // text was removed and dots were not merely added.
    EXPECT_LT(cut.size(), 2 + text.b[0] + 3u);
    // The longest cut that fits: one more character would not.
    const std::string kept = cut.substr(1, cut.size() - 5);
    // Rebuilds the label with one more character of the text. If the cut has 20 characters, 5 are
    // prefix, dots and suffix, so 15 were kept and 16 are tried.
    const std::string longer = "<" + std::string("Customers and their orders").substr(0, kept.size() + 1) + "...>";
    EXPECT_GT(TbTextMeasurePascal(PStr(longer)), whole - 1);
    // Even the bare frame is wider than 1, yet prefix, dots and suffix are still written: the
    // width limits only the text between them.
    FitTextWithEllipsis(text, 1, prefix, suffix, out);
    EXPECT_EQ("<...>", S(out)) << "nothing of the text is left";
}

} // namespace
