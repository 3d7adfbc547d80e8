// The page tags over small pages, in a fake connection process whose process variables
// and project methods are real and run by the real interpreter, with a web folder on
// disk for the includes.
#include "net/web/WebPageTags.h"

#include "app/Scheduler.h"
#include "framework/text/IndexedStrings.h"
#include "language/runtime/Arrays.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "net/web/WebFolder.h"
#include "net/web/WebMethods.h"
#include "net/web/WebPageCache.h"
#include "net/web/WebPageReader.h"
#include "net/web/WebServer.h"
#include "net/web/WebTextConversions.h"
#include "toolbox/Resources.h"

#include "tests/net/web/MethodsFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Expected messages are read from the same indexed string lists as the program's, so the cases
// don't depend on their wording.
std::string Indexed(int16_t list, int16_t item)
{
    Str255 s = {};
    GetIndexedString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

class WebPageTagsTest : public webtest::MethodsFixture {
protected:
    void SetUp() override
    {
        MethodsFixture::SetUp();
        // A failed ASSERT in the base class only leaves the base class's SetUp; without this check
        // the code below would go on with a half-built process.
        if (HasFatalFailure())
            return;
        TheWebSettings().webPasswords = 0;
        SetText("vName", "a<b");
        // The leading byte 1 makes even an escaping value tag insert the text raw, and the byte
        // itself does not reach the page.
        SetText("vRaw", "\1<i>raw</i>");
        SetText("vTag", "<!--7QVAR vName-->");
        SetText("vBracket", "[vName]");
        LanguageValueRecord list = MakeUndefined();
        ASSERT_TRUE(DeclareArray(list, kLvText, 3, true, 0, true));
        const char* items[] = { "x", "y<", "z" };
        // Array elements count from 1 and the C array from 0, hence the i - 1.
        for (int32_t i = 1; i <= 3; ++i) {
            LanguageValueRecord t = MakeText(items[i - 1], int32_t(std::strlen(items[i - 1])));
            ASSERT_TRUE(SetArrayElementAt(list, i, -1, t));
            ClearValue(t);
        }
        ASSERT_TRUE(SetVariable(kScopeProcess, list, PString("aList"), 0));
        LanguageValueRecord empty = MakeUndefined();
        ASSERT_TRUE(DeclareArray(empty, kLvText, 0, true, 0, true));
        ASSERT_TRUE(SetVariable(kScopeProcess, empty, PString("aEmpty"), 0));

        // $0 := Char(1) + "<b>" + $1 + "</b><!--7QVAR vName-->"
        Add("Tagger", [] {
            // The result carries a tag of its own, so a correct expansion needs a second reading:
            // "/q" first gives "<b>/q</b>" and the tag, which then becomes "a&#60;b".
            TokenLineBuilder b;
            b.Parameter(0).Kind(kTokAssign).Alpha("\1<b>").Operator(0).Parameter(1).Operator(0).Alpha(
                "</b><!--7QVAR vName-->");
            return b.Take();
        }());
        // $0 := "<plain>"
        Add("Plain", [] {
            TokenLineBuilder b;
            b.Parameter(0).Kind(kTokAssign).Alpha("<plain>");
            return b.Take();
        }());
        // $0 := Char(1) + "x<!--7QSCRIPT/Again-->": every pass makes a new tag
        Add("Again", [] {
            TokenLineBuilder b;
            b.Parameter(0).Kind(kTokAssign).Alpha("\1x<!--7QSCRIPT/Again-->");
            return b.Take();
        }());
        // $0 := $1 < 3
        Add("Below3", [] {
            // A loop method gets the step number: 0 to prepare, then 1, 2 and so on. 0 < 3 lets
            // the loop start, 1 and 2 each give an iteration and 3 ends it, so the loop's body
            // appears twice.
            TokenLineBuilder b;
            b.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(4).Long(3);
            return b.Take();
        }());
        // $0 := $1 = 0: true to prepare, false at the first step
        Add("OnlyPrepare", [] {
            // Preparing succeeds (0 = 0), but step 1 already gives false, so the body must not
            // appear at all.
            TokenLineBuilder b;
            b.Parameter(0).Kind(kTokAssign).Parameter(1).Operator(6).Long(0);
            return b.Take();
        }());

        base = fs::path(m_path).parent_path();
        // This file really exists, one level above the web folder "Site", so a refusal to include
        // it can't be put down to a missing file.
        Write(base / "outside.html", "<BODY>outside</BODY>");
        Write(base / "Site" / "inc.html", "<HTML><BODY>in:<!--7QVAR vName--></BODY></HTML>");
        Write(base / "Site" / "nest.html", "<BODY>[<!--7QINCLUDE inc.html-->]</BODY>");
        Write(base / "Site" / "self.html", "<BODY><!--7QINCLUDE self.html--></BODY>");
        Write(base / "Site" / "sub" / "page.html", "<BODY><!--7QINCLUDE ../inc.html--></BODY>");
        Str255& setting = TheWebSettings().webFolder;
        setting[0] = 4;
        std::memcpy(setting + 1, "Site", 4);
        // The order matters: the setting is already written, the old folder state is dropped, the
        // setting is applied, and only then is the folder copied to the connection that the tests
        // run in.
        ResetWebFolder();
        ApplyWebFolderSetting(true);
        CopyWebFolder(*m_web);
    }
    void TearDown() override
    {
        // The cache, the web folder and the settings are global, so they are cleared here; this
        // also undoes the processTags change of the bracket test.
        ClearWebCache(&TheWebCache());
        ResetWebFolder();
        ResetWebSettings();
        MethodsFixture::TearDown();
    }

    static void Write(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static void SetText(const char* name, const std::string& text)
    {
        LanguageValueRecord v = MakeText(text.data(), int32_t(text.size()));
        SetVariable(kScopeProcess, v, PString(name), 0); // the variable takes the text
    }

    static std::string Expand(const std::string& page)
    {
        Handle h = webtest::HandleOf(page);
        PageRecord record;
        // The result is 0 for pages with faulty tags as well: a tag's error becomes text in the
        // page and does not make the call fail.
        EXPECT_EQ(0, ProcessPageTags(h, record));
        return webtest::Take(h);
    }

    // A page of the web folder as the page reader serves it.
    static std::string Serve(const std::string& path, bool fullPage = true)
    {
        TextBuffer buffer;
        TextBufferInit(&buffer, false, false);
        Handle p = webtest::HandleOf(path);
        const int32_t r = ProcessPageText(&buffer, p, fullPage, nullptr);
        TbHandleDispose(p);
        // A failure is turned into a text with its number, so a comparison shows it instead of
        // reading an unfilled buffer.
        std::string s = r == 0 ? std::string(*buffer.handle, size_t(buffer.length)) : "<error " + std::to_string(r) + ">";
        TbHandleDispose(buffer.handle);
        return s;
    }

    fs::path base;
};

// The expected text is a std::string because many cases build it at run time from indexed strings.
struct Case {
    const char* page;
    std::string expected;
};

TEST_F(WebPageTagsTest, CommentTags)
{
    const std::string missingEnd = Indexed(872, 14);
    ASSERT_NE(missingEnd.find('%'), std::string::npos) << "the missing-end text has its placeholder";
    // Only the part before the placeholder is used, since the cases supply what follows it
    // themselves.
    const std::string notClosed = Indexed(872, 13).substr(0, Indexed(872, 13).find('%'));
    ASSERT_FALSE(notClosed.empty());
    auto endText = [&](const std::string& end) {
        std::string s = missingEnd;
        // Two characters are replaced, the '%' and the one after it, which together form the
        // placeholder.
        s.replace(s.find('%'), 2, end);
        return s;
    };
    // A failed tag is shown as its escaped text, " : " and a message. In the nested condition 1=1
    // keeps A, 1=2 drops B and takes C, and D and E follow: "ACDE". In the nested loops the inner
    // one starts afresh on each of the two outer iterations, giving "(++)(++)". A loop in a branch
    // that is not taken does not run. In the last case each pass replaces the tag by an x and a
    // new tag, so 65 passes leave 65 x's and one tag.
    const Case cases[] = {
        // Values: escaped, raw, both comment forms, any case.
        { "1<!--7QVAR vName-->2", "1a&#60;b2" },
        { "<!--#7QVAR vName-->", "a&#60;b" },
        { "<!--7qvar vName-->", "a&#60;b" },
        { "<!--7QHTMLVAR vName-->", "a<b" },
        { "<!--#7QHTMLVAR vName-->", "a<b" },
        { "<!--7QVAR vRaw-->", "<i>raw</i>" },
        { "<!--7QVAR \"x\"+\"y\" -->", "xy" },
        // A value's text is never read for tags again.
        { "<!--7QHTMLVAR vTag-->", "<!--7QVAR vName-->" },
        { "<!--7QVAR vTag-->", "&#60;!--7QVAR vName--&#62;" },
        // Too short to be a value tag.
        { "<!--7QVAR -->.", "." },
        // Other comments stay.
        { "<!-- plain --><!--7QOTHER-->", "<!-- plain --><!--7QOTHER-->" },
        // Method results: a byte-1 text raw and read again, any other escaped.
        { "<!--7QSCRIPT/Tagger/q-->", "<b>/q</b>a&#60;b" },
        { "<!--#7QSCRIPT/Tagger/q-->", "<b>/q</b>a&#60;b" },
        { "<!--#7QSCRIPT /Tagger/q-->", "<b>/q</b>a&#60;b" },
        { "<!--7QACTION/Plain-->", "&#60;plain&#62;" },
        { "<!--7QSCRIPT/-->", "" },
        // Conditions, nested, with alternatives; text after the end kept whole.
        { "<!--7QIF 1=1 -->A<!--7QIF 1=2-->B<!--7QELSE-->C<!--7QENDIF-->D<!--7QENDIF -->E", "ACDE" },
        { "<!--7QIF 1=2  -->A<!--7QENDIF-->E", "E" },
        { "<!--#7QIF 2>1-->A<!--#7QELSE-->B<!--#7QENDIF-->", "A" },
        { "<!--7QIF 3-->A<!--7QENDIF-->.", "&lt;!--7QIF 3--&gt; : " + Indexed(29, 55) + "." },
        { "a<!--7QIF 1=1 -->b", "a&lt;!--7QIF 1=1--&gt; : " + endText("7QENDIF") + "b" },
        // Loops over arrays, an empty array and methods.
        { "<!--7QLOOP aList-->[<!--7QVAR aList{aList}-->]<!--7QENDLOOP-->", "[x][y&#60;][z]" },
        { "<!--7QLOOP aEmpty-->never<!--7QENDLOOP-->.", "." },
        { "<!--7QLOOP Below3-->.<!--7QENDLOOP-->", ".." },
        { "<!--7QLOOP OnlyPrepare-->never<!--7QENDLOOP-->", "" },
        { "<!--7QLOOP aList--><!--7QIF aList=2-->two<!--7QELSE-->-<!--7QENDIF--><!--7QENDLOOP-->", "-two-" },
        { "<!--7QIF 1=1--><!--7QLOOP Below3-->+<!--7QENDLOOP--><!--7QELSE-->no<!--7QENDIF-->", "++" },
        { "<!--7QIF 1=2--><!--7QLOOP Below3-->+<!--7QENDLOOP--><!--7QELSE-->no<!--7QENDIF-->", "no" },
        { "<!--7QIF 1=1-->a<!--7QENDIF-->|<!--7QLOOP Below3-->+<!--7QENDLOOP-->|<!--7QIF 1=2-->b<!--7QENDIF-->",
          "a|++|" },
        { "<!--7QLOOP Below3-->(<!--7QLOOP Below3-->+<!--7QENDLOOP-->)<!--7QENDLOOP-->", "(++)(++)" },
        { "<!--7QLOOP vName-->x<!--7QENDLOOP-->", "&lt;!--7QLOOP vName--&gt; : " + Indexed(29, 52) },
        { "<!--7QLOOP Nothing here-->x<!--7QENDLOOP-->", "&lt;!--7QLOOP Nothing here--&gt; : " + Indexed(29, 59) },
        { "a<!--7QLOOP aList-->b", "a&lt;!--7QLOOP aList--&gt; : " + endText("7QENDLOOP") + "b" },
        // A tag without "-->": the error, then the rest unchanged from the tag's "<".
        { "a<!--7QVAR vName b<!-- c", "a&lt;!--7QVAR ... : " + notClosed + "--&gt;<!--7QVAR vName b<!-- c" },
        { "<!--7QINCLUDE x", "&lt;!--7QINCLUDE ... : " + notClosed + "--&gt;<!--7QINCLUDE x" },
        // Every pass makes a new tag: 65 passes, then the page as it stands.
        { "<!--7QSCRIPT/Again-->", std::string(65, 'x') + "<!--7QSCRIPT/Again-->" },
    };
    // The cases run in order in one process, so variables keep what earlier pages did to them; the
    // last check of this test relies on that.
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.page), c.expected) << c.page;

    // An expression that cannot be evaluated shows the evaluation's message.
    const std::string undefined = Expand("<!--7QVAR vNeverSet+1-->");
    // Calling rfind with position 0 tests only whether the text starts with the prefix. The
    // message after it is not compared, but the next check makes sure that there is one.
    EXPECT_EQ(undefined.rfind("&lt;!--7QVAR vNeverSet+1--&gt; : ", 0), 0u) << undefined;
    EXPECT_GT(undefined.size(), std::string("&lt;!--7QVAR vNeverSet+1--&gt; : ").size()) << undefined;
    // A value tag cannot assign: its error text, and the variable as it was.
    const std::string assigned = Expand("<!--7QVAR vName:=\"x\"-->");
    // The echoed tag has its equals sign and quotes escaped as well, as "&#61;" and "&#34;".
    EXPECT_EQ(assigned.rfind("&lt;!--7QVAR vName:&#61;&#34;x&#34;--&gt; : " + Indexed(90, 1), 0), 0u) << assigned;
    EXPECT_EQ(Expand("<!--7QVAR vName-->"), "a&#60;b");
    // The loop left the array's current element on its last.
    EXPECT_EQ(Expand("<!--7QVAR aList-->"), "3");
}

