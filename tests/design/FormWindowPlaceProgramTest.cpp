// A form window's place the way a user meets it: the built 7q runs an "On Startup"
// method that opens the table's form in a window; the window closes when the method's
// process ends, and the structure then keeps where it was for the user. The next run
// opens the form without a place and finds it there again.
#include "tests/net/xml/StartupMethodProgram.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "storage/PseudoResources.h"
#include "support/resources/FormResources.h"
#include "tests/forms/runtime/FormFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace startupmethod;

constexpr int16_t kFormId = 3;

// The input form: one field of table 1.
Handle StoredForm()
{
    LayoutEditor e;
    e.fPages.lastPage = 1;
    e.fPages.pages.assign(2, { nullptr, nullptr });
    auto* field = new FieldObject(&e);
    field->fTableNumber = 1;
    field->fFieldNumber = 1;
    const uint8_t name[] = { 5, 'f', 'N', 'a', 'm', 'e' };
    field->SetName(name);
    field->fBounds = TbRect { 10, 10, 30, 200 };
    e.fPages.pages[1].first = e.fPages.pages[1].second = field;
    Handle h = TbHandleNew(0);
    if (!e.Save(h)) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}

class FormWindowPlaceProgramTest : public StartupMethodProgramTest {
protected:
    // Runs `edit` with the structure's resource file open and current; written when
    // `write`.
    void WithStructure(const std::function<void()>& edit, bool write)
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        edit();
        PseudoCloseResFile(ref, write);
        DisposePseudoResManager();
    }
    void AddInputForm()
    {
        WithStructure([] {
            Handle form = StoredForm();
            ASSERT_NE(form, nullptr);
            ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
            Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
            ASSERT_NE(list, nullptr);
            TbHandleSetSize(list, kFormListHead + kFormListEntrySize);
            std::memset(*list, 0, size_t(TbHandleGetSize(list)));
            const int16_t count = 1, id = kFormId;
            std::memcpy(*list, &count, 2);
            uint8_t* entry = reinterpret_cast<uint8_t*>(*list) + kFormListHead;
            entry[0] = 5;
            std::memcpy(entry + 1, "Input", 5);
            std::memcpy(entry + kFormEntryIdOffset, &id, 2);
            ASSERT_EQ(noErr, PseudoChangedResource(list));
        }, true);
    }
    // The structure's positions of the form, as bytes.
    std::vector<uint8_t> Positions()
    {
        std::vector<uint8_t> bytes;
        WithStructure([&] {
            Handle positions = PseudoGet1Resource("POSW"_os, kFormId);
            for (int32_t i = 0; positions && i < TbHandleGetSize(positions); ++i)
                bytes.push_back(uint8_t((*positions)[i]));
        }, false);
        return bytes;
    }
    void RunMethod(const std::vector<std::string>& texts)
    {
        std::vector<Handle> lines = Typed(texts);
        lines.push_back(Line("", kCmdQuit, {}));
        AddStartupMethod(lines);
        programrun::Program program(home.path(), { structure });
        EXPECT_EQ(0, program.Finish()) << program.Errors();
        EXPECT_NE(program.Errors().find("opened 1"), std::string::npos) << program.Errors();
    }
};

int16_t Edge(const std::vector<uint8_t>& e, int k) { return int16_t(uint16_t(e[2 + 2 * k] << 8 | e[3 + 2 * k])); }

TEST_F(FormWindowPlaceProgramTest, TheFormWindowOpensWhereItClosedInTheLastRun)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
    AddInputForm();
    programrun::MakeSandbox(home.path());
    ASSERT_TRUE(Positions().empty()) << "a new form keeps no place";

    RunMethod({ "vW:=OpenFormWindow(1;\"Input\";8;77;99)", "ALERT(\"opened \"+String(Num(vW>0)))" });
    const std::vector<uint8_t> first = Positions();
    ASSERT_EQ(first.size(), 10u) << "one entry, for the one user";
    EXPECT_EQ(first[0], 1) << "no one logged in: user 1";
    EXPECT_EQ(Edge(first, 0), 99);
    EXPECT_EQ(Edge(first, 1), 77);
    EXPECT_GT(Edge(first, 2), 99 + 20) << "the form's height";
    EXPECT_GT(Edge(first, 3), 77 + 190) << "the form's width";

    // Without a place the window opens where it was, and closes there again.
    RunMethod({ "vW:=OpenFormWindow(1;\"Input\")", "ALERT(\"opened \"+String(Num(vW>0)))" });
    EXPECT_EQ(Positions(), first);
}

} // namespace
