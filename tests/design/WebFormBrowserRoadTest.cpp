// A table's input form loaded by a real browser from the built 7q over 127.0.0.1:
// headless Chromium lays the page of positioned blocks out with no script error and
// the form's picture where the form puts it; the answer built from the page's own
// inputs is posted, and the next run of the program reads what it saved. A post
// reaches only what the form lets its user change.
#include "tests/design/FormListFixture.h"
#include "tests/engine/database/DatabaseRunFixture.h"
#include "tests/language/commands/ProjectMethodRecord.h"

#include "design/formeditor/FormResource.h"
#include "design/formobjects/EditableObject.h"
#include "design/formobjects/FieldObject.h"
#include "design/formobjects/ImageObject.h"
#include "design/formobjects/LayoutObject.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "engine/database/CurrentSelections.h"
#include "engine/records/CacheManager.h"
#include "engine/records/CurrentRecord.h"
#include "engine/records/EngineProcess.h"
#include "engine/records/RecordSave.h"
#include "forms/runtime/FormRef.h"
#include "forms/runtime/VFormObject_Control.h"
#include "framework/graphics/VOffscreenPainter.h"
#include "framework/graphics/VPicture.h"
#include "host/Imaging.h"
#include "language/code/FieldReferences.h"
#include "language/commands/RecordCommands.h"
#include "language/runtime/FieldConversion.h"
#include "language/runtime/TokenisedCode.h"
#include "net/web/WebTextConversions.h"
#include "storage/PseudoResources.h"

#include "tests/app/ProgramRun.h"
#include "tests/net/web/HttpAnswers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace dbrun;

// Both tests store a form in a structure file, start the program as a web server on a free
// loopback port, and check its pages as raw HTML fetched with curl and as Chromium shows them. The
// first builds a post from the inputs in the browser's DOM, sends it with curl, and reads the
// saved records in a new process. The second checks a list form's background in the HTML and in
// the pixels of a screenshot. The order counts: the structure is closed before another process
// opens it, and the first test stops the server before it reads the records back.
constexpr int16_t kFormId = 3;

// A picture of two halves, red over blue, 20 wide and 10 high.
Handle RedOverBlue()
{
    VOffscreenPainter p(20, 10, 32);
    p.SetFillRGB(0xFF, 0, 0);
    p.PaintRect(0, 0, 20, 5);
    p.SetFillRGB(0, 0, 0xFF);
    p.PaintRect(0, 5, 20, 5);
    VPictData* data = p.MakePict();
    // The picture is taken out of its wrapper before the wrapper is deleted, so the handle
    // outlives it and passes to the caller. With no picture made the result is null.
    Handle picture = data ? data->DetachHandle() : nullptr;
    delete data;
    return picture;
}

