// A table's input form served to a browser the way a user meets it: the built 7q with
// contexts over 127.0.0.1, its form authored as the form editor stores it. The page
// shows the form's own objects; its answers go through the entry checks, its buttons'
// actions turn pages, save and delete; the next run of the program reads the records.
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordImage.h"
#include "engine/records/RecordSave.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "host/Imaging.h"
#include "forms/entry/FormTimerCommand.h"
#include "forms/entry/saisierec.h"
#include "forms/entry/StandardActions.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "language/code/FieldReferences.h"
#include "language/commands/RecordCommands.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/TokenisedCode.h"
#include "net/web/WebCommands.h"
#include "net/web/WebTextConversions.h"
#include "storage/ByteSwapTemplates.h"
#include "storage/PseudoResources.h"
#include "toolbox/Resources.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

constexpr int16_t kFormId = 3;

struct Placed {
    LayoutObject* object;
    const char* name;
    TbRect bounds;
    int page;
};

uint64_t Events(std::initializer_list<int> events)
{
    uint64_t set = 0;
    for (int e : events)
        set |= uint64_t(1) << e;
    return set;
}

// The input form: texts, the three fields, a variable, a check box, two radio buttons
// and buttons on page 1; a text and a button back on page 2.
Handle StoredInputForm()
{
    LayoutEditor e;
    // The form method runs on load and on the timer (a browser's refresh), not on clicks.
    e.fProperties.formFlags[0] = uint32_t(Events({ 1, 27 }));
    e.fPages.lastPage = 2;
    e.fPages.pages.assign(3, { nullptr, nullptr });
    std::vector<Placed> placed;
    auto text = [&](const char* name, const char* t, TbRect r, int page) {
        auto* o = new TextObject(&e);
        o->SetText(t, int32_t(std::strlen(t)));
        placed.push_back({ o, name, r, page });
    };
    auto field = [&](const char* name, int16_t number, TbRect r, const char* format) {
        auto* o = new FieldObject(&e);
        o->fTableNumber = 1;
        o->fFieldNumber = number;
        if (format)
            o->SetDisplayFormat(format);
        placed.push_back({ o, name, r, 1 });
    };
    auto variable = [&](const char* name, int32_t subtype, int32_t action, const char* title, TbRect r, int page) {
        auto* o = new VarObject(&e);
        o->SetDataType(subtype, true);
        o->fSubSubtype = action;
        uint8_t n[32] = { uint8_t(std::strlen(name)) };
        std::memcpy(n + 1, name, n[0]);
        o->SetVariableName(n);
        if (title)
            o->SetDisplayFormat(title);
        placed.push_back({ o, name, r, page });
    };
    text("tName", "Name:", { 10, 10, 25, 60 }, 1);
    field("fName", 1, { 10, 70, 30, 250 }, nullptr);
    field("fNumber", 2, { 40, 70, 60, 250 }, nullptr);
    field("fFlag", 3, { 70, 70, 90, 250 }, "Yes;No");
    variable("vNote", kCtlEnterable, 0, nullptr, { 100, 70, 120, 250 }, 1);
    variable("cbUrgent", kCtlCheckBox, 0, "Urgent", { 130, 10, 150, 100 }, 1);
    variable("rA1", kCtlRadio, 0, "Red", { 160, 10, 180, 100 }, 1);
    variable("rA2", kCtlRadio, 0, "Blue", { 160, 110, 180, 200 }, 1);
    variable("bOK", kCtlButton, kEntryAccepted, "Save", { 190, 10, 210, 80 }, 1);
    variable("bMore", kCtlButton, 8, "More", { 190, 90, 210, 160 }, 1);
    variable("bDel", kCtlButton, kEntryDeleted, "Remove", { 190, 170, 210, 240 }, 1);
    // A framed box under the buttons: drawn by the page of positioned blocks only.
    placed.push_back({ new RectObject(&e), "rBox", { 250, 10, 270, 200 }, 1 });
    text("tSecond", "Second page", { 10, 10, 30, 200 }, 2);
    // A tab control on every page, its labels its own strings; its action shows the
    // page of the tab chosen.
    variable("tPages", kCtlTabControl, 15, nullptr, { 220, 10, 240, 200 }, 0);
    {
        std::string bytes(6, '\0');
        const OSType tag = MakeOSType('S', 'T', 'R', '#');
        const int16_t count = 2;
        std::memcpy(bytes.data(), &tag, 4);
        std::memcpy(bytes.data() + 4, &count, 2);
        for (const char* label : { "Main", "More" })
            bytes += char(std::strlen(label)) + std::string(label);
        Handle strings = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*strings, bytes.data(), bytes.size());
        static_cast<VarObject*>(placed.back().object)->SetDefaultStrings(strings);
    }
    variable("bBack", kCtlButton, 9, "Back", { 40, 10, 60, 80 }, 2);
    std::vector<LayoutObject*> last(3, nullptr);
    for (const Placed& p : placed) {
        uint8_t n[32] = { uint8_t(std::strlen(p.name)) };
        std::memcpy(n + 1, p.name, n[0]);
        p.object->SetName(n);
        p.object->fBounds = p.bounds;
        if (LayoutObject* previous = last[size_t(p.page)]) {
            previous->SetNext(p.object);
            p.object->SetPrevious(previous);
        } else {
            e.fPages.pages[size_t(p.page)].first = p.object;
        }
        e.fPages.pages[size_t(p.page)].second = last[size_t(p.page)] = p.object;
    }
    Handle h = TbHandleNew(0);
    if (!e.Save(h)) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}

void StoreFormList(int16_t method)
{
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
    std::memcpy(entry + kFormEntryMethodOffset, &method, 2);
    ASSERT_EQ(noErr, PseudoChangedResource(list));
}

std::string StoredText(int32_t record, int16_t field)
{
    std::string text = "?";
    if (GotoRecord(record, 1)) {
        LanguageValueRecord value;
        if (ReadFieldOperand(FieldOperand { 1, field }, value) == noErr) {
            if (Handle h = ValueToTextHandle(value, false, nullptr)) {
                text.assign(*h, size_t(TbHandleGetSize(h)));
                TbHandleDispose(h);
            }
            ClearValue(value);
        }
    }
    UnloadRecord(1);
    return text;
}

bool Has(const std::string& page, const std::string& part) { return page.find(part) != std::string::npos; }

// A picture of two halves, red over blue, 20 wide and 10 high.
Handle RedOverBlue()
{
    VOffscreenPainter p(20, 10, 32);
    p.SetFillRGB(0xFF, 0, 0);
    p.PaintRect(0, 0, 20, 5);
    p.SetFillRGB(0, 0, 0xFF);
    p.PaintRect(0, 5, 20, 5);
    VPictData* data = p.MakePict();
    Handle picture = data ? data->DetachHandle() : nullptr;
    delete data;
    return picture;
}