TEST_F(WebPageTagsTest, BracketTagsWhenCommentTagsAreOff)
{
    // With this setting at 0, values are written as "[expression]" instead of in comment tags.
    TheWebSettings().processTags = 0;
    // A value that itself looks like a tag is not read again, so vBracket gives "[vName]".
    // Brackets inside a script or an applet are left alone, or "a[0]" would be taken for an
    // expression; after the script's end they are read again.
    const Case cases[] = {
        { "<p>[vName]</p>", "<p>a&#60;b</p>" },
        { "[vBracket]", "[vName]" },
        { "[]x", "x" },
        { "<script>a[0]=1;</script>[vName]", "<script>a[0]=1;</script>a&#60;b" },
        { "<APPLET code=x>[vName]</APPLET>", "<APPLET code=x>[vName]</APPLET>" },
        // Comment value tags are not read in this mode; conditions are.
        { "<!--7QVAR vName-->", "<!--7QVAR vName-->" },
        { "<!--7QIF 1=1-->[vName]<!--7QENDIF-->", "a&#60;b" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.page), c.expected) << c.page;
    const std::string failed = Expand("[vNeverSet+1]");
    // In this mode an error shows the bracketed expression itself, without the comment signs, and
    // then " : " and the message.
    EXPECT_EQ(failed.rfind("[vNeverSet+1] : ", 0), 0u) << failed;
}

