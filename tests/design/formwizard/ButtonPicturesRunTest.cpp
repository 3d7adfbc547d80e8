// The pictures of the shipped picture and bevel button families: a button made for a
// form takes a copy of the program's picture into the structure's picture library (the
// next run reads it there); a preview shows the program's picture and adds nothing.
#include "tests/design/formwizard/WizardFixture.h"

#include "app/ProgramMain.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "design/formwizard/ButtonBar.h"
#include "design/formwizard/FormChains.h"
#include "design/formwizard/WizardData.h"
#include "design/toolkit/PictureLibrary.h"
#include "storage/PseudoResources.h"
#include "support/resources/StructureFile.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace wizardtest;

class ButtonPicturesRunTest : public WizardFixture {};

constexpr int16_t kPictureFamily = 2, kBevelFamily = 3;
constexpr int16_t kAcceptPicture = 884;

// "kind:detail" per object of the chain: a library picture's reference, a variable's
// data type and parameters, a text's text.
std::string Describe(LayoutObject* chain)
{
    std::string out;
    for (LayoutObject* o = chain; o; o = o->GetNext()) {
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

TEST_F(ButtonPicturesRunTest, AFormsPictureButtonsUseCopiesInTheStructuresLibraryAndAPreviewTheProgramsPictures)
{
    testsupport::ChildOutcome made = RunInNewProcess([] {
        LayoutEditor editor;
        struct Case {
            const char* name;
            int16_t family;
            bool preview;
        };
        for (const Case& c : { Case { "picturePreview", kPictureFamily, true }, Case { "bevelPreview", kBevelFamily, true },
                               Case { "picture", kPictureFamily, false }, Case { "bevel", kBevelFamily, false } }) {
            std::unique_ptr<AButtonFamily> family = LoadButtonFamily(nullptr, c.family);
            ASSERT_NE(nullptr, family) << "a shipped family: " << c.family;
            LayoutObject* chain = MakeButtonForAction(*family, &editor, 1, TbPoint { 10, 10 }, nullptr, -1, c.preview, 1);
            std::string shown = Describe(chain);
            // The library copy's id, where one was made.
            int16_t id = 0;
            for (LayoutObject* o = chain; o; o = o->GetNext())
                if (auto* p = dynamic_cast<LibraryImageObject*>(o); p && p->fLibraryId > 0)
                    id = p->fLibraryId;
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
        const std::vector<uint8_t> expected(reinterpret_cast<const uint8_t*>(*program),
                                            reinterpret_cast<const uint8_t*>(*program) + TbHandleGetSize(program));
        CallWithStructureResFile([&] {
            VResLib library(kPictureDirectoryType, kPictureDirectoryId, kPictureType);
            std::string names;
            for (int16_t id : { int16_t(pictureId), int16_t(bevelId) }) {
                const int16_t index = library.FindIndexOfId(id);
                names += library.GetItemName(index) + ";";
                Handle copy = PseudoGet1Resource(kPictureType, id);
                const bool same = copy && TbHandleGetSize(copy) == int32_t(expected.size()) &&
                                  std::memcmp(*copy, expected.data(), expected.size()) == 0;
                names += same ? "same;" : "differs;";
            }
            testsupport::ChildReport("names", names);
        });
    });
    EXPECT_EQ("Picture buttons Accept;same;Bevel buttons - Accept;same;", next.Text("names"));
}

} // namespace
