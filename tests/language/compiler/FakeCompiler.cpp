// A small outside compiler: its job run writes through the program's callbacks what a
// real one would (code, a refused type) and reads a resource and the structure path
// back, and succeeds only when every answer is what the interfaces promise.
#include "language/compiler/CompilerInterfaces.h"

#include <cstring>
#include <string>

namespace {

// Packs four characters into a 32-bit type with the first one highest, so "MX86" gives 0x4D583836.
// The parameter takes just a literal of four letters and its terminator.
constexpr uint32_t Type(const char (&s)[5])
{
    // Without the uint8_t casts a char above 0x7F would extend its sign over the higher bytes.
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// Starts with one reference, which belongs to whoever called CreateJob, and deletes itself when
// the last one is released.
class FakeJob final : public ICompilerJob7Q {
public:
    void AddRef() override { ++refs; }
    void ReleaseRef() override
    {
        if (--refs == 0)
            delete this;
    }
    void LoadOptions(const void*, int32_t) override {}
    void StoreOptions(void*, int32_t* size) override
    {
        if (size != nullptr)
            *size = 0;
    }
    int32_t GetOption(int32_t) override { return 0; }
    void SetOption(int32_t, int32_t) override {}
    int refs = 1;
};

class FakeCompiler final : public ICompiler7Q {
public:
    explicit FakeCompiler(I7QCto7Q* callbacks) : cb(callbacks) {}
    void Release() override { delete this; }
    // Also the way back for the reads in RunJob: the bytes they ask for are delivered here and
    // kept in last until the next block overwrites them.
    int32_t Data(int32_t size, const void* bytes) override
    {
        last.assign(static_cast<const char*>(bytes), size_t(size));
        // The block "describe" asks for the program's tables; what they held is
        // written as 'MX86' 200, one entry after the other.
        if (last == "describe") {
            described.clear();
            // The Describe calls come back into the record methods below, which append to
            // described, so the resource is written after all four.
            cb->DescribeExternalRoutines();
            cb->DescribeConstants();
            cb->DescribeModules();
            cb->DescribePluginVariables();
            cb->PutResource(Type("MX86"), 200, described.data(), int32_t(described.size()));
        }
        return size;
    }
    ICompilerJob7Q* CreateJob() override { return new FakeJob; }
    uint8_t RunJob(ICompilerJob7Q*) override
    {
        // The cast is needed because 0xC3 does not fit a signed char and braces refuse to narrow
        // it.
        const char code[] = { 0x55, char(0xC3) };
        if (cb->PutResource(Type("CC7Q"), 1, "x", 1) != 0)
            return 0;
        if (cb->PutResource(Type("MX86"), 128, code, 2) != 0)
            return 0;
        // What was just written is read back through the structure's chain.
        if (cb->GetStructureResource(Type("MX86"), 128) != 2 || last != std::string(code, 2))
            return 0;
        if (cb->GetStructureResource(Type("NONE"), 1) != 0)
            return 0;
        const int32_t size = cb->GetStructurePath();
        // The size counts the closing zero, so 2 is one character and its terminator. Checking
        // sizes first also keeps back() off an empty string.
        if (size < 2 || last.size() != size_t(size) || last.back() != '\0')
            return 0;
        cb->SetPhase(2, "Compiling");
        cb->AddError(-1, 3, reinterpret_cast<const uint8_t*>("\x04Main"), "Bad type", 8, 1);
        return cb->ShouldContinue();
    }
    void ExternalRoutine(const void* descriptor, const uint8_t* name, int16_t, int16_t attributes, int32_t,
                         int32_t pluginIndex, const void*) override
    {
        int16_t count = 0;
        // Copied rather than cast, since offset 42 of raw bytes need not be aligned for a 16-bit
        // read.
        std::memcpy(&count, static_cast<const uint8_t*>(descriptor) + 42, 2);
        described += "R" + Name(name) + "/" + std::to_string(count) + "/" + std::to_string(attributes) + "/" +
                     std::to_string(pluginIndex) + ";";
    }
    void Constant(const void* record, int16_t first, int16_t second, int32_t kind, const void*) override
    {
        described += "C" + Name(static_cast<const uint8_t*>(record)) + "/" + std::to_string(first) + "." +
                     std::to_string(second) + "/" + std::to_string(kind) + ";";
    }
    void Module(const uint8_t* name, int32_t methodCount, const void* methods, int32_t formCount, const void*) override
    {
        int16_t firstMethod = 0;
        if (methods != nullptr)
            std::memcpy(&firstMethod, methods, 2);
        described += "M" + Name(name) + "/" + std::to_string(methodCount) + ":" + std::to_string(firstMethod) + "/" +
                     std::to_string(formCount) + ";";
    }
    // Reads a Pascal string: the length byte comes first, then the text without a terminator.
    static std::string Name(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
    std::string described;
    void PluginVariables(const void*, int32_t) override {}
    void ListBoxItem(void*, const void*, int32_t, int32_t, int32_t) override {}

    I7QCto7Q* cb;
    std::string last;
};

} // namespace

// C linkage and default visibility let the function be found by its plain name in the loaded
// library. The caller ends the object with Release.
extern "C" __attribute__((visibility("default"))) ICompiler7Q* Q7C_Init(I7QCto7Q* callbacks)
{
    return new FakeCompiler(callbacks);
}
