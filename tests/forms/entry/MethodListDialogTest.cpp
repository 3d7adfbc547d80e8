// Which project methods the run-method list offers: those with code whose access group
// holds the user, by name; a name longer than the record holds is cut, an empty one left
// out.
#include "forms/entry/MethodListDialog.h"

#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One method as a case writes it. Group 0 is open to all users, and flags may be omitted for a
// plain method.
struct Method {
    const char* name;
    int16_t resource;
    int16_t group;
    int16_t flags = 0;
};

// The records the replaced service hands out, null for a structure without methods. The tests own
// the handle and dispose of it before setting another.
Handle sRecords = nullptr;

// Packs the methods into 44-byte records: length byte, up to 31 characters of name, then resource
// at 32, flags at 34 and group at 40. The caller owns the handle.
Handle Records(const std::vector<Method>& methods)
{
    Handle h = TbHandleNew(int32_t(44 * methods.size()));
    std::memset(*h, 0, 44 * methods.size());
    for (size_t i = 0; i < methods.size(); ++i) {
        char* r = *h + 44 * i;
        const size_t length = std::strlen(methods[i].name);
        r[0] = char(length);
        std::memcpy(r + 1, methods[i].name, std::min<size_t>(length, 31));
        std::memcpy(r + 32, &methods[i].resource, 2);
        std::memcpy(r + 34, &methods[i].flags, 2);
        std::memcpy(r + 40, &methods[i].group, 2);
    }
    return h;
}

class MethodListDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The services are global, so they are saved before being replaced and restored in
        // TearDown.
        saved_ = gInterpreterServices;
        gInterpreterServices.MethodRecords = [](int32_t* count) -> Handle {
            *count = sRecords ? TbHandleGetSize(sRecords) / 44 : 0;
            return sRecords;
        };
        // Resources above 0 have code; the user is in group 7 only.
        gInterpreterServices.MethodHasCode = [](int16_t resource) { return resource > 0; };
        // Group 0 answers false here, so "open" is offered only because group 0 needs no
        // membership.
        gInterpreterServices.UserInGroup = [](int16_t group, ConstStringPtr) { return group == 7; };
    }
    void TearDown() override
    {
        gInterpreterServices = saved_;
        if (sRecords)
            TbHandleDispose(sRecords);
        sRecords = nullptr;
    }
    InterpreterServices saved_;
};

TEST_F(MethodListDialogTest, OnlyMethodsTheUserMayRunAreOffered)
{
    struct Case {
        const char* what;
        std::vector<Method> methods;
        std::vector<std::string> offered;
    };
    // Flag 1 keeps a method out, also as part of 0x11, while 0x10 alone does not.
    const Case cases[] = {
        { "none", {}, {} },
        { "sorted", { { "zeta", 1, 0 }, { "alpha", 2, 0 } }, { "alpha", "zeta" } },
        { "groups", { { "mine", 1, 7 }, { "theirs", 2, 9 }, { "open", 3, 0 } }, { "mine", "open" } },
        { "no code", { { "empty", 0, 0 }, { "full", 4, 0 } }, { "full" } },
        { "no name", { { "", 5, 0 } }, {} },
        { "hidden or trashed", { { "hidden", 1, 0, 1 }, { "trashed", 2, 0, 0x11 }, { "unlisted only", 3, 0, 0x10 } },
          { "unlisted only" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (sRecords)
            TbHandleDispose(sRecords);
        sRecords = c.methods.empty() ? nullptr : Records(c.methods);
        EXPECT_EQ(RunnableProjectMethods(), c.offered);
        // This asks whether records exist, not whether one is offered: the unnamed method gives an
        // empty list but still true.
        EXPECT_EQ(StructureHasProjectMethods(), !c.methods.empty());
    }
}

} // namespace
