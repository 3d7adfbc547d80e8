// The framework's engine operations in the started program: each goes through the
// gateway the program installs (no fakes) and its answer is read back. The ones whose
// servers come with later work answer "not served" and give their callers the null or
// error their rows name.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "app/ProgramMain.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "framework/core/VBlob.h"
#include "framework/core/VEngine.h"
#include "framework/core/VIntlMgr.h"
#include "framework/core/VString.h"
#include "framework/core/VTask.h"
#include "framework/core/VText.h"
#include "framework/files/VFile.h"
#include "framework/files/VFolder.h"
#include "framework/files/VMacResFile.h"
#include "framework/graphics/VPicture.h"
#include "framework/windows/VMenu.h"
#include "forms/entry/DialogApi.h"
#include "forms/runtime/FormRecords.h"
#include "forms/runtime/VFormContext.h"
#include "forms/runtime/VFormObject.h"
#include "forms/entry/saisierec.h"
#include "language/runtime/TokenisedCode.h"
#include "support/resources/FormResources.h"
#include "forms/entry/DialogContext.h"
#include "language/runtime/Variables.h"
#include "toolbox/Resources.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace dbrun;

// Goes through a Pascal string in the Mac character set, so the result is Mac bytes and at most
// 255 characters long.
std::string Plain(const VString& s)
{
    // One length byte plus up to 255 characters; p[0] gives the length when the string is built,
    // so no terminating zero is relied on.
    uint8_t p[256];
    s.ToPString(p, 255, kCharSetMac);
    return std::string(reinterpret_cast<char*>(p + 1), p[0]);
}

// "title: T(F 65537) U(A 131073)" — the submenus and their items with their numbers.
std::string Describe(VMenu* menu)
{
    // A null menu is an answer the tests expect, when the filter leaves no field at all, so it
    // gets a text of its own instead of being dereferenced.
    if (menu == nullptr)
        return "none";
    VStr<255> title;
    menu->GetTitle(title);
    std::string out = Plain(title) + ":";
    // Menu items count from 1, so the loop runs up to and including CountItems(); the same holds
    // for the fields below.
    for (int32_t i = 1; i <= menu->CountItems(); ++i) {
        auto* sub = dynamic_cast<VMenuItemSub*>(menu->GetItem(i));
        // An item without a submenu is passed over and leaves no trace in the text, so the
        // comparison says nothing about such items.
        if (sub == nullptr)
            continue;
        VStr<255> name;
        sub->GetTitle(name);
        out += " " + Plain(name) + "(";
        VMenu* fields = sub->GetSubmenu();
        for (int32_t f = 1; f <= fields->CountItems(); ++f) {
            VStr<255> field;
            fields->GetItem(f)->GetTitle(field);
            // The number is the item's data, with the table in the high 16 bits and the field in
            // the low 16: 1 * 65536 + 1 = 65537 is table 1, field 1, and 2 * 65536 + 2 = 131074 is
            // table 2, field 2.
            out += (f > 1 ? " " : "") + Plain(field) + " " + std::to_string(fields->GetItem(f)->GetData());
        }
        out += ")";
    }
    return out;
}

