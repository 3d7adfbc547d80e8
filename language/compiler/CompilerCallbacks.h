// The program's side of the compiler interfaces (I7QCto7Q): what the compiler reads of
// the structure and the program, what it is told, and where its output lands. It holds
// no state of its own: phase, progress and the stop go to the host's task, errors and
// warnings to the host's error list.
#pragma once

#include "language/compiler/CompilerInterfaces.h"

#include <cstdint>
#include <string>
#include <vector>

class ACompiler;

class Q7Cto7Q final : public I7QCto7Q {
public:
    explicit Q7Cto7Q(ACompiler* host) : fHost(host) {}
    virtual ~Q7Cto7Q() = default;

    int32_t GetProgramResource(uint32_t type, int16_t id) override;
    int32_t GetStructureResource(uint32_t type, int16_t id) override;
    int16_t PutResource(uint32_t type, int16_t id, const void* data, int32_t size) override;
    int32_t GetStructurePath() override;
    void SetPhase(int32_t phase, const char* text) override;
    void SetProgress(int32_t done, int32_t total, int32_t third, int32_t fourth, const char* text) override;
    void AddError(int32_t method, int32_t line, const uint8_t* methodName, const char* message, int32_t length,
                  uint8_t isError) override;
    uint8_t ShouldContinue() override;
    void DescribeExternalRoutines() override;
    void DescribeConstants() override;
    void DescribeModules() override;
    void DescribePluginVariables() override;
    void Reserved12(int32_t, int32_t) override {}
    void GenerateCompilerMethod(const CompilerDeclaration* records, int32_t count, const uint8_t* names,
                                int32_t slot) override;
    int16_t GetProgramResourceFile() override;
    int32_t DescribeListBox(const void* description, uint32_t request, void* receiver) override;

private:
    ACompiler* fHost;
};

// Types the compiler may never write: the structure's own definitions and code.
bool CompilerMayWriteType(uint32_t type);