TEST_F(WebPageTagsTest, IncludesStayInTheWebFolderAndGoOneDeep)
{
    const std::string failure = [&] {
        return " : " + Indexed(91, 58);
    }();
    // With an empty message the failure cases would compare only the tag and the separator.
    ASSERT_NE(failure, " : ");
    // A successful include ends with "\r\n"; a refused one has no line end of its own. That is why
    // the sub/page.html case ends with one: the page itself was included, and only the include
    // inside it was refused, although inc.html exists. The path "../inc.html" is taken as inc.html
    // in the web folder, while "../outside.html" is looked for there too and not found.
    const Case cases[] = {
        { "<!--7QINCLUDE inc.html-->", "in:a&#60;b\r\n" },
        { "<!--7QINCLUDE  /inc.html  -->", "in:a&#60;b\r\n" },
        { "<!--7QINCLUDE sub/page.html-->", "&lt;!--7QINCLUDE ../inc.html--&gt;" + failure + "\r\n" },
        // ".." at the top of the web folder stays there.
        { "<!--7QINCLUDE ../inc.html-->", "in:a&#60;b\r\n" },
        { "<!--7QINCLUDE ../outside.html-->", "&lt;!--7QINCLUDE ../outside.html--&gt;" + failure },
        { "<!--7QINCLUDE missing.html-->", "&lt;!--7QINCLUDE missing.html--&gt;" + failure },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.page), c.expected) << c.page;
    // An included page includes nothing further; a page never includes itself.
    EXPECT_EQ(Serve("nest.html"), "<BODY>[in:a&#60;b\r\n]</BODY>");
    // The page is refused at its first attempt: the error stands directly in its own body, with no
    // "\r\n" to show that a copy had been included.
    EXPECT_EQ(Serve("self.html"), "<BODY>&lt;!--7QINCLUDE self.html--&gt;" + failure + "</BODY>");
}

TEST_F(WebPageTagsTest, WebFileExistsOnlyInsideTheWebFolder)
{
    // A folder does not count as a file, so "sub" is false, and so is an empty path. A leading
    // slash means the top of the web folder, not of the disk.
    const struct {
        const char* path;
        bool exists;
    } cases[] = {
        { "inc.html", true }, { "/sub/page.html", true }, { "sub", false },
        { "../outside.html", false }, { "missing.html", false }, { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebFileExists(c.path), c.exists) << c.path;
}

} // namespace
