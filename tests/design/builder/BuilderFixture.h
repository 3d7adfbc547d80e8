// What the builder's tests share: the program's texts open, a small structure (an
// empty structure file and its resource file with a few resources of kept and of
// design-only types), a small engine tree (bin/7q, share/7q with a copy of the
// program's resource file and an extensions folder, Upgrade7QClient), and a settings
// file written key by key.
#pragma once

#include "design/builder/BuildAssembly.h"
#include "design/builder/BuildSettings.h"
#include "framework/core/VMemoryMgr.h"
#include "net/xml/VXmlPrefsFile.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace builder_test {

namespace fs = std::filesystem;

inline uint32_t Type(const char* t)
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// The resources the small structure holds.
inline const std::vector<std::pair<uint32_t, int16_t>>& StructureResources()
{
    static const std::vector<std::pair<uint32_t, int16_t>> list = {
        { Type("TEXT"), 1 }, { Type("TEXT"), 2 }, { Type("7Q7Q"), 3 }, { Type("7Q7Q"), 4 },
        { Type("brkp"), 1 }, { Type("atbl"), 1 }, { Type("CC7Q"), 9 }, { Type("FOHE"), 2 },
        { uint32_t('l') << 24 | 0x0000'4142, 5 }, { uint32_t('f') << 24 | 0x0000'4142, 6 },
        { uint32_t('l') << 24 | uint32_t('x') << 16 | 0x4142, 7 },
    };
    return list;
}

class BuilderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateMemoryMgr();
        InitPseudoResManager();
        for (const char* name : { "Framework.RSR", "Res7Q.RSR" }) {
            const int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead);
            ASSERT_NE(kTbResNoFile, ref) << "the shipped " << name << " is missing";
            fRefs.push_back(ref);
        }
        base = home.path() / "Base";
        fs::create_directories(base);
        structure = (base / "Base.7QB").string();
        savedProgress = CurrentBuildProgress();
        CurrentBuildProgress() = BuildProgress {};
        BuildPluginSource() = [this] { return plugins; };
    }
    void TearDown() override
    {
        CurrentBuildProgress() = savedProgress;
        BuildPluginSource() = nullptr;
        for (auto it = fRefs.rbegin(); it != fRefs.rend(); ++it)
            TbResFileClose(*it);
        DisposePseudoResManager();
    }

    // The structure file and its resources, each resource's bytes its type and id.
    void MakeStructure()
    {
        testsupport::WriteFileBytes(structure, { 'S', 'T' });
        const int16_t ref =
            PseudoCreateResFileByPath((base / "Base.7QR").c_str(), Type("BAS5"), Type("7Q06"));
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        for (const auto& [type, id] : StructureResources()) {
            const std::vector<uint8_t> bytes = ResourceBytes(type, id);
            ASSERT_EQ(noErr, PseudoWriteResource(bytes.data(), int32_t(bytes.size()), type, id, 0));
        }
        ASSERT_EQ(noErr, PseudoCloseResFile(ref, true));
    }
    static std::vector<uint8_t> ResourceBytes(uint32_t type, int16_t id)
    {
        return { uint8_t(type >> 24), uint8_t(type >> 16), uint8_t(type >> 8), uint8_t(type), uint8_t(id) };
    }
    // The (type, id) pairs of a resource file, each checked to hold its bytes.
    static std::vector<std::pair<uint32_t, int16_t>> ResourcesOf(const fs::path& file)
    {
        std::vector<std::pair<uint32_t, int16_t>> found;
        const int16_t ref = PseudoOpenResFileByPath(file.c_str());
        EXPECT_GT(ref, 0) << file;
        if (ref <= 0)
            return found;
        CPseudoResFile* f = PseudoResManager()->FindFileByRefNum(ref);
        for (int16_t t = 1; t <= f->CountTypes(); ++t) {
            const uint32_t type = f->GetIndType(t);
            for (int16_t i = 1; i <= f->CountResources(type, true); ++i) {
                int16_t id = 0;
                f->GetIndAttributes(type, i, &id);
                Handle h = f->ReadResourceCopy(type, id, nullptr);
                EXPECT_NE(nullptr, h);
                if (h != nullptr) {
                    const std::vector<uint8_t> bytes(static_cast<uint8_t*>(static_cast<void*>(*h)),
                                                     static_cast<uint8_t*>(static_cast<void*>(*h)) + TbHandleGetSize(h));
                    EXPECT_EQ(ResourceBytes(type, id), bytes);
                    TbHandleDispose(h);
                }
                found.emplace_back(type, id);
            }
        }
        PseudoCloseResFile(ref, false);
        std::sort(found.begin(), found.end());
        return found;
    }

    // An engine tree at `root`: its program, the program's resource file, an
    // extensions folder and, with `upgrade`, the client upgrade folder.
    static void MakeEngine(const fs::path& root, bool upgrade = true)
    {
        fs::create_directories(root / "bin");
        fs::create_directories(root / "share" / "7q" / "7Q Extensions");
        testsupport::WriteFileBytes(root / "bin" / "7q", { '#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n' });
        fs::permissions(root / "bin" / "7q", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        fs::copy_file(testsupport::ShareDir() / "Res7Q.RSR", root / "share" / "7q" / "Res7Q.RSR");
        testsupport::WriteFileBytes(root / "share" / "7q" / "7Q Extensions" / "notes.txt", { 'x' });
        if (upgrade)
            fs::create_directories(root / "Upgrade7QClient");
    }

    // A settings file of these keys (paths under "/Preferences7Q/BuildApp/").
    void WriteSettings(const fs::path& path, const std::map<std::string, std::string>& keys)
    {
        fs::create_directories(path.parent_path());
        VXmlPrefsFile file(path.string(), u"");
        for (const auto& [key, value] : keys) {
            ASSERT_TRUE(WriteSettingText(file, std::string(kBuildKeys) + key, value)) << key;
        }
        if (keys.empty()) {
            ASSERT_NE(nullptr, file.NodeAtPath(u"Preferences7Q", true));
        }
        ASSERT_TRUE(file.Save());
    }

    testsupport::TempDir home;
    fs::path base;
    std::string structure;
    std::vector<BuildPlugin> plugins;
    BuildProgress savedProgress;

private:
    std::vector<int16_t> fRefs;
};

inline std::string FileText(const fs::path& path)
{
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A text of an XML file by node path (read with the program's own reader).
inline std::string XmlText(const fs::path& file, const std::string& key)
{
    VXmlPrefsFile prefs(file.string(), u"");
    EXPECT_TRUE(prefs.Load()) << file;
    std::string out;
    ReadSettingText(prefs, key, out);
    return out;
}

} // namespace builder_test
