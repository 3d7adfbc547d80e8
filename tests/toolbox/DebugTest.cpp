/*
 * Sends length-prefixed messages through the debug output, first into a capturing sink and then,
 * with no sink set, to standard error.
 */
#include "toolbox/Debug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bar closes each message, so that even an empty one leaves a trace in the string.
void Capture(const unsigned char* bytes, int32_t length, void* context)
{
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), size_t(length)).append("|");
}

TEST(Debug, SinkSeesTheExactBytes)
{
    std::string seen;
    TbDebugMessageSetSink(Capture, &seen);
    // The length byte is 11, which covers "Warning !!!" and leaves the newline out.
    const unsigned char message[] = "\x0BWarning !!!\n";
    TbDebugMessage(message);
    const unsigned char empty[] = {0};
    TbDebugMessage(empty);
    TbDebugMessage(nullptr);
    // Three calls give two bars: the empty message reaches the sink, the null one does not.
    EXPECT_EQ(seen, "Warning !!!|" "|");
    void* context = nullptr;
    EXPECT_EQ(TbDebugMessageGetSink(&context), &Capture);
    EXPECT_EQ(context, &seen);
    // The sink holds the address of a local string, so it has to be removed before the test
    // returns.
    TbDebugMessageSetSink(nullptr, nullptr);
    EXPECT_EQ(TbDebugMessageGetSink(nullptr), nullptr);
}

TEST(Debug, WithoutSinkWritesToStandardError)
{
    testing::internal::CaptureStderr();
    // The literal is split because the hex escape would otherwise swallow the "a" as another
    // digit.
    const unsigned char message[] = "\x05" "a\nb\xA5z";
    TbDebugMessage(message);
    // The bytes pass through unchanged, the inner newline and 0xA5 included, and one newline is
    // added at the end.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a\nb\xA5z\n");
}

}  // namespace
