// The pictures of the shipped picture and bevel button families: a button made for a
// form takes a copy of the program's picture into the structure's picture library (the
// next run reads it there); a preview shows the program's picture and adds nothing.
#include "tests/design/formwizard/WizardFixture.h"

#include "app/ProgramMain.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/ButtonBar.h"
#include "design/formwizard/FormDecorator.h"
#include "design/formwizard/FormChains.h"
#include "design/formwizard/WizardData.h"
#include "design/toolkit/PictureLibrary.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace wizardtest;

// Every check here runs the program in a child process, so values reach the test body only as text
// or numbers passed through ChildReport. A variable set inside a child's lambda would be lost when
// that process ends.
class ButtonPicturesRunTest : public WizardFixture {};

constexpr int16_t kPictureFamily = 2, kBevelFamily = 3;
// The sign tells whose picture is meant. An image object's fLibraryId of -884 is the program's
// picture 884, while a positive fLibraryId is an id in the structure's library.
constexpr int16_t kAcceptPicture = 884;

// "kind:detail" per object of the chain: a library picture's reference, a variable's
// data type and parameters, a text's text.
std::string Describe(LayoutObject* chain)
{
    std::string out;
    // The walk goes forward only, so the caller passes the first object of the chain. An object of
    // none of the three kinds still leaves its "|", so an unexpected one changes the compared
    // string.
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
        // Library ids are assigned while the test runs, so a positive one is written as the word
        // "library" to keep the expected text fixed. Zero and negative ids are printed as they
        // are, as in "picture:-884".
        if (auto* p = dynamic_cast<LibraryImageObject*>(o))
            out += "picture:" + std::string(p->fLibraryId > 0 ? "library" : std::to_string(p->fLibraryId));
        else if (auto* v = dynamic_cast<VarObject*>(o))
            out += "button:" + v->DisplayFormat() + "@" + std::to_string(W(o->fBounds)) + "x" +
                   std::to_string(H(o->fBounds));
        else if (auto* t = dynamic_cast<TextObject*>(o))
            out += "text:" + t->Text();
        out += "|";
    }
    return out;
}

