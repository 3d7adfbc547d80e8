// The XML table filled before every engine test, as the program's start fills it.
#include "net/xml/VXmlPrefsFile.h"

#include <gtest/gtest.h>

namespace {

class XmlTableStart : public ::testing::Environment {
public:
    void SetUp() override { InstallXmlPrefs(); }
};

[[maybe_unused]] const ::testing::Environment* const gXmlTableStart =
    ::testing::AddGlobalTestEnvironment(new XmlTableStart);

} // namespace
