// The interfaces between the program and an outside compiler library. The library is a
// shared object "7Q Compiler.so" in the program's "7Q Extensions" folder that exports
// the C entry "Q7C_Init": it takes the program's callback object and answers its
// compiler object. Both sides are C++ classes of virtual operations in the order
// below, which is fixed: a library built against this header keeps working when the
// program changes. This header includes nothing of the program, so a library can be
// built from it alone.
#pragma once

#include <cstdint>

class ICompilerJob7Q;

// The compiler's side, as the program calls it.
class ICompiler7Q {
public:
    virtual void Release() = 0;                                        // 0, at program end
    virtual int32_t Data(int32_t size, const void* bytes) = 0;         // 1, a block handed over
    virtual void Reserved2() {}                                        // 2
    virtual ICompilerJob7Q* CreateJob() = 0;                           // 3
    virtual uint8_t RunJob(ICompilerJob7Q* job) = 0;                   // 4, non-zero: succeeded
    // 5: one external routine: its 76-byte descriptor, its name (length-prefixed), the
    // plug-in's number (0: none), the descriptor's attributes, the plug-in's index and
    // record.
    virtual void ExternalRoutine(const void* descriptor, const uint8_t* name, int16_t plugin, int16_t attributes,
                                 int32_t flags, int32_t pluginIndex, const void* pluginRecord) = 0;
    // 6: one named constant: its record, two numbers, kind 3 real, 4 long, 12 fixed
    // string, its value.
    virtual void Constant(const void* record, int16_t first, int16_t second, int32_t kind, const void* value) = 0;
    // 7: one module: its name, its method list and its form list (count 0 and null
    // when it has none).
    virtual void Module(const uint8_t* name, int32_t methodCount, const void* methods, int32_t formCount,
                        const void* forms) = 0;
    // 8: one plug-in variable resource (flag 0 'VAR#', 1 the second type).
    virtual void PluginVariables(const void* data, int32_t flag) = 0;
    // 9: one list-box item: the receiver, the item's data and two values, 1 for the
    // list box as a whole, 0 for a column.
    virtual void ListBoxItem(void* receiver, const void* data, int32_t first, int32_t second, int32_t whole) = 0;

protected:
    ~ICompiler7Q() = default;
};

// A compiler job (the options of one run).
class ICompilerJob7Q {
public:
    virtual void AddRef() = 0;                                         // 0
    virtual void ReleaseRef() = 0;                                     // 1
    virtual void Reserved2() {}                                        // 2
    virtual void LoadOptions(const void* bytes, int32_t size) = 0;     // 3
    virtual void StoreOptions(void* destination, int32_t* size) = 0;   // 4, null: the size only
    virtual int32_t GetOption(int32_t number) = 0;                     // 5
    virtual void SetOption(int32_t number, int32_t value) = 0;         // 6

protected:
    ~ICompilerJob7Q() = default;
};

// The declaration record of GenerateCompilerMethod: 14 bytes, packed.
#pragma pack(push, 1)
struct CompilerDeclaration {
    int32_t nameOffset;     // variable: its name in the names block; parameter: its number (-1: n on)
    int32_t methodOffset;   // parameter: the method's name in the names block
    int16_t command;        // the declaring command
    int16_t stringLength;   // for commands 293 and 218
    uint8_t kind;           // 1 process variable, 2 interprocess variable, 3 method parameter
    uint8_t dimensions;     // kinds 1 and 2: array dimensions; -1 parameters: the first number n
};
#pragma pack(pop)
static_assert(sizeof(CompilerDeclaration) == 14, "declaration records are 14 bytes");

// The program's side, as the compiler calls it. A block asked for is answered by a
// call of the compiler's Data (valid only during that call); its answer is the answer.
class I7QCto7Q {
public:
    virtual int32_t GetProgramResource(uint32_t type, int16_t id) = 0;                         // 0
    virtual int32_t GetStructureResource(uint32_t type, int16_t id) = 0;                       // 1
    virtual int16_t PutResource(uint32_t type, int16_t id, const void* data, int32_t size) = 0; // 2
    virtual int32_t GetStructurePath() = 0;                                                    // 3
    virtual void SetPhase(int32_t phase, const char* text) = 0;                                // 4
    virtual void SetProgress(int32_t done, int32_t total, int32_t third, int32_t fourth, const char* text) = 0; // 5
    virtual void AddError(int32_t method, int32_t line, const uint8_t* methodName, const char* message,
                          int32_t length, uint8_t isError) = 0;                                // 6
    virtual uint8_t ShouldContinue() = 0;                                                      // 7
    virtual void DescribeExternalRoutines() = 0;                                               // 8
    virtual void DescribeConstants() = 0;                                                      // 9
    virtual void DescribeModules() = 0;                                                        // 10
    virtual void DescribePluginVariables() = 0;                                                // 11
    virtual void Reserved12(int32_t, int32_t) = 0;                                             // 12
    virtual void GenerateCompilerMethod(const CompilerDeclaration* records, int32_t count, const uint8_t* names,
                                        int32_t slot) = 0;                                     // 13
    virtual int16_t GetProgramResourceFile() = 0;                                              // 14
    virtual int32_t DescribeListBox(const void* description, uint32_t request, void* receiver) = 0; // 15

protected:
    ~I7QCto7Q() = default;
};

// The library's entry.
extern "C" {
typedef ICompiler7Q* (*Q7CInitEntry)(I7QCto7Q* callbacks);
}
