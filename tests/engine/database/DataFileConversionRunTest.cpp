// An older data file beside a structure, opened the way the program opens one: without
// a dialog it is refused and left as it was; once the user's settings accept
// conversions it is converted, and its record is read back in this run and the next.
#include "tests/engine/database/DatabaseRunFixture.h"

#include "engine/services/DataFileDialogServices.h"
#include "host/DialogProvider.h"
#include "host/Settings.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace dbrun;
using DataFileConversionRunTest = DatabaseRunFixture;

template <typename T>
T At(const std::vector<uint8_t>& b, size_t at)
{
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
template <typename T>
void Put(std::vector<uint8_t>& b, size_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}

// The file as the older format stored it: table 1's address page as 32-bit addresses
// (put after the file's end), the header's version 2.
std::vector<uint8_t> AsVersion2(std::vector<uint8_t> b)
{
    const size_t directory = size_t(At<int32_t>(b, 8));
    const size_t entry = directory + 42;
    const int32_t slots = At<int32_t>(b, entry);
    const size_t list = size_t(At<int32_t>(b, entry + 4));
    const size_t page = size_t(At<int32_t>(b, list));
    std::vector<int32_t> old(4096, 0);
    for (int32_t n = 0; n < slots; ++n)
        old[size_t(n)] = At<int32_t>(b, page + size_t(n) * 8);
    const size_t oldPage = (b.size() + 127) / 128 * 128;
    b.resize(oldPage + 16384 + 128, 0);
    std::memcpy(b.data() + oldPage, old.data(), 16384);
    Put<int32_t>(b, oldPage + 16384, int32_t(oldPage));
    Put<int32_t>(b, entry + 4, int32_t(oldPage + 16384));
    Put<int16_t>(b, 22, 2);
    return b;
}

// The first run's work: one record whose field holds 5, flushed.
void SaveARecordOfFive()
{
    ASSERT_TRUE(LoadRecordImage(kRecordNew, 1, false, false, nullptr));
    int32_t five = 5;
    ASSERT_TRUE(SetRecordFieldBytes(TableState(1).image, 1, &five, 4));
    TableState(1).modified = 1;
    ASSERT_EQ(0, SaveRecord(1, nullptr, false));
    UnloadRecord(1);
    RequestCacheFlush(false);
}

TEST_F(DataFileConversionRunTest, AnOlderDataFileIsConvertedOnlyWhenAccepted)
{
    MakeStructure();
    EXPECT_EQ(0, RunInNewProcess([&] {
        SaveARecordOfFive();
    }).Int("code"));
    const fs::path data = home.path() / "Base.7QD";
    const std::vector<uint8_t> older = AsVersion2(testsupport::ReadFileBytes(data));
    testsupport::WriteFileBytes(data, older);

    testing::internal::CaptureStderr();
    testsupport::ChildOutcome refused = RunInNewProcess([] {}, { { StartEngineCore, nullptr } }, true);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(refused.Bool("open")) << "refused without a dialog";
    // The question, from the program's own resources, and how to answer it.
    EXPECT_NE(std::string::npos, said.find("made by an older version")) << said;
    EXPECT_NE(std::string::npos, said.find("AcceptConversion")) << said;
    EXPECT_EQ(older, testsupport::ReadFileBytes(data));

    SettingsStore store(SettingsStore::UserFilePath());
    ASSERT_EQ(SettingsStatus::Ok, store.SetUint32(kDataFileSettingsKey, "AcceptConversion", 1));
    for (int run = 0; run < 2; ++run) {
        testsupport::ChildOutcome out = RunInNewProcess([&] {
            // The messages the data file's open shows, from the program's resources.
            for (auto [list, item] : { std::pair<int16_t, int16_t> { 400, 1 }, { 400, 7 }, { 400, 19 }, { 400, 18 }, { 1012, 25 },
                                       { 1012, 26 }, { 172, 1 }, { 172, 10 }, { 169, 1 }, { 171, 5 }, { 144, 7 } })
                EXPECT_GT(DataFileMessage(list, item, "X").size(), 2u) << list << " " << item;
            EXPECT_EQ(1, CountTableRecords(1)) << run;
            ASSERT_TRUE(LoadRecordImage(0, 1, false, false, nullptr));
            std::vector<uint8_t> value;
            GetRecordFieldBytes(TableState(1).image, 1, value);
            UnloadRecord(1);
            ASSERT_EQ(4u, value.size()) << run;
            EXPECT_EQ(5, At<int32_t>(value, 0)) << run;
        });
        EXPECT_EQ(0, out.Int("code"));
        EXPECT_TRUE(out.Bool("open")) << run;
        EXPECT_EQ(3, At<int16_t>(testsupport::ReadFileBytes(data), 22)) << run;
        store.DeleteValue(kDataFileSettingsKey, "AcceptConversion"); // the next run needs none
    }
}

} // namespace

