// The editions a chart document keeps: records named and found again whatever the
// case, removed from the middle of the chain, and a publish that the edition services
// (not served here) refuse leaves no edition behind.
#include "plugins/chart/ChartEditions.h"

#include "plugins/chart/ChartHostCalls.h"
#include "plugins/chart/ChartObjectDrawing.h"
#include "tests/plugins/chart/ChartCommandFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace charttest;

// Each test starts with one new document, held by number. Doc() turns that number into the
// ChartDocument the edition calls work on, and Named() makes records that stay outside the
// document until ChartAddEdition links them in.
class ChartEditionsTest : public ChartCommandTest {
protected:
    void SetUp() override
    {
        ChartCommandTest::SetUp();
        document = NewDocument();
    }
    // Builds the name as a length byte followed by its characters, with no terminator: "North"
    // becomes 5 and five letters. The buffer holds 64 bytes, so a name may have at most 63
    // characters.
    Handle Named(const char* name)
    {
        uint8_t p[64] = {};
        p[0] = uint8_t(std::strlen(name));
        std::memcpy(p + 1, name, p[0]);
        Handle record = nullptr;
        EXPECT_EQ(0, ChartNewEdition(3, &record));
        ChartSetEditionName(record, p);
        return record;
    }
    int32_t document = 0;
};

TEST_F(ChartEditionsTest, TheChainFindsByFormatAndNameAndLetsGoOfOne)
{
    ChartDocument& doc = Doc(document);
    Handle north = Named("North"), south = Named("Southern sales"), east = Named("East");
    // "Southern sales" has 14 characters, and the 1 is its length byte. The same handle is still
    // good after naming has set the record's size.
    EXPECT_EQ(kChartEditionFixed + 1 + 14, TbHandleGetSize(south)) << "sized to its name";
    for (Handle h : { north, south, east })
        ChartAddEdition(doc, h);
    EXPECT_EQ(3, ChartEditionCount(doc));

    uint8_t info[kChartEditionInfoSize];
    // The info block holds the format in bytes 0 to 3, the name's length in byte 4 and its
    // characters from byte 5. The edits below change one part at a time to show what a search
    // compares.
    ChartEditionInfo(south, info);
    uint32_t format = 0;
    std::memcpy(&format, info, 4);
    EXPECT_EQ(kChartEditionPicture, format);
    EXPECT_EQ(14, info[4]);
    info[5] = 's';  // another case
    EXPECT_EQ(south, ChartFindEdition(doc, info));
    // The length is still 14 and the format unchanged, so one differing letter is enough to miss.
    info[6] = 'x';
    EXPECT_EQ(nullptr, ChartFindEdition(doc, info));
    uint32_t other = 0x54545220;  // 'TTR '
    ChartEditionInfo(north, info);
    // North's name stays intact here, so only the format can make this search fail.
    std::memcpy(info, &other, 4);
    EXPECT_EQ(nullptr, ChartFindEdition(doc, info)) << "another format";

    // South was added second of three, so taking it out must leave both neighbours reachable.
    ChartRemoveEdition(doc, south);
    EXPECT_EQ(2, ChartEditionCount(doc));
    ChartEditionInfo(east, info);
    EXPECT_EQ(east, ChartFindEdition(doc, info)) << "the chain joined over the one removed";
    ChartDisposeEditions(doc);
    EXPECT_EQ(0, doc.editions);
}

TEST_F(ChartEditionsTest, PublishingAndAnnouncingReportTheServicesError)
{
    ChartDocument& doc = Doc(document);
    Run(60, { I32(document), Real(10), Real(10), Real(60), Real(40), Real(0) });
    // List entries count from 1, so this is the object the command just added.
    Handle object = ChartHandleListEntry(ChartHandleOf(doc.objects), 1);
    const uint8_t name[] = { 5, 'S', 'a', 'l', 'e', 's' };
    EXPECT_EQ(kChartEditionsUnavailable, ChartPublishObjects(doc, { object }, name));
    EXPECT_EQ(0, ChartEditionCount(doc));
    // An empty selection and, below, a name of length 0 each give their own error instead of the
    // services' one.
    EXPECT_EQ(kChartErrNothingSelected, ChartPublishObjects(doc, {}, name));
    const uint8_t none[] = { 0 };
    EXPECT_EQ(kChartErrNoEdition, ChartPublishObjects(doc, { object }, none));

    // An edition read with a document is registered and announced: both refused.
    ChartAddEdition(doc, Named("Kept"));
    EXPECT_EQ(kChartEditionsUnavailable, ChartRegisterEditions(doc));
    EXPECT_EQ(kChartEditionsUnavailable, ChartAnnounceAllEditions(doc, nullptr));
    EXPECT_EQ(1, ChartEditionCount(doc)) << "the document keeps its own editions";
    ChartDisposeEditions(doc);
}

// The name list: named objects in list order, groups searched, a name alike under
// case folding listed once with the first object's identifier; editions by the chain.
TEST_F(ChartEditionsTest, TheNameListsHoldEachNameOnce)
{
    ChartDocument& doc = Doc(document);
    const char* names[] = { "North", "", "north", "South" };
    for (const char* name : names) {
        Run(60, { I32(document), Real(10), Real(10), Real(60), Real(40), Real(0) });
        Handle list = ChartHandleOf(doc.objects);
        Handle object = ChartHandleListEntry(list, ChartHandleListCount(list));
        // The second object stays in the list without a name and must add no choice.
        if (name[0] == 0)
            continue;
        // The name follows eight zero bytes, as a length byte and characters: "North" makes 8 + 1
        // + 5 = 14 bytes.
        std::vector<uint8_t> info(8, 0);
        info.push_back(uint8_t(std::strlen(name)));
        info.insert(info.end(), name, name + std::strlen(name));
        ASSERT_EQ(0, ChartSetObjectExtraInfo(object, info));
    }
    const std::vector<ChartNameChoice> choices = ChartNamedObjectChoices(doc);
    // Four objects give two choices: the unnamed one is skipped and "north" folds into "North".
    // The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(2u, choices.size());
    EXPECT_EQ(std::string("North"), std::string(reinterpret_cast<const char*>(choices[0].name + 1), choices[0].name[0]));
    // Entry 3 has the same name under case folding, but the identifier must come from entry 1.
    EXPECT_EQ(ChartObjectOf(ChartHandleListEntry(ChartHandleOf(doc.objects), 1))->id, choices[0].id);
    EXPECT_EQ(std::string("South"), std::string(reinterpret_cast<const char*>(choices[1].name + 1), choices[1].name[0]));

    // Named objects alone make no edition choices; one appears only once a record joins the chain.
    EXPECT_TRUE(ChartEditionChoices(doc).empty());
    ChartAddEdition(doc, Named("Kept"));
    ASSERT_EQ(1u, ChartEditionChoices(doc).size());
    EXPECT_EQ(4, ChartEditionChoices(doc)[0].name[0]);
    ChartDisposeEditions(doc);
}

} // namespace