// The image an answer holds is the red-over-blue picture (its colours may be rounded
// to the answer's palette).
void ExpectRedOverBlue(const std::vector<uint8_t>& bytes)
{
    host::PixelImage image;
    std::string reason;
    ASSERT_TRUE(host::DecodeImage(bytes.data(), bytes.size(), image, &reason)) << reason;
    ASSERT_EQ(image.width, 20);
    ASSERT_EQ(image.height, 10);
    auto red = [](uint32_t c) { return int(c >> 16 & 0xFF); };
    auto blue = [](uint32_t c) { return int(c & 0xFF); };
    EXPECT_GT(red(image.pixels[0]), 200);
    EXPECT_LT(blue(image.pixels[0]), 50);
    EXPECT_LT(red(image.pixels[size_t(9 * 20)]), 50);
    EXPECT_GT(blue(image.pixels[size_t(9 * 20)]), 200);
}

// The "Src" of the page's first image.
std::string FirstImage(const std::string& page)
{
    const size_t at = page.find("<IMG Src=\"");
    return at == std::string::npos ? std::string() : page.substr(at + 10, page.find('"', at + 10) - at - 10);
}


class WebFormPageRoadTest : public DatabaseRunFixture {};

TEST_F(WebFormPageRoadTest, TheInputFormIsThePageAndItsAnswersAreCheckedSavedAndDeleted)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, kFieldFlagMandatory },
                    { "Number", kFieldLongValue, 0, 0 },
                    { "Flag", kFieldBooleanValue, 0, 0 } });
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle form = StoredInputForm();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        // The form method: [T]Number := [T]Number + 1000, and the form's timer of two
        // seconds (SET FORM TIMER(120)).
        MethodCodeBuilder load;
        load.AddLine(TokenLineBuilder().Field(2, 1).Kind(kTokAssign).Field(2, 1).Operator(0).Long(1000).Take());
        load.AddLine(TokenLineBuilder()
                         .Command(kCmdSetFormTimer)
                         .Kind(kTokOpenParen)
                         .Long(120)
                         .Kind(kTokCloseParen)
                         .Take());
        MethodCode code = load.Take(true);
        int16_t method = 0;
        ASSERT_EQ(noErr, SaveMethodCode(&method, code));
        DisposeMethodCode(&code);
        ASSERT_NO_FATAL_FAILURE(StoreFormList(method));
        Handle off = TbHandleNewZeroed(4); // 'wcgi' 0: served with contexts
        ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
        Handle on = TbHandleNewZeroed(4); // 'wjsc' 1: entry checks in the browser too
        const int32_t one = 1;
        std::memcpy(*on, &one, 4);
        ASSERT_EQ(noErr, PseudoAddResource(on, 0x776A7363, -1));
        MethodCodeBuilder show;
        for (int32_t value : { 41, 42 }) {
            show.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
            show.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Alpha("n" + std::to_string(value)).Take());
            show.AddLine(TokenLineBuilder().Field(2, 1).Kind(kTokAssign).Long(value).Take());
            show.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        }
        show.AddLine(TokenLineBuilder().Named(kTokProcessVariable, "vNote").Kind(kTokAssign).Alpha("hello").Take());
        show.AddLine(TokenLineBuilder().Named(kTokProcessVariable, "rA2").Kind(kTokAssign).Long(1).Take());
        show.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        show.AddLine(TokenLineBuilder().Command(kCmdModifyRecord).Take());
        MethodCodeBuilder again;
        again.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        again.AddLine(TokenLineBuilder().Command(kCmdModifyRecord).Take());
        MethodCodeBuilder add;
        add.AddLine(TokenLineBuilder().Command(kCmdAddRecord).Take());
        StoreProjectMethods({ { "Show", &show }, { "Again", &again }, { "New", &add } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    fs::create_directories(home / "WebFolder");
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    {
        programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
        ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        const fs::path body = home / "body.html";
        auto text = [&] {
            const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
            return std::string(b.begin(), b.end());
        };
        // The pages are relative to their BASE (the default 'cook'), which carries the
        // context: the test resolves their URLs the way a browser does.
        std::string marker, action, pageBase;
        // A context of its own, with the method's record entry shown in it.
        auto show = [&](const std::string& method, bool fresh) {
            if (fresh) {
                ASSERT_EQ(webtest::CurlUrl(base + "/start.html", body), "200") << program.Errors();
                marker = webtest::FirstLinkContext(text());
                ASSERT_FALSE(marker.empty()) << text();
            }
            ASSERT_EQ(webtest::CurlUrl(base + "/7QMethod/" + method + marker, body), "200") << program.Errors();
            const std::string page = text();
            const size_t baseAt = page.find("<BASE HREF=\"" + base + "/%23%23");
            ASSERT_NE(baseAt, std::string::npos) << page << program.Errors();
            pageBase = page.substr(baseAt + 12, page.find('"', baseAt + 12) - baseAt - 12);
            const size_t at = page.find("Action=\"7Qdataentry/1/3/\"");
            ASSERT_NE(at, std::string::npos) << page << program.Errors();
            action = page.substr(at + 8, page.find('"', at + 8) - at - 8);
        };
        auto post = [&](const std::string& data) {
            EXPECT_EQ(webtest::Curl("--data-raw '" + data + "' '" + pageBase + action + "'", body), "200")
                << program.Errors();
            return text();
        };

        ASSERT_NO_FATAL_FAILURE(show("Show", true));
        std::string page = text();
        for (const char* part : {
                 "<TITLE>Data Entry: Input</TITLE>",
                 "Name:",
                 // The mandatory field is checked in the browser when it is left.
                 "<INPUT Type=\"text\" Name=\"7QField-1-1\" Value=\"n41\" Size=\"20\" Maxlength=\"20\" "
                 "onBlur=\" check_null(this);\">",
                 "<SCRIPT LANGUAGE=\"JAVASCRIPT\">\r\nfunction check_min_num(obj,min)\r\n",
                 "\t\talert(\"The field \\\" must be filled in.\");\r\n",
                 // The load event's value, not saved yet.
                 "<INPUT Type=\"text\" Name=\"7QField-1-2\" Value=\"1041\"",
                 // A Boolean field of two labels is a pair of radio buttons.
                 "<INPUT Type=\"radio\" Name=\"7QField-1-3\" Value=\"on\">Yes",
                 "<INPUT Type=\"radio\" Name=\"7QField-1-3\" Value=\"off\" checked>No",
                 "<INPUT Type=\"text\" Name=\"7QVar.vNote\" Value=\"hello\"",
                 "<INPUT Type=\"checkbox\" Name=\"7QVar.cbUrgent\" Value=\"on\">Urgent",
                 // Radio buttons are grouped by their variables' first letter.
                 "<INPUT Type=\"radio\" Name=\"7qradio.r\" Value=\"rA1\">Red",
                 "<INPUT Type=\"radio\" Name=\"7qradio.r\" Value=\"rA2\" checked>Blue",
                 "<INPUT Type=\"submit\" Name=\"7QVar.bOK\" Value=\"Save\">",
                 "<INPUT Type=\"submit\" Name=\"7QVar.bDel\" Value=\"Remove\" onClick=\"return confirm(",
                 // The timer the load event set reloads the page after 2000 ms.
                 "<BODY onload=\"wtimer=window.setTimeout('fdrefresh()',2000)\">",
                 "\tlocation.href=\"7QREFRESH\";\r\n",
             })
            EXPECT_TRUE(Has(page, part)) << part << "\n" << page << program.Errors();
        // The other page's objects are not on it, and the form's own buttons send it.
        EXPECT_FALSE(Has(page, "Second page")) << page;
        EXPECT_FALSE(Has(page, "zzzdone")) << page;
        // The page of tables draws no shapes.
        EXPECT_FALSE(Has(page, "<B></B>")) << page;

        // A browser that places blocks gets every object in a block at its place. Its
        // refresh is the form's timer event: the form method adds its 1000 again.
        ASSERT_EQ(webtest::Curl("-A 'Mozilla/5.0 (X11)' '" + pageBase + "7QREFRESH'", body), "200");
        page = text();
        for (const char* part : {
                 "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Final//EN\">",
                 "DIV.x3 { position: absolute; top: 10px; left: 70px; height: 20px; width: 180px; ",
                 "<DIV CLASS=x3>\r\n<INPUT Type=\"text\" Name=\"7QField-1-1\" Value=\"n41\"",
                 "<DIV CLASS=xA>\r\n<INPUT Type=\"submit\" Name=\"7QVar.bOK\" Value=\"Save\">",
                 "Name=\"7QField-1-2\" Value=\"2041\"",
                 "DIV.xD { position: absolute; top: 250px; left: 10px; height: 20px; width: 190px; border: solid ",
                 "<DIV CLASS=xD>\r\n<B></B></DIV>",
             })
            EXPECT_TRUE(Has(page, part)) << part << "\n" << page;

        // A value the field's type refuses is told with the form's message; nothing saved.
        page = post("7QField-1-2=abc&7QVar.bOK=Save");
        EXPECT_TRUE(Has(page, "The value must be a long integer")) << page;
        EXPECT_TRUE(Has(page, "Name=\"7QField-1-2\" Value=\"2041\"")) << page;
        EXPECT_TRUE(Has(page, "<P><B>The value must be a long integer")) << page;
        // The browser that places blocks has it below them, where none covers it.
        ASSERT_EQ(webtest::Curl("-A 'Mozilla/5.0 (X11)' --data-raw '7QField-1-2=abc&7QVar.bOK=Save' '" + pageBase +
                                    action + "'",
                                body),
                  "200");
        page = text();
        const size_t told = page.find("<DIV CLASS=xEND>\r\n<B>\r\nThe value must be a long integer");
        EXPECT_NE(told, std::string::npos) << page;
        EXPECT_GT(told, page.find("<DIV CLASS=xD>")) << page;
        EXPECT_FALSE(Has(page, "<P><B>The value")) << page;
        // An empty mandatory field refuses the accept.
        page = post("7QField-1-1=&7QField-1-2=5&7QVar.bOK=Save");
        EXPECT_TRUE(Has(page, "must be filled in.")) << page;
        EXPECT_TRUE(Has(page, "Name=\"7QField-1-2\" Value=\"5\"")) << page;

        // Every kind of object answered, then the next page: nothing is saved yet.
        page = post("7QField-1-1=Zed&7QField-1-2=77&7QField-1-3=on&7Qradio.r=rA1&7QVar.cbUrgent=on&"
                    "7QVar.vNote=b+%26+%3Cc&7QVar.bMore=More");
        EXPECT_TRUE(Has(page, "Second page")) << page;
        EXPECT_FALSE(Has(page, "7QField-1-1")) << page;
        // Back on the first page, the answers are there: the objects of the page the
        // browser did not show kept their values.
        page = post("7QVar.bBack=Back");
        for (const char* part : {
                 "Name=\"7QField-1-1\" Value=\"Zed\"",
                 "Name=\"7QField-1-2\" Value=\"77\"",
                 "Name=\"7QField-1-3\" Value=\"on\" checked>Yes",
                 "Name=\"7QVar.vNote\" Value=\"b &#38; &#60;c\"",
                 "Name=\"7QVar.cbUrgent\" Value=\"on\" checked>Urgent",
                 "Value=\"rA1\" checked>Red",
                 "Value=\"rA2\">Blue",
             })
            EXPECT_TRUE(Has(page, part)) << part << "\n" << page;
        // The tab's links turn the pages without posting the page: nothing of it changes.
        const size_t tab = page.find("<A HREF=\"7QTAB/7QVar.tPages=2\"");
        ASSERT_NE(tab, std::string::npos) << page;
        EXPECT_NE(page.find("Main  <A HREF"), std::string::npos) << page;
        ASSERT_EQ(webtest::CurlUrl(pageBase + page.substr(tab + 9, page.find('"', tab + 9) - tab - 9), body), "200");
        page = text();
        EXPECT_TRUE(Has(page, "Second page")) << page;
        const size_t back = page.find("<A HREF=\"7QTAB/7QVar.tPages=1\"");
        ASSERT_NE(back, std::string::npos) << page;
        ASSERT_EQ(webtest::CurlUrl(pageBase + page.substr(back + 9, page.find('"', back + 9) - back - 9), body),
                  "200");
        page = text();
        EXPECT_TRUE(Has(page, "Name=\"7QVar.cbUrgent\" Value=\"on\" checked>Urgent")) << page;
        EXPECT_TRUE(Has(page, "Name=\"7QField-1-1\" Value=\"Zed\"")) << page;

        // Saved: the entry ends, and so does this context, which has no menu bar. A
        // browser sends the checked "Yes" again (a Boolean not sent is false).
        page = post("7QField-1-3=on&7QVar.bOK=Save");
        EXPECT_FALSE(Has(page, "7Qdataentry")) << page;

        // In a new context the saved record is the first, loaded again.
        ASSERT_NO_FATAL_FAILURE(show("Again", true));
        page = text();
        EXPECT_TRUE(Has(page, "Name=\"7QField-1-1\" Value=\"Zed\"")) << page;
        EXPECT_TRUE(Has(page, "Name=\"7QField-1-2\" Value=\"1077\"")) << page;
        // The second record, shown through its link, is deleted by its button.
        const size_t link = page.find("<A HREF=\"/7Qdisprec/2/");
        ASSERT_NE(link, std::string::npos) << page;
        ASSERT_EQ(webtest::CurlUrl(base + page.substr(link + 9, page.find('"', link + 9) - link - 9), body), "200");
        EXPECT_TRUE(Has(text(), "Value=\"n42\"")) << text();
        post("7QVar.bDel=Remove");

        // A new record in the form: the load event's value, then the posted ones, saved.
        ASSERT_NO_FATAL_FAILURE(show("New", true));
        page = text();
        EXPECT_TRUE(Has(page, "Name=\"7QField-1-1\" Value=\"\"")) << page;
        EXPECT_TRUE(Has(page, "Name=\"7QField-1-2\" Value=\"1000\"")) << page;
        page = post("7QField-1-1=Neu&7QVar.bOK=Save");
        EXPECT_FALSE(Has(page, "7Qdataentry")) << page;

        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Finish(60), 0) << program.Errors();
    }

    const testsupport::ChildOutcome out = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string all;
        for (int32_t record : SelectionRecords(1))
            all += StoredText(record, 1) + "," + StoredText(record, 2) + "," + StoredText(record, 3) + ";";
        testsupport::ChildReport("records", all);
    });
    EXPECT_EQ(out.Text("records"), "Zed,77,1;Neu,1000,0;");
}

