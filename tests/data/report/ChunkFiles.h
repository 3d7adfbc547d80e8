// A report form 'REPT' in a real file: written with a body that adds chunks, its bytes,
// and its first chunk handed to a reader.
#pragma once

#include "framework/files/PosixFileAccess.h"
#include "framework/files/VFileStream.h"
#include "framework/files/VIFFFile.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

namespace reporttest {

constexpr OSType kReportForm = MakeOSType('R', 'E', 'P', 'T');

inline void WriteForm(const std::filesystem::path& path, const std::function<int32_t(CIFF_File&)>& body)
{
    testsupport::WriteFileBytes(path, {});
    PosixFileAccess access(path.string());
    VFileStream stream(&access);
    ASSERT_EQ(stream.OpenWriting(), 0);
    CIFF_File file(&stream);
    IFFContext top, form;
    ASSERT_EQ(file.OpenWrite(&top, kIFFSizeUnknown), 0);
    ASSERT_EQ(file.StartGroup(kIFFForm, kIFFSizeUnknown, kReportForm, &form), 0);
    EXPECT_EQ(body(file), 0);
    ASSERT_EQ(file.EndGroup(), 0);
    ASSERT_EQ(file.CloseGroupWrite(), 0);
    ASSERT_EQ(stream.CloseWriting(true), 0);
}

// The id and data bytes of the form's first chunk.
inline std::vector<uint8_t> FirstChunkData(const std::filesystem::path& path, OSType* id = nullptr)
{
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    if (bytes.size() < 20)
        return {};
    int32_t size = 0;
    std::memcpy(&size, bytes.data() + 16, 4);
    if (id)
        std::memcpy(id, bytes.data() + 12, 4);
    if (size < 0 || size_t(20 + size) > bytes.size())
        return {};
    return std::vector<uint8_t>(bytes.begin() + 20, bytes.begin() + 20 + size);
}

// Replaces the first chunk's data (and the sizes) with `data`.
inline void ReplaceFirstChunk(const std::filesystem::path& path, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    bytes.resize(20);
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (data.size() % 2)
        bytes.push_back(0);
    const int32_t chunk = int32_t(data.size()), form = int32_t(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &form, 4);
    std::memcpy(bytes.data() + 16, &chunk, 4);
    testsupport::WriteFileBytes(path, bytes);
}

// The reader's result on the form's first chunk (its header read).
inline int32_t ReadFirstChunk(const std::filesystem::path& path, const std::function<int32_t(CIFF_File&, OSType)>& body)
{
    PosixFileAccess access(path.string());
    VFileStream stream(&access);
    EXPECT_EQ(stream.OpenReading(), 0);
    CIFF_File file(&stream);
    IFFContext top, form;
    EXPECT_EQ(file.OpenRead(&top), 0);
    EXPECT_EQ(file.GetChunkHeader(), int32_t(kIFFForm));
    EXPECT_EQ(file.EnterGroup(&form), 0);
    const int32_t id = file.GetFormChunkHeader();
    const int32_t r = id > 0 ? body(file, OSType(id)) : id;
    file.LeaveGroup();
    stream.CloseReading();
    return r;
}

} // namespace reporttest
