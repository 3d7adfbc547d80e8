// The build log's codes, texts and file.
#include "tests/design/builder/BuilderFixture.h"

#include "design/builder/BuildLog.h"

namespace {

using namespace builder_test;

// Checks the build log from its number tables up to the saved file. An internal number is turned
// separately into a log code and a message index, and a LogBuild collects lines between Create and
// Save. The two tables do not run in step: -43 has the general code 13 but a message of its own,
// 33.
TEST(BuildLogCodes, InternalNumbersMapToLogCodesAndMessages)
{
    // Several numbers may share a code, as 65, 67 and 69 share 19; numbers without one, such as
    // 4000, fall to 13.
    const std::pair<int32_t, int32_t> codes[] = { { 0, 0 },   { 16, 2 },  { 29, 6 },  { 33, 8 },  { 46, 12 },
                                                  { 64, 14 }, { 65, 19 }, { 67, 19 }, { 69, 19 }, { 70, 20 },
                                                  { 80, 30 }, { 4000, 13 }, { 47, 13 }, { -43, 13 } };
    for (const auto& [internal, code] : codes)
        EXPECT_EQ(code, LogCodeOf(internal)) << internal;
    const std::pair<int32_t, int16_t> messages[] = { { 16, 16 }, { 47, 47 }, { 72, 72 }, { -120, 40 },
                                                     { -54, 46 }, { -43, 33 }, { -35, 44 }, { 4000, 47 }, { 30, 47 } };
    for (const auto& [internal, item] : messages)
        EXPECT_EQ(item, MessageIndexOf(internal)) << internal;
    // std::tm counts years from 1900 and months from 0, so 104 and 2 give 2004-03. One-digit parts
    // are padded with a zero.
    std::tm t {};
    t.tm_year = 104, t.tm_mon = 2, t.tm_mday = 2, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
    EXPECT_EQ("2004-03-02T09:05:03", FormatLogTime(t));
    EXPECT_EQ("/a/BuildApp.log.xml", LogPathOf("/a/BuildApp.xml"));
    EXPECT_STREQ("Unknown Target", LogTargetName(2));
    EXPECT_STREQ("Unknown Type", LogTypeName(7));
}

class BuildLogFileTest : public BuilderFixture {};

// The file holds the last build's lines alone, each with its six fields in order;
// a log of no line is its root alone.
TEST_F(BuildLogFileTest, EachBuildWritesOnlyItsOwnLines)
{
    const std::string settings = (base / "BuildApp.xml").string();
    const fs::path logFile = base / "BuildApp.log.xml";
    {
        LogBuild log;
        log.Create(settings);
        log.AddLine(16, kLogError, kLogApplication, "first");
        log.AddLine(16, kLogError, kLogApplication, "second");
        ASSERT_TRUE(log.Save());
    }
    {
        LogBuild log;
        log.Create(settings);
        log.AddLine(67, kLogError, kLogClientServer, "engine : /x");
        log.AddComment(kLogCommon, "done");
        ASSERT_TRUE(log.Save());
    }
    // Numbering starts again at 1 for each build.
    EXPECT_EQ("1", XmlText(logFile, "/BuildApplicationLog/Log[1]/LineNumber"));
    EXPECT_EQ("19", XmlText(logFile, "/BuildApplicationLog/Log[1]/Code"));
    EXPECT_EQ("ClientServer", XmlText(logFile, "/BuildApplicationLog/Log[1]/Target"));
    EXPECT_EQ("Error", XmlText(logFile, "/BuildApplicationLog/Log[1]/MessageType"));
    EXPECT_EQ("engine : /x", XmlText(logFile, "/BuildApplicationLog/Log[1]/Message"));
    // The length of a time such as 2004-03-02T09:05:03; the value itself depends on the clock.
    EXPECT_EQ(19u, XmlText(logFile, "/BuildApplicationLog/Log[1]/Time").size());
    EXPECT_EQ("0", XmlText(logFile, "/BuildApplicationLog/Log[2]/Code"));
    EXPECT_EQ("Comment", XmlText(logFile, "/BuildApplicationLog/Log[2]/MessageType"));
    // An absent element reads as empty. Appended lines would have made a third one here.
    EXPECT_EQ("", XmlText(logFile, "/BuildApplicationLog/Log[3]/Message")) << "the first build's lines are gone";
    const std::string text = FileText(logFile);
    // Each search finds the first occurrence, so the order compared is that of the first line.
    const size_t fields[] = { text.find("<LineNumber>"), text.find("<Code>"), text.find("<Target>"),
                              text.find("<MessageType>"), text.find("<Message>"), text.find("<Time>") };
    for (size_t i = 1; i < 6; ++i)
        EXPECT_LT(fields[i - 1], fields[i]) << "field " << i + 1 << " follows field " << i;

    LogBuild empty;
    empty.Create(settings);
    ASSERT_TRUE(empty.Save());
    const std::string bare = FileText(logFile);
    EXPECT_NE(std::string::npos, bare.find("BuildApplicationLog"));
    // The root's own tag does not match, since its name has other letters between the bracket and
    // Log.
    EXPECT_EQ(std::string::npos, bare.find("<Log>"));
}

} // namespace