// The first process makes the four buttons and reports their look, the copy's id and the library's
// count. The second process opens the same structure afresh, which shows that the copies were
// written to the file and did not just live in memory.
TEST_F(ButtonPicturesRunTest, AFormsPictureButtonsUseCopiesInTheStructuresLibraryAndAPreviewTheProgramsPictures)
{
    testsupport::ChildOutcome made = RunInNewProcess([] {
        LayoutEditor editor;
        struct Case {
            const char* name;
            int16_t family;
            bool preview;
        };
        // The order matters, because all four cases share one library and the counts add up. The
        // previews come first, so a count of 0 after them shows that they left nothing behind.
        for (const Case& c : { Case { "picturePreview", kPictureFamily, true }, Case { "bevelPreview", kBevelFamily, true },
                               Case { "picture", kPictureFamily, false }, Case { "bevel", kBevelFamily, false } }) {
            std::unique_ptr<AButtonFamily> family = LoadButtonFamily(nullptr, c.family);
            ASSERT_NE(nullptr, family) << "a shipped family: " << c.family;
            LayoutObject* chain = MakeButtonForAction(*family, &editor, 1, TbPoint { 10, 10 }, nullptr, -1, c.preview, 1);
            std::string shown = Describe(chain);
            // The library copy's id, where one was made.
            int16_t id = 0;
            // Only a positive reference counts as a copy. The preview's -884 is passed over and
            // leaves id at 0.
            for (LayoutObject* o = chain; o; o = o->GetNext())
                if (auto* p = dynamic_cast<LibraryImageObject*>(o); p && p->fLibraryId > 0)
                    id = p->fLibraryId;
            // A bevel button has no image object of its own: its picture is named in the
            // variable's format. After ";?" comes a library id, so "Accept;?12;;;1" gives 12, as
            // atoi stops at the next semicolon. The preview's "Accept;:884" has no ";?" and keeps
            // id 0.
            if (auto* v = dynamic_cast<VarObject*>(ChainFirst(chain)); v && c.family == kBevelFamily) {
                const std::string f = v->DisplayFormat();
                const size_t at = f.find(";?");
                if (at != std::string::npos)
                    id = int16_t(std::atoi(f.c_str() + at + 2));
            }
            testsupport::ChildReport(c.name, shown);
            testsupport::ChildReport(std::string(c.name) + "Id", int64_t(id));
            CallWithStructureResFile([&] {
                VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
                testsupport::ChildReport(std::string(c.name) + "Count", int64_t(library.GetCount()));
            });
            ChainDelete(chain, true);
        }
    }, ProgramLayers());
    EXPECT_EQ(0, made.Int("code"));
    EXPECT_EQ("picture:-884|button:@48x48|text:Accept|", made.Text("picturePreview"));
    EXPECT_EQ("button:Accept;:884;;;1;;;;;;;@32x32|", made.Text("bevelPreview")) << "the program's picture";
    EXPECT_EQ(0, made.Int("bevelPreviewCount")) << "a preview adds nothing to the library";
    EXPECT_EQ("picture:library|button:@48x48|text:Accept|", made.Text("picture"));
    EXPECT_EQ(1, made.Int("pictureCount"));
    // Two, not one: the count includes the picture button's copy. Both buttons show the same
    // program picture, yet each gets an entry of its own, which is why the two ids must differ
    // below.
    EXPECT_EQ(2, made.Int("bevelCount"));
    const int64_t pictureId = made.Int("pictureId"), bevelId = made.Int("bevelId");
    EXPECT_GT(pictureId, 0);
    EXPECT_GT(bevelId, 0);
    EXPECT_NE(pictureId, bevelId);
    EXPECT_EQ("button:Accept;?" + std::to_string(bevelId) + ";;;1;;;;;;;@32x32|", made.Text("bevel"));

    // The next run finds both copies in the structure file, named after the family and
    // the action, with the program's picture's bytes.
    testsupport::ChildOutcome next = RunInNewProcess([pictureId, bevelId] {
        Handle program = TbResourceGet("PICT"_os, kAcceptPicture);
        ASSERT_NE(nullptr, program);
        // The bytes are copied out, so the comparison does not depend on this handle staying valid
        // through the resource calls that follow.
        const std::vector<uint8_t> expected(reinterpret_cast<const uint8_t*>(*program),
                                            reinterpret_cast<const uint8_t*>(*program) + TbHandleGetSize(program));
        CallWithStructureResFile([&] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            std::string names;
            for (int16_t id : { int16_t(pictureId), int16_t(bevelId) }) {
                // Names are looked up by position in the library, not by id, so the id is first
                // turned into an index.
                const int16_t index = library.FindIndexOfId(id);
                names += library.GetItemName(index) + ";";
                Handle copy = PseudoGet1Resource(kPictureType, id);
                // The sizes are compared before the bytes, so memcmp never reads past the end of a
                // shorter copy. A missing copy gives "differs" too.
                const bool same = copy && TbHandleGetSize(copy) == int32_t(expected.size()) &&
                                  std::memcmp(*copy, expected.data(), expected.size()) == 0;
                names += same ? "same;" : "differs;";
            }
            testsupport::ChildReport("names", names);
        });
    });
    EXPECT_EQ("Picture buttons Accept;same;Bevel buttons - Accept;same;", next.Text("names"));
}

// The frame's size and whether anything darker than light grey is drawn.
std::string Drawn(Handle picture)
{
    // Ten bytes are the least that holds what is read below: two bytes that are skipped and the
    // four 16-bit numbers of the frame. A null handle gives "none" as well, which the empty
    // family's case relies on.
    if (!picture || TbHandleGetSize(picture) < 10)
        return "none";
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(*picture);
    int16_t frame[4];
    std::memcpy(frame, bytes + 2, 8);
    // The frame is stored as top, left, bottom, right. A frame of 0, 0, 32, 48 is therefore 48
    // wide and 32 high.
    const int32_t w = frame[3] - frame[1], h = frame[2] - frame[0];
    VPicture shown(bytes, TbHandleGetSize(picture), 1);
    shown.SetPosition(0, 0);
    shown.SetSize(w, h);
    shown.displayMode = 5;
    // An empty frame still gets a canvas of one pixel. The loops below then visit nothing, and the
    // result reads "0x0 blank".
    VOffscreenPainter canvas(std::max(1, w), std::max(1, h), 32);
    canvas.DrawPicture(shown, 1.0);
    int32_t dark = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = canvas.GetPixel(x, y);
            // The sum of the three colour channels is compared with 480, an average of 160. Mid
            // grey 0x808080 sums to 384 and counts as dark; light grey 0xC0C0C0 sums to 576 and
            // does not. The top byte is ignored.
            dark += (c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF) < 3 * 160 ? 1 : 0;
        }
    return std::to_string(w) + "x" + std::to_string(h) + (dark > 0 ? " drawn" : " blank");
}

