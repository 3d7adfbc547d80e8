// A started chart behind a recording host, with its command table filled, and the
// language's way of calling a command: one buffer per parameter in the form of its
// code, a result cell of a value record's size, and the entry called with the number.
#pragma once

#include "language/code/StructureHelpers.h"
#include "language/runtime/LanguageValue.h"
#include "plugins/chart/ChartAreas.h"
#include "plugins/chart/ChartDispatch.h"
#include "plugins/chart/ChartEntry.h"
#include "plugins/chart/ChartMemory.h"
#include "plugins/chart/ChartObjects.h"
#include "plugins/gateway/PluginApi.h"
#include "plugins/gateway/SevenQPluginApi.h"
#include "support/data/RealConversions.h"
#include "tests/plugins/chart/FakeChartHost.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace charttest {

struct Arg {
    std::vector<uint8_t> bytes;
};
inline Arg I16(int16_t v)
{
    Arg a { std::vector<uint8_t>(2) };
    std::memcpy(a.bytes.data(), &v, 2);
    return a;
}
inline Arg I32(int32_t v)
{
    Arg a { std::vector<uint8_t>(4) };
    std::memcpy(a.bytes.data(), &v, 4);
    return a;
}
inline Arg Real(double v)
{
    Arg a { std::vector<uint8_t>(10) };
    DoubleToExtended(v, a.bytes.data());
    return a;
}
inline Arg Str(const std::string& s)
{
    Arg a { std::vector<uint8_t>(256) };
    a.bytes[0] = uint8_t(s.size());
    std::memcpy(a.bytes.data() + 1, s.data(), s.size());
    return a;
}
// A picture value record (the bytes and the 6-byte trailer); an empty vector gives a
// picture without data.
inline Arg Pict(const std::vector<uint8_t>& data)
{
    Arg a { std::vector<uint8_t>(kLanguageRecordSize) };
    LanguageValueRecord v = MakeUndefined();
    v.type = kLvPicture;
    if (!data.empty()) {
        Handle h = TbHandleNew(int32_t(data.size()));
        std::memcpy(*h, data.data(), data.size());
        MakePictureValue(h, v);
    }
    std::memcpy(a.bytes.data(), static_cast<const void*>(&v), kLanguageRecordSize);
    return a;
}

class ChartCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources = TbResFileOpenByName((testsupport::ShareDir() / "Res7Q.RSR").string(), kTbResPermRead);
        ASSERT_GE(resources, 0) << "the shipped chart resources";
        host.script = [this](int16_t selector, ChartParamBlock& b) { Answer(selector, b); };
        ASSERT_EQ(0, ChartPluginMain(kChartInitialise, nullptr, &cell, nullptr));
        ChartInstallCommands();
        // The release closes every document the test made.
        TheChartEntryHooks().CloseAllDocuments = ChartCloseAllDocuments;
    }
    void TearDown() override
    {
        for (Arg& a : kept)
            Release(a);
        if (cell != 0)
            ChartPluginMain(kChartRelease, nullptr, &cell, nullptr);
        TheChartEntryHooks() = ChartEntryHooks {};
        if (resources >= 0)
            TbResFileClose(resources);
    }
    virtual void Answer(int16_t selector, ChartParamBlock& b)
    {
        if (selector == -56)
            AnswerVersion(b, kApiHostVersionCode, 1u << 26);
        if (selector == -91)
            b.Set32(kCbValue1, process);
    }
    static void Release(Arg& a)
    {
        if (a.bytes.size() != size_t(kLanguageRecordSize))
            return;
        LanguageValueRecord v;
        std::memcpy(static_cast<void*>(&v), a.bytes.data(), sizeof v);
        if (v.type == kLvPicture)
            if (Handle h = v.GetHandle(kLvDataHandle))
                TbHandleDispose(h);
        a.bytes.assign(a.bytes.size(), 0);
    }

    // Runs the command; `args` keep what the command wrote into them. The code is the
    // entry's answer (kChartNoCommandBody for a listed number without handler).
    int32_t Run(int32_t command, std::vector<Arg>& args)
    {
        std::vector<void*> pointers;
        for (Arg& a : args)
            pointers.push_back(a.bytes.data());
        pointers.push_back(nullptr);
        SqRoutineCall call { int16_t(args.size()), pointers.data(), result };
        std::memset(result, 0, sizeof result);
        return ChartPluginMain(command, call.params, &cell, call.result);
    }
    int32_t Run(int32_t command, std::vector<Arg>&& args)
    {
        last = std::move(args);
        return Run(command, last);
    }
    // The last error and its text as command 13 answers them.
    int32_t LastError(std::string* text = nullptr)
    {
        // The last command's result stays readable.
        uint8_t kept[sizeof result];
        std::memcpy(kept, result, sizeof result);
        std::vector<Arg> args { Str("") };
        Run(13, args);
        if (text != nullptr)
            *text = std::string(reinterpret_cast<const char*>(args[0].bytes.data() + 1), args[0].bytes[0]);
        const int32_t code = Result32();
        std::memcpy(result, kept, sizeof result);
        return code;
    }
    int32_t Result32() const
    {
        int32_t v;
        std::memcpy(&v, result, 4);
        return v;
    }
    double ResultReal() const
    {
        double v;
        ExtendedToDouble(result, &v);
        return v;
    }
    static int16_t Out16(const Arg& a)
    {
        int16_t v;
        std::memcpy(&v, a.bytes.data(), 2);
        return v;
    }
    static int32_t Out32(const Arg& a)
    {
        int32_t v;
        std::memcpy(&v, a.bytes.data(), 4);
        return v;
    }
    static double OutReal(const Arg& a)
    {
        double v;
        ExtendedToDouble(a.bytes.data(), &v);
        return v;
    }
    ChartGlobals& Globals() { return *TheChartGlobalsOf(cell); }
    static ChartGlobals* TheChartGlobalsOf(int32_t cell) { return reinterpret_cast<ChartGlobals*>(*ChartHandleOf(cell)); }
    ChartDocument& Doc(int32_t reference) { return *ChartDocumentOf(reference); }
    // A new offscreen document made by command 10.
    int32_t NewDocument()
    {
        EXPECT_EQ(0, Run(10, {}));
        return Result32();
    }

    FakeChartHost host;
    int32_t cell = 0;
    int16_t resources = -1;
    int32_t process = 5;
    uint8_t result[kLanguageRecordSize] = {};
    std::vector<Arg> last;
    std::vector<Arg> kept;
};

} // namespace charttest
