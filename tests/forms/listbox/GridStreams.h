// An object's stream form as bytes, written through a handle stream, and the bytes read
// back into an object (the reader's answer).
#pragma once

#include "framework/core/VObject.h"
#include "framework/files/VHandleStream.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace gridtest {

inline std::vector<uint8_t> Streamed(VObject& object)
{
    Handle h = TbHandleNew(0);
    {
        VHandleStream out(&h);
        out.OpenWriting();
        EXPECT_EQ(object.WriteToStream(&out, 0), 0);
        out.CloseWriting(true);
    }
    std::vector<uint8_t> b(*h, *h + TbHandleGetSize(h));
    TbHandleDispose(h);
    return b;
}

inline int32_t Unstream(VObject& object, const std::vector<uint8_t>& bytes)
{
    Handle h = TbHandleNew(int32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    int32_t r = 0;
    {
        VHandleStream in(h);
        in.OpenReading();
        r = object.ReadFromStream(&in, 0);
        in.CloseReading();
    }
    TbHandleDispose(h);
    return r;
}

} // namespace gridtest