// The input form: a text, the name to enter, the number and the Boolean shown only, a
// variable to enter, the form's picture; no button of its own.
Handle StoredForm()
{
    LayoutEditor e;
    e.fPages.lastPage = 1;
    // Two entries, numbered 0 and 1: entry 0 stays empty, and the objects are linked into page 1
    // below.
    e.fPages.pages.assign(2, { nullptr, nullptr });
    std::vector<std::pair<LayoutObject*, TbRect>> placed;
    auto* label = new TextObject(&e);
    label->SetText("Name:", 5);
    // Rectangles are given as top, left, bottom, right: this label is 15 high and 50 wide.
    placed.push_back({ label, { 10, 10, 25, 60 } });
    // Places a field of table 1. Limits count only when least is below most, so the defaults 0 and
    // 0 mean none. Attributes are made only for a field that is shown only or limited: field 1
    // gets none, field 2 gets enterable 0, and field 5 gets enterable 1 with the bounds 1 and 10.
    auto field = [&](int16_t number, TbRect r, const char* format, bool enterable, double least = 0,
                     double most = 0) {
        auto* o = new FieldObject(&e);
        o->fTableNumber = 1;
        o->fFieldNumber = number;
        if (format)
            o->SetDisplayFormat(format);
        if (!enterable || least < most) {
            Handle a = NewEntryAttributes();
            AttributesOf(a)->enterable = enterable ? 1 : 0;
            if (least < most) {
                AttributesOf(a)->minimum.kind = AttributesOf(a)->maximum.kind = EntryBound::kReal;
                AttributesOf(a)->minimum.SetReal(least);
                AttributesOf(a)->maximum.SetReal(most);
            }
            o->SetAttributes(a);
        }
        placed.push_back({ o, r });
    };
    // Field 4 gets no object, so the test can later post to it as a field the form doesn't offer.
    field(1, { 10, 70, 30, 250 }, nullptr, true);
    field(2, { 40, 70, 60, 250 }, nullptr, false);
    field(3, { 70, 70, 90, 250 }, "Paid", false);
    // A count the browser checks against its limits when it is left.
    field(5, { 160, 70, 180, 250 }, nullptr, true, 1, 10);
    auto* note = new VarObject(&e);
    note->SetDataType(kCtlEnterable, true);
    const uint8_t name[] = { 5, 'v', 'N', 'o', 't', 'e' };
    note->SetVariableName(name);
    placed.push_back({ note, { 100, 70, 120, 250 } });
    auto* logo = new ImageObject(&e);
    logo->SetPicture(RedOverBlue());
    placed.push_back({ logo, { 130, 10, 150, 50 } });
    LayoutObject* last = nullptr;
    int n = 0;
    // Names the objects o1 to o7 in the order they were placed and links them both ways. The first
    // becomes the head of page 1, and the page's tail moves on with each object, so it ends at the
    // picture.
    for (auto& [o, r] : placed) {
        const std::string named = "o" + std::to_string(++n);
        uint8_t pascal[32] = { uint8_t(named.size()) };
        std::memcpy(pascal + 1, named.data(), named.size());
        o->SetName(pascal);
        o->fBounds = r;
        if (last) {
            last->SetNext(o);
            o->SetPrevious(last);
        } else {
            e.fPages.pages[1].first = o;
        }
        e.fPages.pages[1].second = last = o;
    }
    // Save fills this empty handle. If it fails the handle is disposed of here and the caller gets
    // null; otherwise the caller owns it.
    Handle h = TbHandleNew(0);
    if (!e.Save(h)) {
        TbHandleDispose(h);
        return nullptr;
    }
    return h;
}


// Reads one field of a record of table 1 as text. The "?" stays when the record can't be reached
// or the field can't be read or converted, which keeps a failure apart from an empty field. The
// record is unloaded on each path.
std::string StoredText(int32_t record, int16_t field)
{
    std::string text = "?";
    if (GotoRecord(record, 1)) {
        LanguageValueRecord value;
        if (ReadFieldOperand(FieldOperand { 1, field }, value) == noErr) {
            if (Handle h = ValueToTextHandle(value, false, nullptr)) {
                // The length comes from the handle's size, as the text isn't taken to end in a
                // zero.
                text.assign(*h, size_t(TbHandleGetSize(h)));
                TbHandleDispose(h);
            }
            ClearValue(value);
        }
    }
    UnloadRecord(1);
    return text;
}