TEST_F(ButtonPicturesRunTest, AFamilysPreviewPictureShowsOneButtonAndAddsNothingToTheLibrary)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        LayoutEditor editor;
        std::string shown;
        for (int16_t number : { int16_t(1), kPictureFamily, kBevelFamily }) {
            std::unique_ptr<AButtonFamily> family = LoadButtonFamily(nullptr, number);
            ASSERT_NE(nullptr, family);
            Handle picture = family->MakePreviewPicture(&editor, 1);
            shown += Drawn(picture) + ";";
            // The preview picture belongs to the caller, so it is released here, after Drawn has
            // read it.
            if (picture)
                TbHandleDispose(picture);
        }
        testsupport::ChildReport("shown", shown);
        // A family without buttons has nothing to picture, so its preview is expected to be null.
        AButtonFamily empty(nullptr, "None");
        testsupport::ChildReport("empty", Drawn(empty.MakePreviewPicture(&editor, 1)));
        CallWithStructureResFile([&] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            testsupport::ChildReport("library", int64_t(library.GetCount()));
        });
    }, ProgramLayers());
    EXPECT_EQ(0, out.Int("code"));
    const std::string shown = out.Text("shown");
    // The text button as wide as its title; the picture button its picture and label
    // beneath; the bevel button 32 x 32.
    EXPECT_NE(std::string::npos, shown.find(" drawn;")) << shown;
    EXPECT_EQ(std::string::npos, shown.find("none")) << shown;
    EXPECT_EQ(std::string::npos, shown.find("blank")) << shown;
    // The leading semicolon means that the 32x32 entry is not the first one, so the text button
    // cannot satisfy this check.
    EXPECT_NE(std::string::npos, shown.find(";32x32 drawn;")) << shown;
    EXPECT_EQ("none", out.Text("empty"));
    EXPECT_EQ(0, out.Int("library"));
}

// A positive number names a program picture and a negative one a library id. The second argument
// chooses between an object that refers to the picture and one that holds its own copy.
TEST_F(ButtonPicturesRunTest, APictureIsTheProgramsByNumberOrTheLibrarysByMinusItsId)
{
    testsupport::ChildOutcome out = RunInNewProcess([] {
        // The structure's library holds one picture, id 300.
        Handle copy = ProgramResourceCopy("PICT"_os, 885);
        ASSERT_NE(nullptr, copy);
        CallWithStructureResFile([&] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            // The name is a Pascal string: the first byte is its length, 3, and there is no
            // closing zero.
            const uint8_t name[] = { 3, 'R', 'e', 'd' };
            ASSERT_TRUE(library.AddItem(name, 300, copy));
        });
        AFieldGroupArray groups = LooseFields({ 1 });
        LayoutEditor editor;
        auto page = OpenSample(1, 863, 1, &groups, &editor, nullptr);
        ASSERT_NE(nullptr, page);
        auto look = CreateDecorator(page.get(), false);
        ASSERT_NE(nullptr, look);
        const struct {
            int16_t number;
            // The reference's id has the opposite sign to the number asked for: 884 becomes -884
            // and -300 becomes 300. The last two cases name pictures that do not exist, one in the
            // library and one in the program.
            bool reference;
        } cases[] = { { 884, false }, { 884, true }, { -300, true }, { -300, false }, { -301, true }, { 30000, false } };
        std::string made;
        for (const auto& c : cases) {
            std::unique_ptr<LayoutObject> o(look->MakePicture(c.number, c.reference));
            if (!o)
                made += "none";
            else if (auto* ref = dynamic_cast<LibraryImageObject*>(o.get()))
                made += "ref " + std::to_string(ref->fLibraryId);
            else if (auto* image = dynamic_cast<ImageObject*>(o.get()))
                made += std::string(image->Picture() ? "copy" : "empty");
            // Both pictures used here are 48x48, so the size shows that the bounds were taken from
            // a picture, not which picture it was.
            if (o)
                made += " " + std::to_string(W(o->fBounds)) + "x" + std::to_string(H(o->fBounds));
            made += ";";
        }
        testsupport::ChildReport("made", made);
    });
    EXPECT_EQ(0, out.Int("code"));
    EXPECT_EQ("copy 48x48;ref -884 48x48;ref 300 48x48;copy 48x48;none;none;", out.Text("made"))
        << "a picture the library does not list, or the program lacks, makes none";
}

} // namespace
