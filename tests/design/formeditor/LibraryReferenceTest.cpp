// A library picture's reference as the property list reads and sets it, over the
// structure's picture library; and the property list reaching the properties of
// static texts and pictures.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "design/explorer/PictureLibrary.h"
#include "design/formeditor/PropsDialog.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/PropertyTables.h"
#include "design/formobjects/TextObject.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Each test starts on a structure made after the base fixture is up. The two tests that write the
// picture library do so inside RunInNewProcess and send back named values through ChildReport; the
// parent process then checks these. The last test runs in the test process itself.
class LibraryReferenceTest : public DatabaseRunFixture {
protected:
    void SetUp() override
    {
        DatabaseRunFixture::SetUp();
        MakeStructure();
    }
};

TEST_F(LibraryReferenceTest, TheReferenceTextNamesANumberTheLibraryHolds)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            WritePictureLibrary({ { "Sunset", 300 }, { "Logo", 12 } });
            LibraryImageObject o(nullptr);
            std::vector<std::string> seen;
            // Sets property 354 and reads it back on the same object, so a refused text shows the
            // reference left by the call before. The entry holds the text given, ">" for taken or
            // "x" for refused, the reference read back, and v.text as it stands after the call:
            // "12" comes out as "Logo/12", while a refused "77" stays as typed.
            auto set = [&](const std::string& text) {
                LayoutPropertyValue v;
                v.text.assign(text.begin(), text.end());
                bool redraw = false;
                const bool taken = o.SetProperty(354, v, &redraw);
                LayoutPropertyValue read;
                o.GetProperty(354, &read);
                seen.push_back(text + (taken ? " > " : " x ") + std::string(read.text.begin(), read.text.end()) +
                               " shown " + std::string(v.text.begin(), v.text.end()));
            };
            set("Sunset");       // a name: its number and the library's name
            set("12");           // a number the library holds
            set("Logo/12");      // name and number agree
            set("Logo/300");     // they do not: refused
            set("Nothing");      // no such name: refused
            set("77");           // no such number: refused
            set("-5");           // a negative number stands alone
            std::string all;
            for (const std::string& s : seen)
                all += s + "|";
            testsupport::ChildReport("seen", all);
        },
        ProgramLayers());
    // The three refusals all read back Logo/12, the last reference taken. The negative number is
    // taken without a library entry and reads back with no name before it.
    EXPECT_EQ(run.Text("seen"), "Sunset > Sunset/300 shown Sunset/300|"
                                "12 > Logo/12 shown Logo/12|"
                                "Logo/12 > Logo/12 shown Logo/12|"
                                "Logo/300 x Logo/12 shown Logo/300|"
                                "Nothing x Logo/12 shown Nothing|"
                                "77 x Logo/12 shown 77|"
                                "-5 > -5 shown -5|");
}

TEST_F(LibraryReferenceTest, APictureBecomesALibraryPictureOfItsNameAndBackAPictureOfItsOwn)
{
    testsupport::ChildOutcome run = RunInNewProcess(
        [] {
            // Number 1 is already used here, so the converted picture has to be listed under
            // another one.
            WritePictureLibrary({ { "Sunset", 1 } });
            LayoutEditor e;
            e.fPages.lastPage = 1;
            // Two entries, because pages are indexed by number: entry 0 stays empty and entry 1 is
            // the page used.
            e.fPages.pages.assign(2, { nullptr, nullptr });
            auto* picture = new ImageObject(&e);
            VOffscreenPainter p(20, 10, 32);
            p.SetFillRGB(0xFF, 0, 0);
            p.PaintRect(0, 0, 20, 10);
            VPictData* data = p.MakePict();
            // The handle is detached before data is deleted, so the picture keeps it.
            picture->SetPicture(data->DetachHandle());
            delete data;
            // Measured before the conversion, to compare with the library's copy; picture is not
            // used once ChangeObjectKind has run.
            const int32_t size = TbHandleGetSize(picture->Picture());
            const uint8_t name[] = "\004Logo";
            picture->SetName(name);
            picture->fBounds = TbRect { 0, 0, 10, 20 };
            // The only object on the page is both its first and its last.
            e.fPages.pages[1] = { picture, picture };
            e.SetCurrentPage(1);
            LayoutObject* made = e.ChangeObjectKind(picture, ClassKindName(6));
            auto* library = dynamic_cast<LibraryImageObject*>(made);
            // Reported before the early return, so a failed conversion reaches the parent as
            // false.
            testsupport::ChildReport("library", library != nullptr);
            if (!library)
                return;
            int16_t id = 0;
            uint8_t libraryName[32] = { 0 };
            library->GetLibraryReference(&id, libraryName);
            std::string listed;
            GetLibraryPictureName(id, &listed);
            // The name is a length byte followed by its characters. The last part is "1" when the
            // id differs from Sunset's, giving "Logo/Logo/1".
            testsupport::ChildReport("reference", std::string(reinterpret_cast<char*>(libraryName + 1), libraryName[0]) +
                                                      "/" + listed + "/" + std::to_string(id != 1));
            Handle stored = GetLibraryPicture(id, nullptr);
            // A null handle counts as 0 bytes, so a missing entry reports false.
            testsupport::ChildReport("stored", int64_t(stored ? TbHandleGetSize(stored) : 0) == size);
            LayoutObject* back = e.ChangeObjectKind(library, ClassKindName(5));
            auto* plain = dynamic_cast<ImageObject*>(back);
            // The way back yields an empty picture: the bytes held in the library are not put into
            // it.
            testsupport::ChildReport("back", plain != nullptr && dynamic_cast<LibraryImageObject*>(back) == nullptr &&
                                                 plain->Picture() == nullptr);
        },
        ProgramLayers());
    EXPECT_TRUE(run.Bool("library"));
    EXPECT_EQ(run.Text("reference"), "Logo/Logo/1") << "its name, listed under a number of its own";
    EXPECT_TRUE(run.Bool("stored")) << "the library holds the picture's bytes";
    EXPECT_TRUE(run.Bool("back"));
}

TEST_F(LibraryReferenceTest, ThePropertyListReachesTextsAndPictures)
{
    LayoutEditor e;
    TextObject text(&e);
    text.InitDefaults();
    LayoutPropertyValue v;
    v.number = 18;
    bool redraw = false;
    ASSERT_TRUE(SetObjectProperty(e, &text, 232, v, &redraw));
    // The field is checked directly as well, so the setter and the reader cannot merely agree with
    // each other.
    EXPECT_EQ(text.fSize, 18);
    LayoutPropertyValue read;
    ASSERT_TRUE(e.ReadPropertyValue(&text, 232, &read));
    EXPECT_EQ(read.number, 18);

    ImageObject picture(&e);
    // Differs from the 18 still in read, so a read that left the value untouched would fail below.
    v.number = 2;
    ASSERT_TRUE(SetObjectProperty(e, &picture, 350, v, &redraw));
    ASSERT_TRUE(e.ReadPropertyValue(&picture, 350, &read));
    EXPECT_EQ(read.number, 2);
}

} // namespace