namespace {

// Somebody at the screen who answers the conversion question and nothing else.
class ConversionAnswerer : public DialogProvider {
public:
    explicit ConversionAnswerer(bool accept) : fAccept(accept) { fPrevious = DialogProviderInstall(this); }
    ~ConversionAnswerer() override { DialogProviderInstall(fPrevious); }
    FileDialogAnswer RunFile(const FileDialogRequest&) override { return {}; }
    FolderDialogAnswer RunFolder(const FolderDialogRequest&) override { return {}; }
    ColorDialogAnswer RunColor(const ColorDialogRequest&) override { return {}; }
    PageSetupDialogAnswer RunPageSetup(const PageSetup&) override { return {}; }
    AlertAnswer RunAlert(const AlertRequest& request) override
    {
        alerts.push_back(request.text);
        return {};
    }
    FormDialogAnswer RunForm(const std::string& name, DialogVariables& variables) override
    {
        FormDialogAnswer answer;
        if (name == "ConvertConfirm") {
            asked = variables["message"];
            answer.accepted = fAccept;
        }
        // Indexes of the older file were built in the earlier order: they are rebuilt.
        if (name == "RIndex") {
            reindexAsked = true;
            answer.accepted = true;
        }
        return answer;
    }
    std::string asked;
    bool reindexAsked = false;
    std::vector<std::string> alerts;

private:
    bool fAccept;
    DialogProvider* fPrevious = nullptr;
};

// With somebody to answer, the question is the "ConvertConfirm" form of the dialog
// provider: declined, the file stays as it was; accepted, it is converted without any
// setting.
TEST_F(DataFileConversionRunTest, TheConversionQuestionGoesToTheDialogProvider)
{
    MakeStructure();
    EXPECT_EQ(0, Run([&] {
        SaveARecordOfFive();
    }));
    const fs::path data = home.path() / "Base.7QD";
    const std::vector<uint8_t> older = AsVersion2(testsupport::ReadFileBytes(data));
    testsupport::WriteFileBytes(data, older);

    {
        ConversionAnswerer declines(false);
        Run(nullptr);
        EXPECT_FALSE(gOpenSeen);
        // Message 25 of list 1012, from the program's resources.
        EXPECT_NE(std::string::npos, declines.asked.find("made by an older version")) << declines.asked;
        EXPECT_EQ(older, testsupport::ReadFileBytes(data));
    }
    {
        ConversionAnswerer accepts(true);
        int32_t count = -1;
        EXPECT_EQ(0, Run([&] { count = CountTableRecords(1); }));
        EXPECT_TRUE(gOpenSeen);
        EXPECT_FALSE(accepts.asked.empty());
        EXPECT_TRUE(accepts.reindexAsked);
        EXPECT_EQ(1, count);
        EXPECT_EQ(3, At<int16_t>(testsupport::ReadFileBytes(data), 22));
    }
}

} // namespace