// Gives the tests a structure with two tables, so that a filter can empty one and leave the other.
// The tables are written in the test's own process before the program is started on them.
class EngineGatewayProgramTest : public DatabaseRunFixture {
protected:
    // "T" (long F) and "U" (alpha A, long N).
    void MakeTwoTables()
    {
        // MakeStructure has to come first: the file opened below is the one it leaves in the home
        // folder. This helper returns void because the ASSERT_ macros need that.
        MakeStructure();
        // The pseudo resource calls below need these managers in the test's process; the resource
        // manager is disposed of again at the end, before the program runs in its new process.
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        int16_t table = 0, field = 0;
        // Names go in as Pascal strings: the length byte 1, then the letter.
        const uint8_t u[] = { 1, 'U' }, a[] = { 1, 'A' }, n[] = { 1, 'N' };
        // The new table's number comes back in "table" and tells both CreateField calls where to
        // add. A is created before N, which makes them fields 1 and 2 in the expected menu text.
        ASSERT_EQ(0, CreateTable(ref, u, false, true, 10, 10, &table));
        ASSERT_EQ(0, CreateField(ref, table, 0, a, kFieldAlpha, 20, 0, &field));
        ASSERT_EQ(0, CreateField(ref, table, 0, n, kFieldLongValue, 0, 0, &field));
        // Closed before the helper returns, so the structure is no longer held open here when the
        // program opens it.
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
};

// Builds the same menu three times with a growing list of left-out field types: nothing, longs,
// then longs and alphas. A table that loses its last field drops out, and when no table remains
// the answer is null and not an empty menu.
TEST_F(EngineGatewayProgramTest, TheMenuOfTablesAndFieldsListsWhatTheStructureShows)
{
    MakeTwoTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            VStr<40> title;
            title.FromAnsiCString("Fields");
            // The caller owns the menu it gets, hence the unique_ptr. With a null type list
            // nothing is left out.
            std::unique_ptr<VMenu> all(gEngine->BuildTableFieldMenu(nullptr, title, nullptr, nullptr, false));
            testsupport::ChildReport("all", Describe(all.get()));
            // The long fields left out: "T" keeps none and is not listed.
            VStr<4> noLongs;
            // The types to leave out travel as the characters of a string, each one the type's
            // number plus one.
            noLongs.AppendUniChar(char16_t(kFieldLongValue + 1));
            std::unique_ptr<VMenu> some(gEngine->BuildTableFieldMenu(nullptr, title, nullptr, &noLongs, false));
            testsupport::ChildReport("some", Describe(some.get()));
            VStr<4> everything;
            // These two types cover F, A and N, so neither table keeps a field.
            for (uint8_t type : { kFieldLongValue, kFieldAlpha })
                everything.AppendUniChar(char16_t(type + 1));
            std::unique_ptr<VMenu> none(gEngine->BuildTableFieldMenu(nullptr, title, nullptr, &everything, false));
            testsupport::ChildReport("none", Describe(none.get()));
        },
        ProgramLayers());
    EXPECT_EQ(out.Text("all"), "Fields: T(F 65537) U(A 131073 N 131074)");
    EXPECT_EQ(out.Text("some"), "Fields: U(A 131073)");
    EXPECT_EQ(out.Text("none"), "none");
}

