// The structure's method table 'TP7Q' 0 as tests write it: one 44-byte record naming a
// project method and its code resource; and typed lines stored as that method.
#pragma once

#include "framework/core/VMemoryMgr.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/CPseudoResManager.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

inline constexpr uint32_t kProjectMethodTableType = 0x54503751; // 'TP7Q'

// A table of one record: the name as a Pascal string, the code resource's id at +32.
inline Handle OneProjectMethodRecord(const char* name, int16_t codeId)
{
    Handle records = TbHandleNew(44);
    std::memset(*records, 0, 44);
    const size_t length = std::strlen(name);
    (*records)[0] = char(length);
    std::memcpy(*records + 1, name, length);
    std::memcpy(*records + 32, &codeId, 2);
    return records;
}

// The builder's lines saved as method code into the current structure file, and the
// method table made of the one record naming it.
inline void StoreOnlyProjectMethod(const char* name, MethodCodeBuilder& method)
{
    MethodCode code = method.Take(true);
    int16_t id = 0;
    ASSERT_EQ(noErr, SaveMethodCode(&id, code));
    DisposeMethodCode(&code);
    ASSERT_EQ(noErr, PseudoAddResource(OneProjectMethodRecord(name, id), kProjectMethodTableType, 0));
}

// Several methods: each builder's lines saved as method code, and the method table of
// their records in this order.
inline void StoreProjectMethods(const std::vector<std::pair<const char*, MethodCodeBuilder*>>& methods)
{
    Handle table = TbHandleNew(int32_t(44 * methods.size()));
    std::memset(*table, 0, 44 * methods.size());
    int32_t at = 0;
    for (const auto& [name, method] : methods) {
        MethodCode code = method->Take(true);
        int16_t id = 0;
        ASSERT_EQ(noErr, SaveMethodCode(&id, code));
        DisposeMethodCode(&code);
        Handle record = OneProjectMethodRecord(name, id);
        std::memcpy(*table + at, *record, 44);
        TbHandleDispose(record);
        at += 44;
    }
    ASSERT_EQ(noErr, PseudoAddResource(table, kProjectMethodTableType, 0));
}

// Lines tokenised by a running program (their bytes), stored as the only project method
// `name` of the structure whose resource file is `structureFile`, as the next run of the
// program finds it.
inline void StoreTokenisedMethod(const std::string& structureFile, const char* name,
                                 const std::vector<std::vector<uint8_t>>& tokenised)
{
    CreateMemoryMgr();
    InitPseudoResManager();
    const int16_t ref = PseudoOpenResFileByPath(structureFile.c_str());
    ASSERT_GT(ref, 0);
    PseudoUseResFile(ref);
    MethodCodeBuilder method;
    for (const std::vector<uint8_t>& bytes : tokenised) {
        Handle line = TbHandleNew(int32_t(bytes.size()));
        std::memcpy(*line, bytes.data(), bytes.size());
        method.AddLine(line);
    }
    StoreOnlyProjectMethod(name, method);
    PseudoCloseResFile(ref, true);
    DisposePseudoResManager();
}
