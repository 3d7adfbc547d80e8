// The font list of a structure, 'FON#', read as the form loader reads it: through the
// structure's manager, which delivers it in host order whatever the file's order.
#include "storage/PseudoResources.h"

#include "support/resources/FormResources.h"

#include "tests/storage/PseudoResTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using pseudotest::ImageBuilder;
using pseudotest::StorageFixture;

class StructureFontList : public StorageFixture {};

TEST_F(StructureFontList, ReadsTheSameFromEitherFileOrder)
{
    for (bool bigEndian : { true, false }) {
        SCOPED_TRACE(bigEndian ? "big-endian file" : "little-endian file");
        // Two entries: 3 "Geneva" (padded to an even length) and 300 "Courier".
        auto word = [&](uint16_t v) {
            return bigEndian ? std::vector<uint8_t> { uint8_t(v >> 8), uint8_t(v) }
                             : std::vector<uint8_t> { uint8_t(v), uint8_t(v >> 8) };
        };
        std::vector<uint8_t> data = word(2);
        for (auto part : { word(3), std::vector<uint8_t> { 6, 'G', 'e', 'n', 'e', 'v', 'a', 0 }, word(300),
                           std::vector<uint8_t> { 7, 'C', 'o', 'u', 'r', 'i', 'e', 'r' } })
            data.insert(data.end(), part.begin(), part.end());
        const std::string path = PathOf(bigEndian ? "be.7QR" : "le.7QR");
        testsupport::WriteFileBytes(path, ImageBuilder(bigEndian).Build({ { "FON#"_os, 1, data } }));
        const int16_t ref = PseudoOpenResFileByPath(path.c_str());
        ASSERT_GT(ref, 0);
        Handle list = PseudoGetResource("FON#"_os, 1, false);
        ASSERT_NE(list, nullptr);
        std::vector<uint8_t> entries;
        ASSERT_EQ(ParseFontList(*list, TbHandleGetSize(list), &entries), noErr);
        ASSERT_EQ(entries.size(), 128u);
        int16_t numbers[2];
        std::memcpy(&numbers[0], &entries[0], 2);
        std::memcpy(&numbers[1], &entries[64], 2);
        EXPECT_EQ(numbers[0], 3);
        EXPECT_EQ(entries[2], 6);
        EXPECT_EQ(numbers[1], 300);
        EXPECT_EQ(entries[64 + 2], 7);
        PseudoCloseResFile(ref, false);
    }
}

} // namespace