// Served without contexts (the default 'wcgi'), a method's record entry has no browser
// to wait for: the method ends there, and the request is answered at once (a method
// that ran and sent no page answers 200 with an empty page).
TEST_F(WebFormPageRoadTest, WithoutContextsARecordEntryEndsTheMethod)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Number", kFieldLongValue, 0, 0 },
                    { "Flag", kFieldBooleanValue, 0, 0 } });
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle form = StoredInputForm();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        ASSERT_NO_FATAL_FAILURE(StoreFormList(0));
        MethodCodeBuilder show;
        auto create = [&](const std::string& name) {
            show.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
            show.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Alpha(name).Take());
            show.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        };
        create("before");
        show.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        show.AddLine(TokenLineBuilder().Command(kCmdModifyRecord).Take());
        create("after");
        StoreProjectMethods({ { "Show", &show } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    fs::create_directories(home / "WebFolder");
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    {
        programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
        ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
        const fs::path body = home / "body.html";
        const std::string status =
            webtest::CurlUrl("http://127.0.0.1:" + std::to_string(port) + "/7QACTION/Show", body);
        const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
        EXPECT_EQ(status, "200") << std::string(b.begin(), b.end()) << program.Errors();
        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Finish(60), 0) << program.Errors();
    }
    const testsupport::ChildOutcome out = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string all;
        for (int32_t record : SelectionRecords(1))
            all += StoredText(record, 1) + ";";
        testsupport::ChildReport("records", all);
    });
    EXPECT_EQ(out.Text("records"), "before;");
}