// The new process sends its answers back under names with ChildReport and the checks at the end
// read them by the same names; a label changed in one place must be changed in the other. The
// handle contents are checked on the spot, since they live only in that process.
TEST_F(EngineGatewayProgramTest, EachOperationAnswersThroughTheInstalledGateway)
{
    MakeTwoTables();
    testsupport::ChildOutcome out = RunInNewProcess(
        [] {
            VEngine& e = *gEngine;
            // Values into handles: their bytes, 6 more with the extra flag.
            const uint8_t pict[] = { 0, 12, 0, 0, 0, 0, 0, 10, 0, 10, 0, 0xFF };
            // The picture is 12 bytes long and its first two bytes hold that 12, which the size
            // word check further down reads back at index 1.
            VPictData picture(pict, int32_t(sizeof pict));
            VText text;
            text.FromBytes("abc", 0, 3, kCharSetMac);
            const uint8_t bytes[] = { 1, 2, 3, 4, 5 };
            VBlob blob(bytes, 5);
            struct Case {
                const char* name;
                const VValue* value;
                int32_t size;
                const uint8_t* data;
            };
            // Each value is asked for twice, without and with the extra flag; the picture gives
            // handles of 12 and 18 bytes, the text 3 and 9, the blob 5 and 11.
            for (const Case& c : { Case { "picture", &picture, 12, pict },
                                   Case { "text", &text, 3, reinterpret_cast<const uint8_t*>("abc") },
                                   Case { "blob", &blob, 5, bytes } }) {
                for (bool extra : { false, true }) {
                    // Starts at -1, which no case expects, so a call that leaves the length
                    // unwritten is noticed.
                    int32_t length = -1;
                    Handle h = e.ValueToHandle(*c.value, &length, extra, false);
                    EXPECT_NE(h, nullptr) << c.name;
                    if (!h)
                        continue;
                    // The length is that of the value alone, also when the handle is 6 bytes
                    // longer.
                    EXPECT_EQ(length, c.size) << c.name;
                    EXPECT_EQ(TbHandleGetSize(h), c.size + (extra ? 6 : 0)) << c.name << extra;
                    // Compares the value's own bytes; the contents of the 6 extra ones are not
                    // checked.
                    EXPECT_EQ(0, std::memcmp(*h, c.data, size_t(c.size))) << c.name;
                    // The handle belongs to the caller, which disposes of it on each pass.
                    TbHandleDispose(h);
                }
            }
            // A toolbox picture's own handle, given up or copied.
            Handle copy = e.PictDataToHandle(picture, true, false);
            // With this flag the picture is copied: the caller gets 12 bytes and the picture still
            // has its handle, which the next call needs.
            EXPECT_TRUE(copy && TbHandleGetSize(copy) == 12 && picture.GetHandle() != nullptr);
            if (copy)
                TbHandleDispose(copy);
            Handle text6 = e.TextToPictureHandle(picture, true);
            // 12 + 6 = 18 bytes, while the size word inside still says 12.
            EXPECT_TRUE(text6 && TbHandleGetSize(text6) == 18 && (*text6)[1] == 12) << "the size word unchanged";
            if (text6)
                TbHandleDispose(text6);

            // Selectors served today.
            VStr<20> time;
            time.FromAnsiCString("1:02:03");
            // 1 * 3600 + 2 * 60 + 3 = 3723 seconds.
            testsupport::ChildReport("parse", e.ParseValue(time));
            // The window is there so that the next call has a real id to name; its title is a
            // Pascal string of one letter.
            TbWindow* window = TbWindowNew(TbRect { 40, 40, 140, 240 }, reinterpret_cast<const uint8_t*>("\1w"), true,
                                           false, false, 0, true);
            PluginParamBlock active;
            active.SetInt32(kPbHandle, int32_t(window ? window->id : 0));
            // Call takes the selector negated, so -421 is the operation the check below names 421.
            // The error is read from the same block the arguments went in.
            e.Call(-421, active);
            testsupport::ChildReport("active window", int64_t(active.GetError()));
            if (window)
                TbWindowDispose(window);
            VObject settings;
            // A plain VObject is passed on purpose, to get the refusal -50.
            testsupport::ChildReport("keyboard settings passed", int64_t(e.PassKeyboardSettings(&settings)));
            Handle stored = TbHandleNewZeroed(8);
            VStr<20> name, context;
            name.FromAnsiCString("Layout");
            context.FromAnsiCString("Designer:");
            // Storing and loading both answer true although nothing is kept, so the pair is judged
            // by the handle: "loaded" starts null and must still be null afterwards.
            testsupport::ChildReport("stored", e.StoreNamedHandle(stored, name, context, 3));
            Handle loaded = nullptr;
            testsupport::ChildReport("loaded", e.LoadNamedHandle(&loaded, name, context));
            testsupport::ChildReport("nothing came back", loaded == nullptr);
            // Still the test's own handle after the store call, so it is disposed of here.
            TbHandleDispose(stored);
            testsupport::ChildReport("abort asked", e.ProcessAbortRequested(0));
            TbEventRecord idle {};
            testsupport::ChildReport("null event consumed", e.HandleEventOutsideDialog(reinterpret_cast<uint8_t*>(&idle)));

            // The seams: not served, so null or an error.
            std::unique_ptr<VFolder> folder(e.GetPathFolder());
            testsupport::ChildReport("path folder", folder == nullptr);
            std::unique_ptr<VFile> file(e.GetNamedFile());
            testsupport::ChildReport("named file", file == nullptr);
            uint8_t record[36] = { 7 };
            // Unlike the folder and file above, this one is served: it answers 0 and writes the
            // record, so the 7 placed in the first byte must be gone.
            testsupport::ChildReport("log record", int64_t(e.GetLogFileRecord(record)));
            testsupport::ChildReport("log record untouched", record[0] == 7);
            VStr<80> logged;
            // The old text is there to show that the call empties the string and does not just
            // leave it alone.
            logged.FromAnsiCString("old");
            e.GetLoggedFieldTextRecord(0, 1, record, 36, logged);
            testsupport::ChildReport("logged text", Plain(logged));
            uint8_t answer[184] = {};
            int32_t areaAnswer = 5;
            testsupport::ChildReport("region event",
                                     e.SendAreaRegionEvent(nullptr, TbRect { 0, 0, 10, 10 }, 1, 2, answer, &areaAnswer));
            testsupport::ChildReport("frame event",
                                     e.SendAreaFrameEvent(&settings, TbRect { 0, 0, 10, 10 }, 1, 2, answer, &areaAnswer));
            // The shared resource file opens for the framework and its use is released.
            testsupport::ChildReport("shared file", e.OpenSharedResFile() != nullptr);
            // Pairs with the open just above and must follow it, as it gives back the use that
            // open took.
            testsupport::ChildReport("released", int64_t(e.ReleaseSharedResFile()));
            Handle request = TbHandleNewZeroed(12);
            // True under this label means that null came back: the request got no result.
            testsupport::ChildReport("range sorted", e.SortSelectionRange(request) == nullptr);
            TbHandleDispose(request);
            std::unique_ptr<VObject> made(e.NewKeyboardSettings());
            testsupport::ChildReport("new settings", dynamic_cast<VKeyboardSettings*>(made.get()) != nullptr);
            // Served by the printing: asked, the printer is free and nobody's.
            bool owner = true;
            // "owner" starts true and must come back false, which shows that the call wrote it;
            // the claim itself answers true.
            testsupport::ChildReport("printer", e.ClaimPrinter(false, &owner));
            testsupport::ChildReport("owner", owner);
            // A task's body: its step runs until it answers false; its process's end
            // (86) is refused here, in the program's own process.
            struct Steps : VTask {
                int count = 0;
                // Answers true at counts 1 and 2 and false at 3, so the body stops after three
                // steps.
                bool HookTest() override { return ++count < 3; }
            } task;
            task.SetEventLoop(false);
            // Returns once the steps are done, because the end of the process is refused with -50;
            // otherwise the step count below could not be reported.
            testsupport::ChildReport("task end", int64_t(task.EngineProcessEntry()));
            testsupport::ChildReport("task steps", int64_t(task.count));
        },
        ProgramLayers());
    EXPECT_EQ(out.Int("parse"), 3723) << "a time text through 61";
    EXPECT_EQ(out.Int("active window"), 0) << "421 served";
    EXPECT_EQ(out.Int("keyboard settings passed"), -50) << "592 takes only a keyboard settings object";
    EXPECT_TRUE(out.Bool("stored"));
    EXPECT_TRUE(out.Bool("loaded"));
    EXPECT_TRUE(out.Bool("nothing came back")) << "100 is accepted without effect";
    EXPECT_FALSE(out.Bool("abort asked"));
    EXPECT_FALSE(out.Bool("null event consumed"));

    EXPECT_TRUE(out.Bool("path folder"));
    EXPECT_TRUE(out.Bool("named file"));
    EXPECT_EQ(out.Int("log record"), 0) << "137 served: the header of no log";
    EXPECT_FALSE(out.Bool("log record untouched"));
    EXPECT_EQ(out.Text("logged text"), "");
    EXPECT_FALSE(out.Bool("region event"));
    EXPECT_FALSE(out.Bool("frame event"));
    EXPECT_TRUE(out.Bool("shared file"));
    EXPECT_EQ(out.Int("released"), 0);
    EXPECT_TRUE(out.Bool("range sorted"));
    EXPECT_TRUE(out.Bool("new settings"));
    EXPECT_TRUE(out.Bool("printer"));
    EXPECT_FALSE(out.Bool("owner"));
    EXPECT_EQ(out.Int("task end"), -50) << "86: the program's own process does not end";
    EXPECT_EQ(out.Int("task steps"), 3);
}

