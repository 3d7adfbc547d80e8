// A run of the program on a structure whose table "T" has fields of several types,
// for the wizard's tests: its samples, decorators and generated forms.
#pragma once

#include "tests/engine/database/DatabaseRunFixture.h"

#include "design/formeditor/FormResource.h"
#include "design/formwizard/FormGeneration.h"
#include "design/formwizard/FormSample.h"

#include <memory>
#include <string>
#include <vector>

namespace wizardtest {

using namespace dbrun;

// Fields 1 "Name" alpha 80, 2 "Notes" text, 3 "Photo" picture, 4 "Count" long, 5 "Born"
// date, 6 "Active" boolean, 7 "At" time.
class WizardFixture : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure({ { "Name", kFieldAlpha, 80, 0x0400 }, { "Notes", kFieldTextValue, 0, 0x0400 },
                        { "Photo", kFieldPicture, 0, 0x0400 }, { "Count", kFieldLongValue, 0, 0x0400 },
                        { "Born", kFieldDateValue, 0, 0x0400 }, { "Active", kFieldBooleanValue, 0, 0x0400 },
                        { "At", kFieldTimeValue, 0, 0x0400 } });
    }
};

// One unnamed group of these fields of table 1.
inline AFieldGroupArray LooseFields(const std::vector<int16_t>& fields)
{
    AFieldGroupArray groups;
    groups.push_back(std::make_unique<AFieldGroup>(1));
    for (int16_t f : fields)
        groups.back()->Add(0, f);
    return groups;
}

inline int16_t W(const TbRect& r) { return int16_t(r.right - r.left); }
inline int16_t H(const TbRect& r) { return int16_t(r.bottom - r.top); }

inline std::string NameOf(const LayoutObject* o)
{
    uint8_t n[32] = {};
    o->GetName(n);
    return std::string(reinterpret_cast<const char*>(n + 1), n[0]);
}

// The objects of a page of the editor.
inline std::vector<LayoutObject*> PageObjects(const LayoutEditor& e, size_t page)
{
    std::vector<LayoutObject*> out;
    if (page < e.fPages.pages.size())
        for (LayoutObject* o = e.fPages.pages[page].first; o; o = o->GetNext())
            out.push_back(o);
    return out;
}

} // namespace wizardtest