// The demo database served to a browser: its contacts listed in the output form (the
// header texts over the columns they head), a row's link opening the contact in the
// input form, and its OK saving what was posted.
TEST_F(WebFormPageRoadTest, TheDemoListsItsContactsInTheOutputFormAndOpensThemInTheInputForm)
{
    const fs::path demo = home / "examples" / "Demo.7QB";
    const fs::path resources = home / "examples" / "Demo.7QR";
    fs::create_directories(demo.parent_path());
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    {
        // The program makes the demo on its first run.
        programrun::Program make(home.path(), { "--web-port", std::to_string(port), "--demo", demo.string() });
        ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << make.Errors();
        kill(make.Pid(), SIGTERM);
        ASSERT_EQ(make.Finish(60), 0) << make.Errors();
    }
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath(resources.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle off = TbHandleNewZeroed(4); // 'wcgi' 0: served with contexts
        ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
        Handle absolute = TbHandleNewZeroed(4); // 'cook' 0: every URL carries the context
        ASSERT_EQ(noErr, PseudoAddResource(absolute, 0x636F6F6B, -1));
        MethodCodeBuilder list;
        list.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        list.AddLine(TokenLineBuilder().Command(kCmdModifySelection).Take());
        StoreProjectMethods({ { "List", &list } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    for (const fs::path& folder : { home / "WebFolder", home / "examples" / "WebFolder" }) {
        fs::create_directories(folder);
        testsupport::WriteFileBytes(folder / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    }
    {
        programrun::Program program(home.path(), { "--web-port", std::to_string(port), demo.string() });
        ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        const fs::path body = home / "body.html";
        auto text = [&] {
            const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
            return std::string(b.begin(), b.end());
        };
        ASSERT_EQ(webtest::CurlUrl(base + "/start.html", body), "200") << program.Errors();
        const std::string marker = webtest::FirstLinkContext(text());
        ASSERT_FALSE(marker.empty()) << text();
        ASSERT_EQ(webtest::CurlUrl(base + "/7QMethod/List" + marker, body), "200") << program.Errors();
        std::string page = text();
        for (const char* part : {
                 "<TITLE>Display Selection: Output</TITLE>",
                 "<TH>\r\n</TH>\r\n<TH>Name\r\n</TH>\r\n<TH>City\r\n</TH>\r\n<TH>Phone\r\n</TH>",
                 "<TD>Ada Byron\r\n</TD>\r\n<TD>London\r\n</TD>\r\n<TD>+44 20 7946 0001\r\n</TD>",
             })
            EXPECT_TRUE(Has(page, part)) << part << "\n" << page;
        const size_t link = page.find("<A Href=\"/7Qdisprec/1/");
        ASSERT_NE(link, std::string::npos) << page;
        ASSERT_EQ(webtest::CurlUrl(base + page.substr(link + 9, page.find('"', link + 9) - link - 9), body), "200");
        page = text();
        for (const char* part : {
                 "<TITLE>Data Entry: Input</TITLE>",
                 "Name:",
                 "Name=\"7QField-1-1\" Value=\"Ada Byron\"",
                 "<INPUT Type=\"checkbox\" Name=\"7QField-1-4\">Favourite",
                 "<INPUT Type=\"submit\" Name=\"7QVar.bOK\" Value=\"OK\">",
             })
            EXPECT_TRUE(Has(page, part)) << part << "\n" << page;
        EXPECT_FALSE(Has(page, "<BASE")) << page;
        const size_t at = page.find("Action=\"/7Qdataentry/1/");
        ASSERT_NE(at, std::string::npos) << page;
        const std::string action = page.substr(at + 8, page.find('"', at + 8) - at - 8);
        EXPECT_NE(action.find("/%23%23"), std::string::npos) << action;
        ASSERT_EQ(webtest::Curl("--data-raw '7QField-1-2=Paris&7QField-1-4=on&7QVar.bOK=OK' '" + base + action + "'",
                                body),
                  "200");
        // The entry ended: the list again, with the change.
        page = text();
        EXPECT_TRUE(Has(page, "<TD>Paris\r\n</TD>")) << page;
        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Finish(60), 0) << program.Errors();
    }
    structure = demo.string();
    const testsupport::ChildOutcome out = RunInNewProcess([] {
        SelectAllRecords(1);
        const std::vector<int32_t> records = SelectionRecords(1);
        testsupport::ChildReport("first", records.empty() ? std::string("none")
                                                          : StoredText(records[0], 1) + "," + StoredText(records[0], 2) +
                                                                "," + StoredText(records[0], 4));
    });
    EXPECT_EQ(out.Text("first"), "Ada Byron,Paris,1");
}

// A picture field of the input form, its record stored by an earlier run, and a picture
// of the form's own: the page shows both through the images' own URLs, relative to the
// page's BASE.
TEST_F(WebFormPageRoadTest, TheFormPageShowsThePictureFieldsRecordAndTheFormsOwnPicture)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 }, { "Pict", kFieldPicture, 0, 0 } });
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        LayoutEditor e;
        e.fPages.lastPage = 1;
        e.fPages.pages.assign(2, { nullptr, nullptr });
        auto* name = new FieldObject(&e);
        name->fTableNumber = 1;
        name->fFieldNumber = 1;
        name->fBounds = { 10, 10, 30, 200 };
        auto* pict = new FieldObject(&e);
        pict->fTableNumber = 1;
        pict->fFieldNumber = 2;
        pict->fBounds = { 40, 10, 80, 100 };
        name->SetNext(pict);
        pict->SetPrevious(name);
        // A picture of the form's own, stored with it.
        auto* logo = new ImageObject(&e);
        logo->fBounds = { 90, 10, 100, 30 };
        logo->SetPicture(RedOverBlue());
        pict->SetNext(logo);
        logo->SetPrevious(pict);
        e.fPages.pages[1] = { name, logo };
        Handle form = TbHandleNew(0);
        ASSERT_TRUE(e.Save(form));
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        ASSERT_NO_FATAL_FAILURE(StoreFormList(0));
        Handle off = TbHandleNewZeroed(4); // 'wcgi' 0: served with contexts
        ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
        MethodCodeBuilder show;
        show.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        show.AddLine(TokenLineBuilder().Command(kCmdModifyRecord).Take());
        StoreProjectMethods({ { "Show", &show } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    // The record: a picture of two halves, red over blue.
    const testsupport::ChildOutcome made = RunInNewProcess([] {
        Handle picture = RedOverBlue();
        bool saved = picture != nullptr && LoadRecordImage(kRecordNew, 1, false, false, nullptr);
        saved = saved && SetRecordFieldBytes(TableState(1).image, 2, *picture, TbHandleGetSize(picture));
        TableState(1).modified = 1;
        saved = saved && SaveRecord(1, nullptr, false) == 0;
        UnloadRecord(1);
        RequestCacheFlush(false);
        if (picture)
            TbHandleDispose(picture);
        testsupport::ChildReport("saved", saved);
    });
    ASSERT_TRUE(made.Bool("saved"));
    fs::create_directories(home / "WebFolder");
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
    ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const fs::path body = home / "body.html";
    auto text = [&] {
        const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
        return std::string(b.begin(), b.end());
    };
    ASSERT_EQ(webtest::CurlUrl(base + "/start.html", body), "200") << program.Errors();
    const std::string marker = webtest::FirstLinkContext(text());
    ASSERT_FALSE(marker.empty()) << text();
    ASSERT_EQ(webtest::CurlUrl(base + "/7QMethod/Show" + marker, body), "200") << program.Errors();
    const std::string page = text();
    EXPECT_TRUE(Has(page, "Name=\"7QField-1-1\" Value=\"\"")) << page;
    const size_t baseAt = page.find("<BASE HREF=\"");
    ASSERT_NE(baseAt, std::string::npos) << page;
    const std::string pageBase = page.substr(baseAt + 12, page.find('"', baseAt + 12) - baseAt - 12);
    const size_t img = page.find("<IMG Src=\"7Qimg/7QField-1-2*0/");
    ASSERT_NE(img, std::string::npos) << page;
    const std::string src = page.substr(img + 10, page.find('"', img + 10) - img - 10);
    ASSERT_EQ(webtest::CurlUrl(pageBase + src, body), "200") << program.Errors();
    ASSERT_NO_FATAL_FAILURE(ExpectRedOverBlue(testsupport::ReadFileBytes(body)));
    // The form's own picture, by its object number on the page.
    const size_t own = page.find("<IMG Src=\"7Qimg/7Qlayout/");
    ASSERT_NE(own, std::string::npos) << page;
    const std::string ownSrc = page.substr(own + 10, page.find('"', own + 10) - own - 10);
    ASSERT_EQ(webtest::CurlUrl(pageBase + ownSrc, body), "200") << program.Errors();
    ASSERT_NO_FATAL_FAILURE(ExpectRedOverBlue(testsupport::ReadFileBytes(body)));
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

// A method sets the list page's limits before it shows the selection: five rows a
// page, links to the first two pages only, each row marked by the program's arrow;
// a second context marks its rows with a picture of the structure and shows them all.
TEST_F(WebFormPageRoadTest, AMethodSetsTheRowsPageLinksAndRowMarkOfTheListPage)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        // The list form: the name and a variable in the detail band between the lines at
        // 20 and 50; its method, for the rows shown (event 8), gives the variable the
        // row's name and a mark.
        LayoutEditor e;
        e.fProperties.formFlags[0] = uint32_t(Events({ 5, 8 }));
        e.fPages.lastPage = 1;
        e.fPages.pages.assign(2, { nullptr, nullptr });
        auto* name = new FieldObject(&e);
        name->fTableNumber = 1;
        name->fFieldNumber = 1;
        name->fBounds = { 25, 10, 45, 200 };
        auto* seen = new VarObject(&e);
        seen->SetDataType(kCtlNonEnterable, true);
        const uint8_t seenName[] = { 5, 'v', 'S', 'e', 'e', 'n' };
        seen->SetVariableName(seenName);
        seen->SetName(seenName);
        seen->fBounds = { 25, 210, 45, 300 };
        name->SetNext(seen);
        seen->SetPrevious(name);
        // Above the header line, two pages of the web folder: one there, one missing.
        auto* intro = new TextObject(&e);
        intro->SetText("{intro.html}", 12);
        intro->fBounds = { 2, 10, 12, 100 };
        auto* missing = new TextObject(&e);
        missing->SetText("{missing.html}", 14);
        missing->fBounds = { 2, 110, 12, 200 };
        seen->SetNext(intro);
        intro->SetPrevious(seen);
        intro->SetNext(missing);
        missing->SetPrevious(intro);
        e.fPages.pages[1] = { name, missing };
        Handle form = TbHandleNew(0);
        ASSERT_TRUE(e.Save(form));
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        MethodCodeBuilder rowMethod;
        rowMethod.AddLine(TokenLineBuilder()
                              .Named(kTokProcessVariable, "vSeen")
                              .Kind(kTokAssign)
                              .Field(1, 1)
                              .Operator(0)
                              .Alpha("!")
                              .Take());
        MethodCode rowCode = rowMethod.Take(true);
        int16_t method = 0;
        ASSERT_EQ(noErr, SaveMethodCode(&method, rowCode));
        DisposeMethodCode(&rowCode);
        ASSERT_NO_FATAL_FAILURE(StoreFormList(method));
        {
            Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
            ASSERT_NE(list, nullptr);
            const int16_t lines[4] = { 0, 20, 50, 0 };
            std::memcpy(*list + kFormListHead + kFormEntryListBlockOffset, lines, sizeof lines);
            ASSERT_EQ(noErr, PseudoChangedResource(list));
        }
        Handle off = TbHandleNewZeroed(4); // 'wcgi' 0: served with contexts
        ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
        // The structure's own row mark: a 6 x 4 green picture.
        VOffscreenPainter p(6, 4, 32);
        p.SetFillRGB(0, 0xC0, 0);
        p.PaintRect(0, 0, 6, 4);
        VPictData* data = p.MakePict();
        ASSERT_NE(data, nullptr);
        Handle mark = data->DetachHandle();
        delete data;
        ASSERT_EQ(noErr, PseudoAddResource(mark, "PICT"_os, 700));
        // The records, then the limits, and the selection shown.
        MethodCodeBuilder paged, whole;
        for (int n = 1; n <= 12; ++n) {
            paged.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
            paged.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Alpha("row" + std::to_string(n)).Take());
            paged.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        }
        auto limits = [](MethodCodeBuilder& b, std::vector<int32_t> values) {
            TokenLineBuilder line;
            line.Command(kCmdSetWebConnectionValues).Kind(kTokOpenParen);
            for (size_t i = 0; i < values.size(); ++i) {
                if (i > 0)
                    line.Kind(kTokSeparator);
                line.Long(values[i]);
            }
            b.AddLine(line.Kind(kTokCloseParen).Take());
            b.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
            b.AddLine(TokenLineBuilder().Command(kCmdDisplaySelection).Take());
        };
        limits(paged, { 5, 2 });
        limits(whole, { 0, 20, 700 });
        StoreProjectMethods({ { "Paged", &paged }, { "Whole", &whole } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    fs::create_directories(home / "WebFolder");
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    const std::string intro = "<HTML><HEAD><TITLE>x</TITLE></HEAD><BODY><P>Welcome</P></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "intro.html", std::vector<uint8_t>(intro.begin(), intro.end()));
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
    ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    const fs::path body = home / "body.html";
    auto text = [&] {
        const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
        return std::string(b.begin(), b.end());
    };
    auto context = [&] {
        EXPECT_EQ(webtest::CurlUrl(base + "/start.html", body), "200") << program.Errors();
        return webtest::FirstLinkContext(text());
    };
    auto count = [](const std::string& page, const std::string& part) {
        size_t n = 0;
        for (size_t at = page.find(part); at != std::string::npos; at = page.find(part, at + 1))
            ++n;
        return n;
    };
    std::string marker = context();
    ASSERT_FALSE(marker.empty()) << text();
    ASSERT_EQ(webtest::CurlUrl(base + "/7QMethod/Paged" + marker, body), "200") << program.Errors();
    std::string page = text();
    const std::string number = marker.substr(marker.find("%23%23") + 6);
    const std::string arrow = "\"><IMG Src=\"/7Qimg/7Qtrueres/996\" Width=\"16\" Height=\"16\" Border=\"0\"></A>";
    EXPECT_TRUE(Has(page, "<TD><A Href=\"/7Qdisprec/1/%23%23" + number + arrow)) << page;
    EXPECT_EQ(count(page, "/7Qtrueres/996"), 5u) << page;
    // A text naming a page of the web folder is that page, as the page reader includes
    // it in a context; a page that is not there is a rule.
    EXPECT_TRUE(Has(page, "<P>Welcome</P>")) << page;
    EXPECT_TRUE(Has(page, "------------------------\r\n")) << page;
    EXPECT_FALSE(Has(page, "{missing.html}")) << page;
    // The form method ran for each row shown, with its record.
    EXPECT_TRUE(Has(page, "<TD>row1!\r\n</TD>")) << page;
    EXPECT_TRUE(Has(page, "<TD>row5!\r\n</TD>")) << page;
    EXPECT_TRUE(Has(page, "row5")) << page;
    EXPECT_FALSE(Has(page, "row6")) << page;
    EXPECT_TRUE(Has(page, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\">")) << page;
    // Three pages of rows, links to the first two: this one is a plain number.
    EXPECT_TRUE(Has(page, "1 <A Href=\"/7QDisplaySel/2/%23%23" + number + "\">2</A> ")) << page;
    EXPECT_FALSE(Has(page, "/7QDisplaySel/3/")) << page;
    ASSERT_EQ(webtest::CurlUrl(base + "/7QDisplaySel/2" + marker, body), "200") << program.Errors();
    page = text();
    EXPECT_TRUE(Has(page, "row6")) << page;
    EXPECT_TRUE(Has(page, "row10")) << page;
    EXPECT_FALSE(Has(page, "row11")) << page;
    EXPECT_TRUE(Has(page, "<A Href=\"/7QDisplaySel/1/%23%23" + number + "\">1</A> 2 ")) << page;
    // A browser that places blocks gets the page as HTML 4.0; its rows are the same.
    ASSERT_EQ(webtest::Curl("-A 'Mozilla/5.0 (X11)' '" + base + "/7QDisplaySel/1" + marker + "'", body), "200");
    page = text();
    EXPECT_TRUE(Has(page, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Final//EN\">")) << page;
    EXPECT_TRUE(Has(page, "<TD>row1!\r\n</TD>")) << page;
    // The arrow is the program's own picture.
    ASSERT_EQ(webtest::CurlUrl(base + "/7Qimg/7Qtrueres/996", body), "200") << program.Errors() << text();
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(body);
    host::PixelImage image;
    std::string reason;
    ASSERT_TRUE(host::DecodeImage(bytes.data(), bytes.size(), image, &reason)) << reason;
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 16);
    // White around, navy inside (the answer's colours may be rounded).
    auto channels = [](uint32_t c) { return std::vector<int> { int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF) }; };
    for (int c : channels(image.pixels[0]))
        EXPECT_GT(c, 220);
    const std::vector<int> tip = channels(image.pixels[size_t(7 * 16 + 6)]);
    EXPECT_LT(tip[0], 60);
    EXPECT_LT(tip[1], 60);
    EXPECT_GT(tip[2], 90);

    // Another context: every row on one page, no links, the structure's mark.
    marker = context();
    ASSERT_FALSE(marker.empty()) << text();
    ASSERT_EQ(webtest::CurlUrl(base + "/7QMethod/Whole" + marker, body), "200") << program.Errors();
    page = text();
    EXPECT_EQ(count(page, "<IMG Src=\"/7Qimg/7qres/700\" Width=\"6\" Height=\"4\" Border=\"0\">"), 12u) << page;
    EXPECT_TRUE(Has(page, "row12")) << page;
    EXPECT_FALSE(Has(page, "7QDisplaySel")) << page;
    ASSERT_EQ(webtest::CurlUrl(base + "/7Qimg/7qres/700", body), "200") << program.Errors();
    bytes = testsupport::ReadFileBytes(body);
    ASSERT_TRUE(host::DecodeImage(bytes.data(), bytes.size(), image, &reason)) << reason;
    EXPECT_EQ(image.width, 6);
    EXPECT_EQ(image.height, 4);
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

} // namespace

namespace {

constexpr int16_t kCmdConfirmText = 162;
constexpr int16_t kCmdRequestText = 163;

// The page of a dialog served to a browser: its "<FORM" action (as posted, with the
// context in it) and whether it is the dialog's.
std::string DialogAction(const std::string& page)
{
    const size_t at = page.find("<FORM Method=\"POST\" Action=\"");
    if (at == std::string::npos)
        return {};
    const size_t from = at + 28;
    return page.substr(from, page.find('"', from) - from);
}

} // namespace

// A method run in a context asks its question in the program's own dialogs (REQUEST,
// CONFIRM): the browser gets the dialog as a page, posts its answer (an entry and the
// OK button), and the method goes on with it; a cancelled one goes on with no answer, one never answered
// stops the method. The next run of the program reads what the method saved.
TEST_F(WebFormPageRoadTest, AMethodsDialogIsAPageAndTheBrowserAnswersIt)
{
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle off = TbHandleNewZeroed(4); // 'wcgi' 0: served with contexts
        ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
        Handle absolute = TbHandleNewZeroed(4); // 'cook' 0: every URL carries the context
        ASSERT_EQ(noErr, PseudoAddResource(absolute, 0x636F6F6B, -1));
        Handle log = TbHandleNewZeroed(4); // 'wlog' 1: the request log is kept
        const int32_t on = 1;
        std::memcpy(*log, &on, 4);
        ASSERT_EQ(noErr, PseudoAddResource(log, 0x776c6f67, -1));
        // CREATE RECORD; [T]Name := REQUEST("Your name?"; "nobody"); SAVE RECORD
        MethodCodeBuilder ask;
        ask.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
        ask.AddLine(TokenLineBuilder()
                        .Field(1, 1)
                        .Kind(kTokAssign)
                        .Command(kCmdRequestText)
                        .Kind(kTokOpenParen)
                        .Alpha("Your name?")
                        .Kind(kTokSeparator)
                        .Alpha("nobody")
                        .Kind(kTokCloseParen)
                        .Take());
        ask.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        // CONFIRM("Write it?"); If (OK = 1) CREATE RECORD; [T]Name := "sure"; SAVE RECORD
        MethodCodeBuilder sure;
        sure.AddLine(TokenLineBuilder()
                         .Command(kCmdConfirmText)
                         .Kind(kTokOpenParen)
                         .Alpha("Write it?")
                         .Kind(kTokCloseParen)
                         .Take());
        sure.AddLine(TokenLineBuilder().Kind(kTokIf).Named(kTokProcessVariable, "OK").Operator(6).Long(1).Take());
        sure.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
        sure.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Alpha("sure").Take());
        sure.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        sure.AddLine(TokenLineBuilder().Kind(kTokEndIf).Take());
        StoreProjectMethods({ { "Ask", &ask }, { "Sure", &sure } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    fs::create_directories(home / "WebFolder");
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    {
        programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
        ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        const fs::path body = home / "body.html";
        auto text = [&] {
            const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
            return std::string(b.begin(), b.end());
        };
        const char* kEntry = "<INPUT Type=\"text\" Name=\"7QVar.Ent0\" Value=\"nobody\"";
        const char* kOK = "<INPUT Type=\"submit\" Name=\"7QVar.bOK\" Value=\"OK\">";
        struct Case {
            const char* method;
            const char* question; // on the dialog's page
            const char* input;    // the page's input for the answer
            const char* answer;   // posted to it
        };
        std::vector<std::string> answers; // the request line of each answer posted
        for (const Case& c : { Case { "Ask", "Your name?", kEntry, "7QVar.Ent0=Ada&7QVar.bOK=OK" },
                               Case { "Ask", "Your name?", kEntry, "7QVar.bCancel=Cancel" },
                               Case { "Sure", "Write it?", kOK, "7QVar.bOK=OK" },
                               Case { "Sure", "Write it?", kOK, "7QVar.bCancel=Cancel" } }) {
            SCOPED_TRACE(std::string(c.method) + ": " + c.answer);
            ASSERT_EQ(webtest::CurlUrl(base + "/start.html", body), "200") << program.Errors();
            const std::string marker = webtest::FirstLinkContext(text());
            ASSERT_FALSE(marker.empty()) << text();
            ASSERT_EQ(webtest::CurlUrl(base + "/7QMethod/" + c.method + marker, body), "200") << program.Errors();
            const std::string page = text();
            EXPECT_TRUE(Has(page, "<TITLE>7Q Dialog</TITLE>")) << page;
            EXPECT_TRUE(Has(page, c.question)) << page;
            EXPECT_TRUE(Has(page, c.input)) << page;
            const std::string action = DialogAction(page);
            ASSERT_FALSE(action.empty()) << page;
            // Another request of the context meanwhile shows the dialog again.
            ASSERT_EQ(webtest::CurlUrl(base + "/7QHome" + marker, body), "200") << program.Errors();
            EXPECT_TRUE(Has(text(), "<TITLE>7Q Dialog</TITLE>")) << text();
            EXPECT_EQ(DialogAction(text()), action) << text();
            // The method goes on with the answer and ends; it sent no page of its own, and
            // ran: the answer is an empty page, as for any method that ran and sent none.
            const std::string status =
                webtest::Curl("--data-raw '" + std::string(c.answer) + "' '" + base + action + "'", body);
            EXPECT_EQ(status, "200") << text() << program.Errors();
            answers.push_back("POST " + action + " HTTP/1.1\" 200 ");
        }
        // A dialog nobody answers: the program's end stops the method there, it does
        // not go on as if cancelled (no third record).
        ASSERT_EQ(webtest::CurlUrl(base + "/start.html", body), "200") << program.Errors();
        const std::string marker = webtest::FirstLinkContext(text());
        ASSERT_EQ(webtest::CurlUrl(base + "/7QMethod/Ask" + marker, body), "200") << program.Errors();
        EXPECT_TRUE(Has(text(), "<TITLE>7Q Dialog</TITLE>")) << text();
        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Finish(60), 0) << program.Errors();

        // Every request has one line in the log the program wrote, the answers the
        // dialogs took included; the dialog's pages are logged when they are sent.
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(home / "WebLog.txt");
        const std::string logged(bytes.begin(), bytes.end());
        auto count = [&](const std::string& part) {
            size_t n = 0;
            for (size_t at = logged.find(part); at != std::string::npos; at = logged.find(part, at + 1))
                ++n;
            return n;
        };
        for (const std::string& answer : answers)
            EXPECT_EQ(count(answer), 1u) << answer << "\n" << logged;
        EXPECT_EQ(count("\"GET /7QMethod/Ask/%23%23"), 3u) << logged;
        EXPECT_EQ(count("\"GET /7QHome/%23%23"), 4u) << logged;
        // The start pages, the methods, the home pages and the answers, none twice.
        EXPECT_EQ(count(" HTTP/1.1\" "), size_t(5 + 5 + 4 + 4)) << logged;
        EXPECT_EQ(count("\n"), count(" HTTP/1.1\" ")) << logged;
    }
    const testsupport::ChildOutcome out = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string all;
        for (int32_t record : SelectionRecords(1))
            all += StoredText(record, 1) + ";";
        testsupport::ChildReport("records", all);
    });
    EXPECT_EQ(out.Text("records"), "Ada;;sure;");
}


