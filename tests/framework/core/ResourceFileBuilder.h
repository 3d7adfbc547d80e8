// A toolbox resource file made in a temporary folder for a test, and the big-endian
// byte helpers that resource bodies are written with.
#pragma once

#include "framework/files/VMacResFile.h"
#include "framework/files/VResourceFile.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct ResourceBytes {
    std::vector<uint8_t> bytes;

    ResourceBytes& U16(uint16_t v)
    {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
        return *this;
    }
    ResourceBytes& U32(uint32_t v)
    {
        U16(uint16_t(v >> 16));
        return U16(uint16_t(v));
    }
    ResourceBytes& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    // A Pascal string in a field of `field` bytes.
    ResourceBytes& PascalField(const std::string& text, size_t field)
    {
        std::vector<uint8_t> f(field, 0);
        f[0] = uint8_t(text.size());
        std::memcpy(f.data() + 1, text.data(), std::min(text.size(), field - 1));
        bytes.insert(bytes.end(), f.begin(), f.end());
        return *this;
    }
    ResourceBytes& Pascal(const std::string& text)
    {
        bytes.push_back(uint8_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
};

// An open resource file in its own temporary folder, and the framework's resource
// file over it; closed with the object.
class TestResourceFile {
public:
    TestResourceFile()
    {
        const std::string path = (dir / "test.RSR").string();
        TbResFileCreateByName(path);
        EXPECT_EQ(0, TbResErrorGet());
        fRef = TbResFileOpenByName(path);
        EXPECT_NE(kTbResNoFile, fRef);
        fFile = std::make_unique<VMacResFile>(fRef);
    }
    ~TestResourceFile()
    {
        fFile.reset();
        if (fRef != kTbResNoFile)
            TbResFileClose(fRef);
    }
    TestResourceFile(const TestResourceFile&) = delete;
    TestResourceFile& operator=(const TestResourceFile&) = delete;

    int16_t ref() const { return fRef; }
    VResourceFile* file() const { return fFile.get(); }

    void Add(ResType type, int16_t id, const std::vector<uint8_t>& bytes, const std::string& name = "")
    {
        const int16_t saved = TbResFileGetCurrent();
        TbResFileSetCurrent(fRef);
        Handle h = TbHandleNew(int32_t(bytes.size()));
        if (!bytes.empty())
            std::memcpy(*h, bytes.data(), bytes.size());
        unsigned char pname[256];
        pname[0] = uint8_t(name.size());
        std::memcpy(pname + 1, name.data(), name.size());
        TbResourceAdd(h, type, id, name.empty() ? nullptr : pname);
        EXPECT_EQ(0, TbResErrorGet());
        if (saved != kTbResNoFile)
            TbResFileSetCurrent(saved);
    }

private:
    TempDir dir;
    int16_t fRef = kTbResNoFile;
    std::unique_ptr<VMacResFile> fFile;
};

// The application's resource file set for a scope.
class ScopedApplicationResFile {
public:
    explicit ScopedApplicationResFile(VResourceFile* file) : fSaved(gApplicationResFile) { gApplicationResFile = file; }
    ~ScopedApplicationResFile() { gApplicationResFile = fSaved; }
    ScopedApplicationResFile(const ScopedApplicationResFile&) = delete;
    ScopedApplicationResFile& operator=(const ScopedApplicationResFile&) = delete;

private:
    VResourceFile* fSaved;
};

} // namespace testsupport