// The object method of a shipped form's button, run through the gateway, runs inside
// the dialog's scope: the variable it sets is the dialog's own.
TEST_F(EngineGatewayProgramTest, TheDialogObjectMethodRunsInTheDialogsScope)
{
    // Only the structure is needed here; the form opened below ships with the program.
    MakeTwoTables();
    const std::string methods = (home.path() / "methods.rsrc").string();
    testsupport::ChildOutcome out = RunInNewProcess(
        [&] {
            VEngine& e = *gEngine;
            PluginParamBlock made;
            // Makes the dialog's context. Its id comes back in kPbArg1 and ties the later calls
            // together: -201 opens the form in it, -207 reads a variable from it and -202 closes
            // it.
            e.Call(-200, made);
            const uint32_t context = made.Get<uint32_t>(kPbArg1);
            PluginParamBlock open;
            // Nine letters and the terminating zero make the 10 bytes.
            std::memcpy(open.bytes + kPbText, "doconfirm", 10);
            open.SetInt32(kPbArg3, 5);
            open.SetInt16(kPbWord, 1);
            open.SetByte(kPbFlag1, 1);
            open.Set<uint32_t>(kPbArg1, context);
            open.Set<uint32_t>(kPbArg4, context);
            open.SetInt32(kPbLong, kOpenDialogOptionMarker);
            e.Call(-201, open);
            // The id is turned into the dialog itself, because the test has to change its resource
            // file and one of its objects directly.
            DialogHandle dialog = DialogOfContextId(context);
            testsupport::ChildReport("opened", dialog != nullptr && dialog->context != nullptr);
            if (!dialog || !dialog->context)
                return;
            // The button's method, "vRan:=7", in a resource file of the program's chain
            // that the dialog's scope makes current.
            constexpr int16_t kMethod = 21999;
            // The file has to exist before it can be opened, and it stays open until the dialog is
            // closed.
            TbResFileCreateByName(methods);
            const int16_t file = TbResFileOpenByName(methods);
            Handle lines = TbHandleNewZeroed(4);
            Handle line = TokenLineBuilder().Named(kTokProcessVariable, "vRan").Kind(kTokAssign).Long(7).Take();
            // The list of lines holds 32-bit handle references, not pointers, so one line takes
            // one slot of 4 bytes.
            const uint32_t slot = TbHandleTo32(line);
            std::memcpy(*lines, &slot, 4);
            Handle resource = TbHandleNew(0);
            // The component data is built from the list, which refers to the line, so both are
            // disposed of only after this call.
            AppendComponentData(resource, TbRect {}, -1, lines);
            TbHandleDispose(line);
            TbHandleDispose(lines);
            // The type and number are what the button's record will refer to; the name is an empty
            // Pascal string. The handle is not disposed of here once it has been added.
            TbResourceAdd(resource, "CC7Q"_os, kMethod, reinterpret_cast<const uint8_t*>("\0"));
            // Has to be set before the method is run, or the number would not be looked up in this
            // file.
            dialog->resourceFile = file;
            bool patched = false;
            for (VFormObject* object : dialog->context->Objects()) {
                uint8_t name[32];
                // Object names are Pascal strings, here a length byte and at most 31 characters.
                formrec::Name(object->Record(), formrec::kNameOffset, name);
                if (std::string(reinterpret_cast<char*>(name + 1), name[0]) == "bOK") {
                    // Replaces the method number in the open dialog's own record; the shipped form
                    // is not changed. The number is two bytes, copied with memcpy as the record is
                    // plain bytes.
                    std::memcpy(*object->Record() + formrec::kActiveMethodOffset, &kMethod, 2);
                    patched = true;
                }
            }
            testsupport::ChildReport("patched", patched);
            VStr<8> button;
            button.FromAnsiCString("bOK");
            // Names the object by context and name, as a caller in the framework would, and not by
            // the pointer found above.
            e.RunDialogObjectMethod(context, button, 0);
            PluginParamBlock read;
            read.Set<uint32_t>(kPbArg1, context);
            // Four letters and the terminating zero; the value comes back in kPbLong of the same
            // block.
            std::memcpy(read.bytes + kPbText2, "vRan", 5);
            e.Call(-207, read);
            testsupport::ChildReport("dialog's vRan", int64_t(read.GetInt32(kPbLong)));
            // Outside the scope the process's own variable was not touched.
            LanguageValueRecord outside;
            // The same name as a Pascal string, looked up among the process variables. An
            // undefined type shows that the 7 went to the dialog's variable alone.
            GetVariableByName(nullptr, kScopeProcess, reinterpret_cast<const uint8_t*>("\4vRan"), outside);
            testsupport::ChildReport("process vRan type", int64_t(outside.type));
            PluginParamBlock closed;
            closed.Set<uint32_t>(kPbArg1, context);
            // The dialog goes before the file is closed, since its resourceFile still refers to
            // that file.
            e.Call(-202, closed);
            TbResFileClose(file);
        },
        ProgramLayers());
    EXPECT_TRUE(out.Bool("opened"));
    EXPECT_TRUE(out.Bool("patched"));
    EXPECT_EQ(out.Int("dialog's vRan"), 7) << "the method ran in the dialog's variables";
    EXPECT_EQ(out.Int("process vRan type"), kLvUndefined);
}

} // namespace