// Makes one shell word of any text. Inside single quotes the shell leaves everything alone, the
// "&" of posted data included; a quote itself closes the word, is added escaped, and opens it
// again, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Headless Chromium on a URL of the loopback; what it printed, its error output with it
// (its console lines among them).
std::string Chromium(const fs::path& profile, const std::vector<std::string>& arguments)
{
    // The time limit ends a browser that hangs, which would otherwise keep the read loop below
    // waiting. The fixed window size, the scale factor of 1 and the hidden scroll bars let the
    // tests look up form coordinates directly as pixels of the screenshot.
    std::string command = "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
                          "--disable-background-networking --disable-component-update --disable-sync "
                          "--hide-scrollbars --force-device-scale-factor=1 --window-size=800,600 "
                          "--enable-logging=stderr --v=0 --user-data-dir=" +
                          Quoted(profile.string());
    // Chromium refuses to start as root inside its own sandbox.
    if (geteuid() == 0)
        command += " --no-sandbox";
    for (const std::string& a : arguments)
        command += " " + Quoted(a);
    // Sends the error output into the same pipe, which is how the tests find console lines. A
    // dumped DOM is therefore mixed with log lines, and its reader has to search for tags and not
    // parse the whole text.
    command += " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads until the pipe is at its end, in blocks of any length. If the command couldn't be
        // started, the result is empty.
        while (size_t n = fread(buffer, 1, sizeof buffer, p))
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Percent-encodes every byte but letters, digits, "-", "." and "_": a "note" becomes
// a%20%22note%22. The unsigned char matters, as isalnum isn't defined for negative values and
// "%02X" must print two digits, for which hex has just enough room.
std::string UrlEncoded(const std::string& text)
{
    std::string out;
    char hex[4];
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            out += char(c);
        } else {
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Turns the four entities back into characters. "&amp;" comes last, so "&amp;lt;" gives "&lt;" and
// not "<", and each search goes on behind the character just put in, so "&amp;amp;" is decoded
// once, to "&amp;".
std::string HtmlDecoded(std::string text)
{
    for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>> {
             { "&quot;", "\"" }, { "&lt;", "<" }, { "&gt;", ">" }, { "&amp;", "&" } }) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + c.size()))
            text.replace(at, entity.size(), c);
    }
    return text;
}

class WebFormBrowserRoadTest : public DatabaseRunFixture {};

