// Window descriptions over stored item lists in a resource file of the test's own,
// read back from the file as the program reads its resources: the bytes of 'DITL',
// 'DLOG' and "Item" written big-endian, the shell's registries made and this layer's
// makers in them, a desktop of 1024 x 768.
#pragma once

#include "forms/windows/ItemViews.h"
#include "forms/windows/WindowDescriptions.h"

#include "app/OwnWindows.h"
#include "app/ProcessWindows.h"
#include "forms/appearance/VI_Manager.h"
#include "framework/graphics/VLookHandler.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"
#include "toolbox/Windows.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace descfix {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, int v)
{
    b.push_back(uint8_t(uint16_t(v) >> 8));
    b.push_back(uint8_t(v));
}

struct StoredItem {
    uint8_t kind;  // with the disabled bit
    TbRect rect;
    Bytes data;
};

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes Number(int n)
{
    Bytes b;
    Put16(b, n);
    return b;
}

// An item list: count - 1, then the items, each padded to even.
inline Bytes ItemList(const std::vector<StoredItem>& items, int countField)
{
    Bytes b;
    Put16(b, countField);
    for (const StoredItem& item : items) {
        b.insert(b.end(), 4, 0);
        for (int v : { item.rect.top, item.rect.left, item.rect.bottom, item.rect.right })
            Put16(b, v);
        b.push_back(item.kind);
        b.push_back(uint8_t(item.data.size()));
        b.insert(b.end(), item.data.begin(), item.data.end());
        if (item.data.size() & 1)
            b.push_back(0);
    }
    return b;
}
inline Bytes ItemList(const std::vector<StoredItem>& items) { return ItemList(items, int(items.size()) - 1); }

inline Bytes WindowSize(const TbRect& r)
{
    Bytes b;
    for (int v : { r.top, r.left, r.bottom, r.right })
        Put16(b, v);
    Put16(b, 0);
    b.insert(b.end(), 10, 0);
    b.push_back(0);
    return b;
}

struct Resource {
    ResType type;
    int16_t id;
    std::string name;
    Bytes body;
};

// Writes the resources into a new file and opens it for reading (on top of the chain).
inline int16_t OpenResourceFile(const std::filesystem::path& path, const std::vector<Resource>& resources)
{
    TbResFileCreateByName(path.string());
    const int16_t write = TbResFileOpenByName(path.string());
    if (write == kTbResNoFile)
        return kTbResNoFile;
    for (const Resource& r : resources) {
        Handle h = TbHandleNew(int32_t(r.body.size()));
        if (!r.body.empty())
            std::memcpy(*h, r.body.data(), r.body.size());
        Str255 name {};
        name[0] = uint8_t(r.name.size());
        std::memcpy(name + 1, r.name.data(), r.name.size());
        TbResourceAdd(h, r.type, r.id, name);
    }
    TbResFileClose(write);
    return TbResFileOpenByName(path.string(), kTbResPermRead);
}

// A description of a resource number that records what its items report.
struct TestDesc : AStdWindowDesc {
    explicit TestDesc(int16_t id) : id(id) {}
    int16_t GetResourceId() override { return id; }
    bool HandleCommand(int32_t command, int32_t value) override
    {
        commands.emplace_back(command, value);
        return true;
    }
    void AfterBuild(const TbRect&) override { ++afterBuilds; }
    int16_t id;
    std::vector<std::pair<int32_t, int32_t>> commands;
    int afterBuilds = 0;
};

class DescriptionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TbDesktopSetRect(TbRect { 0, 0, 768, 1024 });
        CreateOwnWindowRegistries();
        StartItemViews();
        // As the program's start makes them: the framework's looks and the look manager.
        InitLookHandlers();
        appearance::CreateLookManager();
    }
    void TearDown() override
    {
        while (TbWindow* w = TbWindowGetFirst())
            TbWindowDisposeLayer(w);
        EmptyUpdateList();
        StopItemViews();
        DisposeOwnWindowRegistries();
        appearance::DestroyLookManager();
        ReleaseLookHandlers();
        for (int16_t f : files_)
            TbResFileClose(f);
    }
    void Open(const std::vector<Resource>& resources)
    {
        const int16_t f = OpenResourceFile(dir_ / ("r" + std::to_string(files_.size()) + ".RSR"), resources);
        ASSERT_NE(f, kTbResNoFile);
        files_.push_back(f);
    }
    TbWindow* NewWindow(const TbRect& bounds, bool visible)
    {
        static const uint8_t title[] = { 1, 'W' };
        return TbWindowNew(bounds, title, visible, true, false, 0);
    }

    testsupport::TempDir dir_;
    std::vector<int16_t> files_;
};

} // namespace descfix
