// A table with no form gets its first input and output forms in the open structure:
// written to the structure file at once (a new process reads them back), made the
// table's current forms, and never made over forms the table has.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "design/formeditor/DefaultForms.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/TextObject.h"
#include "engine/database/DatabaseOpen.h"
#include "forms/runtime/FormRef.h"
#include "storage/PseudoResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;

// "Prénom" in the structure's own characters.
const std::string kAccented = "Pr\x8Enom";

struct Shown {
    std::string label;
    int16_t field = 0;
    int16_t top = 0;
    bool operator==(const Shown&) const = default;
};

std::string FormName(Handle list, int16_t n)
{
    const uint8_t* e = FormListEntry(list, n);
    return e ? std::string(reinterpret_cast<const char*>(e + 1), e[0]) : std::string("(none)");
}

// Each label with the field beside or below it, from the stored form of entry n.
std::vector<Shown> StoredForm(Handle list, int16_t n)
{
    std::vector<Shown> out;
    const uint8_t* e = FormListEntry(list, n);
    if (!e)
        return out;
    int16_t id = 0;
    std::memcpy(&id, e + kFormEntryIdOffset, 2);
    Handle resource = PseudoGetResource(MakeOSType('F', 'O', '7', 'Q'), id, true);
    if (!resource)
        return out;
    RegisterLayoutObjectKinds();
    LayoutEditor editor;
    if (editor.LoadForm(resource) < 0 || editor.fPages.pages.size() < 2)
        return out;
    for (LayoutObject* o = editor.fPages.pages[1].first; o; o = o->GetNext()) {
        if (o->GetKind() == kLayoutKindText)
            out.push_back({ static_cast<TextObject*>(o)->Text(), 0, o->fBounds.top });
        else if (o->GetKind() == kLayoutKindField && !out.empty())
            out.back().field = static_cast<FieldObject*>(o)->fFieldNumber;
    }
    return out;
}

class DefaultFormsTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { kAccented, kFieldAlpha, 20, 0 }, { "Notes", kFieldTextValue, 0, 0 },
                        { "Count", kFieldLongValue, 0, 0 } });
    }
};

TEST_F(DefaultFormsTest, ATableWithoutFormsGetsAnInputAndAnOutputFormOfItsFields)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        Handle list = TheDatabaseContext().formLists.at(0);
        ASSERT_EQ(0, FormListCount(list));
        ASSERT_TRUE(MakeDefaultForms(1));
        EXPECT_EQ(1, TableInputForm(1).GetIndex());
        EXPECT_EQ(2, TableOutputForm(1).GetIndex());
        // Forms the table has are never made again.
        EXPECT_FALSE(MakeDefaultForms(1));
        EXPECT_EQ(2, FormListCount(list));
        // No table, no forms.
        EXPECT_FALSE(MakeDefaultForms(2));
        EXPECT_FALSE(MakeDefaultForms(0));
    });
    EXPECT_EQ(0, out.Int("code"));

    // The next run reads both from the structure file.
    testsupport::ChildOutcome again = RunInNewProcess([] {
        Handle list = TheDatabaseContext().formLists.at(0);
        ASSERT_EQ(2, FormListCount(list));
        EXPECT_EQ("Input", FormName(list, 1));
        EXPECT_EQ("Output", FormName(list, 2));
        // The input form: a line per field, the text field taller than one line.
        EXPECT_EQ((std::vector<Shown> { { kAccented, 1, 14 }, { "Notes", 2, 40 }, { "Count", 3, 106 } }),
                  StoredForm(list, 1));
        // The output form: the names in its header band, above the list line.
        EXPECT_EQ((std::vector<Shown> { { kAccented, 1, 2 }, { "Notes", 2, 2 }, { "Count", 3, 2 } }),
                  StoredForm(list, 2));
        const uint8_t* output = FormListEntry(list, 2);
        int16_t lines[4] = {};
        std::memcpy(lines, output + kFormEntryListBlockOffset, sizeof lines);
        EXPECT_EQ(20, lines[1]) << "the header line";
        EXPECT_EQ(40, lines[2]) << "the detail line";
    });
    EXPECT_TRUE(again.Bool("open"));
}

} // namespace