TEST_F(WebFormBrowserRoadTest, ABrowserShowsTheFormAndItsPostedInputsAreSaved)
{
    ASSERT_EQ(testsupport::RunProgram({ "sh", "-c", "command -v chromium >/dev/null" }), 0)
        << "chromium is missing: scripts/setup installs it";
    // The order gives the field numbers used from here on: Name 1, Number 2, Flag 3, Code 4, Count
    // 5. They come back in the page's input names, such as 7QField-1-5 for Count.
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 },
                    { "Number", kFieldLongValue, 0, 0 },
                    { "Flag", kFieldBooleanValue, 0, 0 },
                    { "Code", kFieldAlpha, 10, 0 },
                    { "Count", kFieldLongValue, 0, 0 } });
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        Handle form = StoredForm();
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        // The helper's own fatal checks would only leave the helper; this wrapper makes them end
        // the test as well.
        ASSERT_NO_FATAL_FAILURE(formlist::StoreSingleForm(kFormId));
        Handle off = TbHandleNewZeroed(4); // 'wcgi' 0: served with contexts
        ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
        Handle on = TbHandleNewZeroed(4); // 'wjsc' 1: the page carries its entry checks
        const int32_t one = 1;
        std::memcpy(*on, &one, 4);
        ASSERT_EQ(noErr, PseudoAddResource(on, 0x776A7363, -1));
        MethodCodeBuilder show;
        // Gives vNote a value with quotes in it, to see that they survive inside an HTML
        // attribute, and vSecret a value that the post will try to change.
        show.AddLine(TokenLineBuilder().Named(kTokProcessVariable, "vNote").Kind(kTokAssign).Alpha("a \"note\"").Take());
        show.AddLine(TokenLineBuilder().Named(kTokInterprocessVariable, "vSecret").Kind(kTokAssign).Alpha("safe").Take());
        show.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        show.AddLine(TokenLineBuilder().Command(kCmdModifyRecord).Take());
        // The interprocess variable as the post left it, kept in a record of its own.
        MethodCodeBuilder keep;
        keep.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
        // The builder takes the field before the table, while FieldOperand takes the table first:
        // this is field 4 of table 1, Code. The variable's value thus shows up in the fourth place
        // of the last readout.
        keep.AddLine(TokenLineBuilder().Field(4, 1).Kind(kTokAssign).Named(kTokInterprocessVariable, "vSecret").Take());
        keep.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        StoreProjectMethods({ { "Show", &show }, { "Keep", &keep } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
    // The record shown: its Boolean set, its code not on the form.
    const testsupport::ChildOutcome made = RunInNewProcess([] {
        // Each step runs only if the ones before it succeeded, so a single flag reports the whole
        // chain.
        bool saved = LoadRecordImage(kRecordNew, 1, false, false, nullptr);
        saved = saved && AssignFieldOperand(FieldOperand { 1, 1 }, MakeAlpha(PString("n1"))) == 0;
        saved = saved && AssignFieldOperand(FieldOperand { 1, 2 }, MakeLong(5)) == 0;
        saved = saved && AssignFieldOperand(FieldOperand { 1, 3 }, MakeBoolean(true)) == 0;
        saved = saved && AssignFieldOperand(FieldOperand { 1, 4 }, MakeAlpha(PString("keep"))) == 0;
        // Stored before the form limited it to 1 to 10.
        saved = saved && AssignFieldOperand(FieldOperand { 1, 5 }, MakeLong(50)) == 0;
        saved = saved && SaveRecord(1, nullptr, false) == 0;
        UnloadRecord(1);
        // The flush is requested before this process ends, as the server reads the record in a
        // process of its own.
        RequestCacheFlush(false);
        testsupport::ChildReport("saved", saved);
    });
    ASSERT_TRUE(made.Bool("saved"));
    fs::create_directories(home / "WebFolder");
    // The page has a link because the context marker is read from the first link of the served
    // page.
    const std::string index = "<HTML><BODY><A HREF=\"start.html\">again</A></BODY></HTML>";
    testsupport::WriteFileBytes(home / "WebFolder" / "start.html", std::vector<uint8_t>(index.begin(), index.end()));
    programrun::MakeSandbox(home.path());
    const uint16_t port = webtest::FreePort();
    {
        programrun::Program program(home.path(), { "--web-port", std::to_string(port), structure });
        ASSERT_TRUE(programrun::WaitFor([&] { return webtest::Listening(port); }, 60)) << program.Errors();
        const std::string base = "http://127.0.0.1:" + std::to_string(port);
        const fs::path body = home / "body.html";
        // Each curl call writes its answer to the same file, so text() gives the latest answer; a
        // page needed later is kept as a copy.
        auto text = [&] {
            const std::vector<uint8_t> b = testsupport::ReadFileBytes(body);
            return std::string(b.begin(), b.end());
        };
        ASSERT_EQ(webtest::CurlUrl(base + "/start.html", body), "200") << program.Errors();
        const std::string marker = webtest::FirstLinkContext(text());
        ASSERT_FALSE(marker.empty()) << text();
        ASSERT_EQ(webtest::CurlUrl(base + "/7QMethod/Show" + marker, body), "200") << program.Errors();
        std::string page = text();
        const size_t baseAt = page.find("<BASE HREF=\"");
        ASSERT_NE(baseAt, std::string::npos) << page;
        // 12 is the length of <BASE HREF=" and the address runs to the next quote. The form's
        // relative addresses are joined to it below.
        const std::string pageBase = page.substr(baseAt + 12, page.find('"', baseAt + 12) - baseAt - 12);

        // The browser asks for the shown page again: as a browser that places blocks,
        // it is the page of positioned blocks.
        const fs::path shot = home / "form.png";
        const std::string log =
            Chromium(home / "profile", { "--screenshot=" + shot.string(), pageBase + "7QREFRESH" });
        // A browser that printed nothing would pass these two checks too; the screenshot checked
        // next shows that it ran.
        EXPECT_EQ(log.find("CONSOLE"), std::string::npos) << "the page printed or failed in its scripts:\n" << log;
        EXPECT_EQ(log.find("Uncaught"), std::string::npos) << log;
        std::vector<uint8_t> png = testsupport::ReadFileBytes(shot);
        ASSERT_FALSE(png.empty()) << log << program.Errors();
        host::PixelImage image;
        std::string reason;
        ASSERT_TRUE(host::DecodeImage(png.data(), png.size(), image, &reason)) << reason;
        // The furthest points looked up are x 150 and y 155, so these sizes keep every lookup
        // inside the image.
        ASSERT_GE(image.width, 200);
        ASSERT_GE(image.height, 160);
        // Pixels lie row after row in one array, each a number with red in bits 16 to 23, green in
        // 8 to 15 and blue in the lowest eight.
        auto pixel = [&](int x, int y) { return image.pixels[size_t(y) * size_t(image.width) + size_t(x)]; };
        auto red = [](uint32_t c) { return int(c >> 16 & 0xFF); };
        auto green = [](uint32_t c) { return int(c >> 8 & 0xFF); };
        auto blue = [](uint32_t c) { return int(c & 0xFF); };
        // The picture at (130, 10) to (150, 50): red over blue, white around it.
        for (const auto& [x, y] : std::vector<std::pair<int, int>> { { 15, 133 }, { 45, 137 } }) {
            EXPECT_GT(red(pixel(x, y)), 200) << x << "," << y;
            EXPECT_LT(blue(pixel(x, y)), 60) << x << "," << y;
        }
        for (const auto& [x, y] : std::vector<std::pair<int, int>> { { 15, 147 }, { 45, 143 } }) {
            EXPECT_GT(blue(pixel(x, y)), 200) << x << "," << y;
            EXPECT_LT(red(pixel(x, y)), 60) << x << "," << y;
        }
        // Right of, below and left of the picture. White adds up to 765, so 600 leaves some room
        // for shading.
        for (const auto& [x, y] : std::vector<std::pair<int, int>> { { 60, 140 }, { 30, 155 }, { 5, 140 } }) {
            EXPECT_GT(red(pixel(x, y)) + green(pixel(x, y)) + blue(pixel(x, y)), 600) << x << "," << y;
        }

        // The inputs' frames begin at the objects' left edge (70): the name's at the top
        // of its block (10 to 30), the note's at 100 to 120.
        auto light = [&](int x, int y) { return red(pixel(x, y)) + green(pixel(x, y)) + blue(pixel(x, y)) > 700; };
        for (int y : { 20, 110 }) {
            EXPECT_FALSE(light(70, y)) << "the input's frame at 70," << y;
            EXPECT_TRUE(light(67, y)) << "left of the input at 67," << y;
            EXPECT_TRUE(light(150, y)) << "inside the input at 150," << y;
        }
        EXPECT_TRUE(light(150, 5)) << "above the name's input";

        // The inputs as the browser has them.
        const std::string dom = Chromium(home / "profile2", { "--dump-dom", pageBase + "7QREFRESH" });
        std::map<std::string, std::string> inputs;
        std::vector<std::string> submits;
        const std::regex input("<input([^>]*)>", std::regex::icase);
        const std::regex nameRe("name=\"([^\"]*)\"", std::regex::icase), valueRe("value=\"([^\"]*)\"", std::regex::icase),
            typeRe("type=\"([^\"]*)\"", std::regex::icase);
        for (auto it = std::sregex_iterator(dom.begin(), dom.end(), input); it != std::sregex_iterator(); ++it) {
            const std::string attributes = (*it)[1];
            std::smatch n, v, t;
            // An input without a name is never sent by a browser, so it is left out here too.
            if (!std::regex_search(attributes, n, nameRe))
                continue;
            std::regex_search(attributes, t, typeRe);
            // An input without a value attribute counts as empty. Submit buttons are kept apart
            // from the inputs, since a browser sends only the button that was pressed.
            const std::string value = std::regex_search(attributes, v, valueRe) ? HtmlDecoded(v[1]) : std::string();
            if (t.size() > 1 && t[1] == "submit")
                submits.push_back(n[1].str() + "=" + value);
            else
                inputs[n[1]] = value;
        }
        // Uses count, because reading a missing name with [] would add it to the map, and it would
        // then be sent with the post.
        ASSERT_EQ(inputs.count("7QField-1-1"), 1u) << dom;
        // The limits 1 and 10 given to field 5 in StoredForm must arrive as the arguments of the
        // page's two checks.
        EXPECT_TRUE(std::regex_search(dom, std::regex("<input[^>]*name=\"7QField-1-5\"[^>]*onblur=\"check_min_num\\(this,1\\); "
                                                      "check_max_num\\(this,10\\);\"",
                                                      std::regex::icase)))
            << dom;
        EXPECT_EQ(inputs["7QField-1-1"], "n1");
        EXPECT_EQ(inputs["7QVar.vNote"], "a \"note\"") << "a quote in a value stays inside its attribute";
        // Shown only: no input for the number; the Boolean's box is there but disabled.
        EXPECT_EQ(inputs.count("7QField-1-2"), 0u) << dom;
        EXPECT_NE(dom.find("5"), std::string::npos);
        EXPECT_TRUE(std::regex_search(dom, std::regex("<input[^>]*name=\"7QField-1-3\"[^>]*disabled", std::regex::icase)))
            << dom;
        // The detail has no button: the page adds the one that accepts.
        ASSERT_EQ(submits.size(), 1u) << dom;
        // A search from the end limited to position 0 is a test of how the text begins.
        EXPECT_EQ(submits[0].rfind("7QVar.zzzdone=", 0), 0u) << submits[0];

        // The user's answer: the name and the note changed, the rest as the page has it;
        // then names the form does not offer, which must change nothing.
        inputs["7QField-1-1"] = "Zed";
        inputs["7QVar.vNote"] = "done";
        // The count goes back as the page has it: a value sent back unchanged is left
        // alone, not checked again as if typed.
        EXPECT_EQ(inputs["7QField-1-5"], "50");
        inputs.erase("7QField-1-3"); // a disabled box is not sent
        std::string data;
        // Joins the pairs as a form post, with "&" before each but the first:
        // 7QField-1-1=Zed&7QField-1-5=50 and so on.
        for (const auto& [n, v] : inputs)
            data += (data.empty() ? "" : "&") + UrlEncoded(n) + "=" + UrlEncoded(v);
        // Number is on the form for show only, and Code and vSecret aren't on it at all. The
        // readout at the end must still give 5, keep and safe for them.
        data += "&7QField-1-2=999&7QField-1-4=hacked&7QField-0-4=hacked&7QVar-vSecret=stolen&7QVar.vSecret=stolen";
        // Adds the page's own button by the part of its entry before "=", as if the user had
        // pressed it; this is what accepts the entry.
        data += "&" + UrlEncoded(submits[0].substr(0, submits[0].find('='))) + "=OK";
        const size_t action = page.find("Action=\"");
        ASSERT_NE(action, std::string::npos) << page;
        const std::string target = page.substr(action + 8, page.find('"', action + 8) - action - 8);
        // Past the count's limit the server refuses it too, with the form's message, and
        // the entry goes on.
        std::string over = data;
        // The text replaced is 14 characters long. 11 differs from the 50 the page showed, so it
        // is checked as a new entry and goes past the limit of 10, while the unchanged 50 in the
        // second post is accepted.
        over.replace(over.find("7QField-1-5=50"), 14, "7QField-1-5=11");
        ASSERT_EQ(webtest::Curl("--data-raw " + Quoted(over) + " " + Quoted(pageBase + target), body), "200")
            << program.Errors();
        EXPECT_NE(text().find("The value must not be greater than 10"), std::string::npos) << text();
        // The entry's address in the answer shows that the form is still open; the same text must
        // be gone after the accepted post.
        EXPECT_NE(text().find("7Qdataentry"), std::string::npos) << text();
        // The refused post left the entry open, so the good one goes to the same address.
        ASSERT_EQ(webtest::Curl("--data-raw " + Quoted(data) + " " + Quoted(pageBase + target), body), "200")
            << program.Errors();
        EXPECT_EQ(text().find("7Qdataentry"), std::string::npos) << "the entry ended accepted:\n" << text();

        // The interprocess variable as the post left it.
        ASSERT_EQ(webtest::CurlUrl(base + "/start.html", body), "200") << program.Errors();
        // Asks only for some answer here; what Keep stored is checked in the readout below.
        EXPECT_FALSE(webtest::CurlUrl(base + "/7QMethod/Keep" + webtest::FirstLinkContext(text()), body).empty());

        kill(program.Pid(), SIGTERM);
        // An exit code of 0 shows that the program closed down in an orderly way on the signal. It
        // has to be over before the next process reads the records.
        EXPECT_EQ(program.Finish(60), 0) << program.Errors();
    }

    const testsupport::ChildOutcome out = RunInNewProcess([] {
        SelectAllRecords(1);
        std::string all;
        for (int32_t record : SelectionRecords(1))
            all += StoredText(record, 1) + "," + StoredText(record, 2) + "," + StoredText(record, 3) + "," +
                   StoredText(record, 4) + "," + StoredText(record, 5) + ";";
        testsupport::ChildReport("records", all);
    });
    // The first record has the new name and its old 5, 1, keep and 50, so neither the refused 11
    // nor the names not on the form got through. The second is the one Keep made: only its Code
    // was set, the rest is empty or 0.
    EXPECT_EQ(out.Text("records"), "Zed,5,1,keep,50;,0,0,safe,0;");
}

// A list form's picture tiled from its corner is the selection page's background: the
// page names it in its BODY, the context serves it, and the browser paints it behind
// the rows.
TEST_F(WebFormBrowserRoadTest, AListFormsTiledPictureIsTheBackgroundOfTheSelectionPage)
{
    ASSERT_EQ(testsupport::RunProgram({ "sh", "-c", "command -v chromium >/dev/null" }), 0)
        << "chromium is missing: scripts/setup installs it";
    MakeStructure({ { "Name", kFieldAlpha, 20, 0 } });
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        const int16_t ref = PseudoOpenResFileByPath((home.path() / "Base.7QR").c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        LayoutEditor e;
        e.fPages.lastPage = 1;
        e.fPages.pages.assign(2, { nullptr, nullptr });
        auto* back = new ImageObject(&e);
        back->SetPicture(RedOverBlue());
        back->fDisplayMode = 2;
        // The frame starts at the form's corner and has the picture's own size, so one tile is 20
        // wide and 10 high and the colours repeat every 10 rows.
        back->fBounds = { 0, 0, 10, 20 };
        auto* name = new FieldObject(&e);
        name->fTableNumber = 1;
        name->fFieldNumber = 1;
        name->fBounds = { 25, 10, 45, 200 };
        back->SetNext(name);
        name->SetPrevious(back);
        // Above the header line, right of the background: a button the page sends.
        auto* done = new VarObject(&e);
        done->SetDataType(kCtlButton, true);
        const uint8_t doneName[] = { 5, 'b', 'D', 'o', 'n', 'e' };
        done->SetVariableName(doneName);
        done->SetName(doneName);
        done->SetDisplayFormat("Done");
        done->fBounds = { 2, 220, 18, 280 };
        name->SetNext(done);
        done->SetPrevious(name);
        // The chain is linked by hand here: the picture is the page's head, then the field, and
        // the button is its tail.
        e.fPages.pages[1] = { back, done };
        Handle form = TbHandleNew(0);
        ASSERT_TRUE(e.Save(form));
        ASSERT_EQ(noErr, PseudoAddResource(form, "FO7Q"_os, kFormId));
        ASSERT_NO_FATAL_FAILURE(formlist::StoreSingleForm(kFormId));
        {
            Handle list = PseudoGet1IndResource("TF7Q"_os, 1);
            ASSERT_NE(list, nullptr);
            // The field at 25 to 45 lies between the lines at 20 and 50, and the button at 2 to 18
            // lies above the first of them.
            const int16_t lines[4] = { 0, 20, 50, 0 };
            std::memcpy(*list + kFormListHead + kFormEntryListBlockOffset, lines, sizeof lines);
            // The bytes were changed in place, so the resource manager is told of it before the
            // file is closed.
            ASSERT_EQ(noErr, PseudoChangedResource(list));
        }
        Handle off = TbHandleNewZeroed(4); // 'wcgi' 0: served with contexts
        ASSERT_EQ(noErr, PseudoAddResource(off, 0x77636769, -1));
        MethodCodeBuilder show;
        // The method makes its two records itself when the page is asked for, so no process has to
        // store records beforehand.
        for (const char* n : { "ann", "bob" }) {
            show.AddLine(TokenLineBuilder().Command(kCmdCreateRecord).Take());
            show.AddLine(TokenLineBuilder().Field(1, 1).Kind(kTokAssign).Alpha(n).Take());
            show.AddLine(TokenLineBuilder().Command(kCmdSaveRecord).Take());
        }
        show.AddLine(TokenLineBuilder().Command(kCmdAllRecords).Take());
        show.AddLine(TokenLineBuilder().Command(kCmdDisplaySelection).Take());
        StoreProjectMethods({ { "Show", &show } });
        PseudoCloseResFile(ref, true);
        DisposePseudoResManager();
    }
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
    const size_t at = page.find("<BODY BACKGROUND =\"/7Qimg/7Qlayout/1/%23%23");
    ASSERT_NE(at, std::string::npos) << page << program.Errors();
    EXPECT_EQ(page.find("<IMG Src=\"/7Qimg/7Qlayout/"), std::string::npos) << "the background is no object:\n" << page;
    EXPECT_NE(page.find("ann"), std::string::npos) << page;
    // The button works only inside the form that posts it, so the order is checked: the form
    // opens, the button, the form closes, and the table of rows comes after it.
    const size_t form = page.find("<FORM Method=\"POST\" Action=\"/7Qdataentry/1/3/%23%23");
    const size_t button = page.find("<INPUT Type=\"submit\" Name=\"7QVar.bDone\" Value=\"Done\">");
    ASSERT_NE(form, std::string::npos) << page;
    ASSERT_NE(button, std::string::npos) << page;
    EXPECT_LT(form, button);
    EXPECT_LT(button, page.find("</FORM>", form)) << page;
    EXPECT_LT(page.find("</FORM>", form), page.find("<TABLE Border")) << page;
    // 19 is the length of <BODY BACKGROUND =" and what follows up to the next quote is the
    // picture's address. It begins with a slash, so it is joined to the server's base.
    const std::string url = page.substr(at + 19, page.find('"', at + 19) - at - 19);
    ASSERT_EQ(webtest::CurlUrl(base + url, body), "200") << url << program.Errors();

    const fs::path shot = home / "list.png";
    // Carries the marker of the context that ran Show, so the browser asks for that context's
    // selection.
    std::string pageUrl = base + "/7QDisplaySel/1" + marker;
    const std::string log = Chromium(home / "profile", { "--screenshot=" + shot.string(), pageUrl });
    EXPECT_EQ(log.find("Uncaught"), std::string::npos) << log;
    std::vector<uint8_t> png = testsupport::ReadFileBytes(shot);
    ASSERT_FALSE(png.empty()) << log << program.Errors();
    host::PixelImage image;
    std::string reason;
    ASSERT_TRUE(host::DecodeImage(png.data(), png.size(), image, &reason)) << reason;
    ASSERT_GE(image.height, 500);
    auto pixel = [&](int x, int y) { return image.pixels[size_t(y) * size_t(image.width) + size_t(x)]; };
    // Tiled over the whole page: red over blue every 10 rows, far below the rows too.
    for (int y : { 2, 12, 502 }) {
        EXPECT_GT(int(pixel(700, y) >> 16 & 0xFF), 200) << y;
        EXPECT_LT(int(pixel(700, y) & 0xFF), 60) << y;
        EXPECT_GT(int(pixel(700, y + 5) & 0xFF), 200) << y + 5;
        EXPECT_LT(int(pixel(700, y + 5) >> 16 & 0xFF), 60) << y + 5;
    }
    kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.Finish(60), 0) << program.Errors();
}

} // namespace
