// The walk over posted form data, URL-encoded and multipart, with the byte tables of
// the program's resources open.
#include "net/web/FormVariables.h"

#include "tests/net/web/WebFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// One variable as the walk reports it. Whole lists are compared with ==, so order, number and the
// file flag count as well as the texts.
struct Pair {
    std::string name, value;
    bool file;
    bool operator==(const Pair& o) const { return name == o.name && value == o.value && file == o.file; }
};
// Lets a failed comparison print readable pairs. It has to stand in the same namespace as Pair for
// the test library to find it.
std::ostream& operator<<(std::ostream& os, const Pair& p)
{
    return os << p.name << "=" << p.value << (p.file ? " (file)" : "");
}

class FormVariablesTest : public webtest::WebFixture {
protected:
    // An empty boundary is passed as a null handle, which makes the walk read the data as
    // URL-encoded. Both handles belong to this method and are freed after the walk; the pairs are
    // copies and outlive them.
    std::vector<Pair> Walk(const std::string& data, const std::string& boundary = "")
    {
        std::vector<Pair> seen;
        Handle d = webtest::HandleOf(data);
        Handle b = boundary.empty() ? nullptr : webtest::HandleOf(boundary);
        ForEachFormVariable(d, b, [&](const std::string& n, const std::string& v, bool f) {
            seen.push_back({ n, v, f });
        });
        TbHandleDispose(d);
        if (b)
            TbHandleDispose(b);
        return seen;
    }
};

TEST_F(FormVariablesTest, UrlEncodedPairs)
{
    // Only the first dot of a name becomes an underscore: "x.y.z" gives "x_y.z". An empty name
    // ends the walk, so "=1&a=2" gives nothing, not even a. Trailing line ends and a zero byte are
    // not part of the last value; the s suffix keeps that zero byte in the string.
    struct Case {
        std::string data;
        std::vector<Pair> pairs;
    } cases[] = {
        { "a=1&b=2", { { "a", "1", false }, { "b", "2", false } } },
        { "x.y=1", { { "x_y", "1", false } } },
        { "x.y.z=1", { { "x_y.z", "1", false } } },
        { "=1&a=2", {} },
        { "a=1\r\n", { { "a", "1", false } } },
        { "a=1&b=2\r\n\0"s, { { "a", "1", false }, { "b", "2", false } } },
        { "q=two+words%21&e=", { { "q", "two words!", false }, { "e", "", false } } },
        { "a%2Eb=%3D", { { "a.b", "=", false } } }, // the dot is changed before decoding
        { "a=1&junk", { { "a", "1", false } } },
        { "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Walk(c.data), c.pairs) << c.data;
}

TEST_F(FormVariablesTest, MultipartFieldAndFile)
{
    // The boundary is given without the two hyphens that precede it in the body.
    const std::string b = "XyZ";
    const std::string body = "--XyZ\r\n"
                             "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
                             "a%20b+c\r\n"
                             "--XyZ\r\n"
                             "Content-Disposition: form-data; name=\"upload\"; filename=\"f.txt\"\r\n"
                             "Content-Type: text/plain\r\n\r\n"
                             "line1\r\nline2\r\n"
                             "--XyZ--\r\n";
    const std::vector<Pair> seen = Walk(body, b);
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    // Never percent-decoded.
    EXPECT_EQ(seen[0], (Pair { "title", "a%20b+c", false }));
    EXPECT_EQ(seen[1].name, "upload");
    EXPECT_TRUE(seen[1].file);
    // A file's value starts right after the closing quote of its name, so it still holds the file
    // name and the part's headers ahead of the content. The line end before the next boundary
    // belongs to the boundary, so the value stops at "line2".
    EXPECT_EQ(seen[1].value,
              "; filename=\"f.txt\"\r\nContent-Type: text/plain\r\n\r\nline1\r\nline2");
}

TEST_F(FormVariablesTest, MultipartStopsAtAPartThatDoesNotFit)
{
    // The number is how many parts are reported before the walk stops. A bad part is not skipped:
    // in the first case a correct second part follows and the count is still 0. The lower-case
    // header in the second case does not match, and a part without a closing boundary is not
    // reported at all.
    struct Case {
        const char* what;
        std::string body;
        size_t parts;
    } cases[] = {
        { "no disposition", "--B\r\nContent-Type: text/plain\r\n\r\nx\r\n--B\r\n"
                            "Content-Disposition: form-data; name=\"b\"\r\n\r\ny\r\n--B--", 0 },
        { "second lacks it", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--B\r\n"
                             "content-disposition: form-data; name=\"b\"\r\n\r\ny\r\n--B--", 1 },
        { "no empty line", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\nx\r\n--B--", 0 },
        { "no boundary", "Content-Disposition: form-data; name=\"a\"\r\n\r\nx", 0 },
        { "no closing boundary", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx", 0 },
        { "unclosed name", "--B\r\nContent-Disposition: form-data; name=\"a\r\n\r\nx\r\n--B--", 0 },
        { "empty body", "", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Walk(c.body, "B").size(), c.parts) << c.what;
}

} // namespace