// The user's own copy of the program's resources holds a request dialog with a picture
// and a form method of its own: served in a context, the dialog's page shows the
// picture, which the dialog's process answers while it waits; the form method runs on
// load, at each of the browser's refreshes (its timer event) and on close, and the page
// shows what it did; the answer then goes on as before, and the log has every request.
TEST_F(WebFormPageRoadTest, TheUsersOwnRequestDialogShowsItsPictureAndRunsItsFormMethodOnTheWeb)
{
    std::vector<uint8_t> formMethod;
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        for (OSType type : { OSType(0x77636769), OSType(0x636F6F6B) }) { // 'wcgi' 0, 'cook' 0
            Handle off = TbHandleNewZeroed(4);
            ASSERT_EQ(noErr, PseudoAddResource(off, type, -1));
        }
        Handle log = TbHandleNewZeroed(4); // 'wlog' 1
        const int32_t on = 1;
        std::memcpy(*log, &on, 4);
        ASSERT_EQ(noErr, PseudoAddResource(log, 0x776c6f67, -1));
        // <>trail := ""; CREATE RECORD
        // [T]Name := REQUEST("Your name?"; "nobody") + <>trail; SAVE RECORD
        MethodCodeBuilder ask;
        ask.AddLine(TokenLineBuilder().Named(kTokInterprocessVariable, "trail").Kind(kTokAssign).Alpha("").Take());
        ask.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
        ask.AddLine(TokenLineBuilder()
                        .Field(1, 1)
                        .Kind(kTokAssign)
                        .Command(kCmdRequestText)
                        .Kind(kTokOpenParen)
                        .Alpha("Your name?")
                        .Kind(kTokSeparator)
                        .Alpha("nobody")
                        .Kind(kTokCloseParen)
                        .Operator(0)
                        .Named(kTokInterprocessVariable, "trail")
                        .Take());
        ask.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        StoreProjectMethods({ { "Ask", &ask } });
        // The dialog's form method: mess0 := mess0 + "!"; <>trail := <>trail + "!";
        // SET FORM TIMER(120)
        MethodCodeBuilder mark;
        for (uint8_t kind : { uint8_t(kTokProcessVariable), uint8_t(kTokInterprocessVariable) }) {
            const char* variable = kind == kTokProcessVariable ? "mess0" : "trail";
            mark.AddLine(TokenLineBuilder()
                             .Named(kind, variable)
                             .Kind(kTokAssign)
                             .Named(kind, variable)
                             .Operator(0)
                             .Alpha("!")
                             .Take());
        }
        mark.AddLine(TokenLineBuilder()
                         .Command(kCmdSetFormTimer)
                         .Kind(kTokOpenParen)
                         .Long(120)
                         .Kind(kTokCloseParen)
                         .Take());
        // As the program's resource files hold it: in file order.
        if (GetByteSwapTemplate(2) == nullptr) {
            ASSERT_EQ(noErr, LoadByteSwapTemplates());
        }
        MethodCode code = mark.Take(true);
        Handle stored = StoredMethodCode(code, true);
        DisposeMethodCode(&code);
        ASSERT_NE(stored, nullptr);
        formMethod.assign(*stored, *stored + TbHandleGetSize(stored));
        TbHandleDispose(stored);
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    programrun::MakeSandbox(home.path());
    {
        // The shipped request dialog with a picture below its entry, in the user's copy.
        const int16_t shipped = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_NE(shipped, kTbResNoFile);
        TbResFileSetCurrent(shipped);
        const uint8_t name[] = { 4, 'A', 's', 'k', '2' };
        Handle stored = TbResourceGetByNameFromCurrentFile("FO7Q"_os, name);
        ASSERT_NE(stored, nullptr);
        int16_t id = 0;
        ResType type = 0;
        Str255 ignored;
        TbResourceGetInfo(stored, &id, &type, ignored);
        LayoutEditor e;
        ASSERT_EQ(e.LoadForm(stored), 0);
        TbResFileClose(shipped);
        ASSERT_GE(e.fPages.pages.size(), 2u);
        auto* image = new ImageObject(&e);
        image->fBounds = TbRect { 104, 16, 114, 36 };
        const uint8_t imageName[] = { 4, 'l', 'o', 'g', 'o' };
        image->SetName(imageName);
        image->fDisplayMode = 1;
        image->SetPicture(RedOverBlue());
        ASSERT_NE(image->Picture(), nullptr);
        auto& [first, last] = e.fPages.pages[1];
        image->SetPrevious(last);
        if (last)
            last->SetNext(image);
        else
            first = image;
        last = image;
        // Its method runs on load, on close and on the timer only.
        e.fProperties.formFlags[0] = uint32_t(Events({ 1, 24, 27 }));
        e.fProperties.formFlags[1] = 0;
        Handle form = TbHandleNew(0);
        ASSERT_TRUE(e.Save(form));
        const fs::path overlay = home / "config" / "7Q" / "Res7Q.RSR";
        fs::create_directories(overlay.parent_path());
        TbResFileCreateByName(overlay.string());
        const int16_t own = TbResFileOpenByName(overlay.string(), kTbResPermReadWrite);
        ASSERT_NE(own, kTbResNoFile);
        TbResFileSetCurrent(own);
        TbResourceAdd(form, "FO7Q"_os, id, name);
        ASSERT_EQ(TbResErrorGet(), noErr);
        Handle method = TbHandleNew(int32_t(formMethod.size()));
        std::memcpy(*method, formMethod.data(), formMethod.size());
        const uint8_t noName[] = { 0 };
        TbResourceAdd(method, "CC7Q"_os, id, noName);
        ASSERT_EQ(TbResErrorGet(), noErr);
        TbResFileClose(own);
    }
    fs::create_directories(home / "WebFolder");
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    const uint16_t port = webtest::FreePort();
    std::string src;
    {
        programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
        ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        const fs::path body = home / "body.html";
        auto text = [&] {
            const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
            return std::string(b.begin(), b.end());
        };
        ASSERT_EQ(webtest::CurlUrl(base + "/start.html", body), "200") << program.Errors();
        const std::string marker = webtest::FirstLinkContext(text());
        ASSERT_FALSE(marker.empty()) << text();
        ASSERT_EQ(webtest::CurlUrl(base + "/7QMethod/Ask" + marker, body), "200") << program.Errors();
        const std::string page = text();
        EXPECT_TRUE(Has(page, "<TITLE>7Q Dialog</TITLE>")) << page;
        EXPECT_TRUE(Has(page, "Your name?!\r\n")) << "the load event ran: " << page;
        // The timer it set makes the page refresh itself.
        EXPECT_TRUE(Has(page, "<BODY onload=\"wtimer=window.setTimeout('fdrefresh()',2000)\">")) << page;
        EXPECT_TRUE(Has(page, "\tlocation.href=\"/7QREFRESH" + marker + "\";")) << page;
        const std::string action = DialogAction(page);
        ASSERT_FALSE(action.empty()) << page;
        src = FirstImage(page);
        ASSERT_TRUE(Has(src, "/7Qimg/7Qlayout/")) << page;
        // Fetched twice: the dialog waits on after each.
        for (int fetch = 0; fetch < 2; ++fetch) {
            ASSERT_EQ(webtest::CurlUrl(base + src, body), "200") << program.Errors();
            ASSERT_NO_FATAL_FAILURE(ExpectRedOverBlue(testsupport::ReadFileBytes(body)));
        }
        // Each refresh is the form's timer event; the dialog's page follows it.
        for (const char* shown : { "Your name?!!\r\n", "Your name?!!!\r\n" }) {
            ASSERT_EQ(webtest::CurlUrl(base + "/7QRefresh" + marker, body), "200") << program.Errors();
            EXPECT_TRUE(Has(text(), shown)) << text();
            EXPECT_EQ(DialogAction(text()), action) << text();
        }
        const std::string status =
            webtest::Curl("--data-raw '7QVar.Ent0=Ada&7QVar.bOK=OK' '" + base + action + "'", body);
        EXPECT_EQ(status, "200") << text() << program.Errors();
        kill(program.Pid(), SIGTERM);
        EXPECT_EQ(program.Finish(60), 0) << program.Errors();
    }
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(home / "WebLog.txt");
    const std::string logged(bytes.begin(), bytes.end());
    size_t pictures = 0;
    for (size_t at = logged.find("\"GET " + src + " HTTP/1.1\" 200 "); at != std::string::npos;
         at = logged.find("\"GET " + src + " HTTP/1.1\" 200 ", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 2u) << logged;
    EXPECT_TRUE(Has(logged, "\"POST /7Qdataentry/")) << logged;
    const testsupport::ChildOutcome out = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string all;
        for (int32_t record : SelectionRecords(1))
            all += StoredText(record, 1) + ";";
        testsupport::ChildReport("records", all);
    });
    // The method ran on load, at the two refreshes and on close: four marks.
    EXPECT_EQ(out.Text("records"), "Ada!!!!;");
}
