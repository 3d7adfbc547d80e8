// Compiling form text into 'FO7Q' bodies through the form resource's writer.
#include "design/formeditor/FormText.h"

#include "toolbox/Memory.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

FormTextReader::FormTextReader(const std::string& text, const std::string& file) : fText(text), fFile(file) {}

void FormTextReader::SkipSpace()
{
    while (fAt < fText.size()) {
        const char c = fText[fAt];
        if (c == '\n') {
            ++fLine;
            ++fAt;
        } else if (c == '#') {
            while (fAt < fText.size() && fText[fAt] != '\n')
                ++fAt;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++fAt;
        } else {
            break;
        }
    }
}

bool FormTextReader::AtEnd()
{
    SkipSpace();
    return fAt >= fText.size();
}

std::string FormTextReader::Peek()
{
    const size_t at = fAt;
    const int line = fLine;
    std::string t = Next();
    fAt = at;
    fLine = line;
    return t;
}

std::string FormTextReader::Next()
{
    SkipSpace();
    fTokenLine = fLine;
    if (fAt >= fText.size())
        return {};
    const char c = fText[fAt];
    if (c == '{' || c == '}') {
        ++fAt;
        return std::string(1, c);
    }
    if (c == '"') {
        size_t end = fAt + 1;
        while (end < fText.size() && fText[end] != '"' && fText[end] != '\n')
            ++end;
        std::string t = fText.substr(fAt, end - fAt + (end < fText.size() && fText[end] == '"' ? 1 : 0));
        fAt = end < fText.size() && fText[end] == '"' ? end + 1 : end;
        return t;
    }
    size_t end = fAt;
    while (end < fText.size() && !std::isspace(static_cast<unsigned char>(fText[end])) && fText[end] != '{' &&
           fText[end] != '}' && fText[end] != '"' && fText[end] != '#')
        ++end;
    std::string t = fText.substr(fAt, end - fAt);
    fAt = end;
    return t;
}

bool FormTextReader::Fail(const std::string& message)
{
    if (fError.empty())
        fError = fFile + ":" + std::to_string(fTokenLine) + ": " + message;
    return false;
}

bool FormTextReader::Expect(const std::string& token)
{
    const std::string t = Next();
    return t == token ? true : Fail("expected " + token + (t.empty() ? " before the end" : ", found " + t));
}

bool FormTextReader::Number(int64_t low, int64_t high, int64_t* out)
{
    const std::string t = Next();
    if (t.empty())
        return Fail("a number is missing");
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 0);
    if (errno != 0 || !end || *end != 0)
        return Fail("not a number: " + t);
    if (v < low || v > high)
        return Fail("out of range (" + std::to_string(low) + " to " + std::to_string(high) + "): " + t);
    *out = v;
    return true;
}

bool FormTextReader::Text(uint8_t* pascal, int capacity)
{
    const std::string t = Next();
    if (t.size() < 2 || t.front() != '"' || t.back() != '"')
        return Fail(t.empty() ? "a text is missing" : "a text in double quotes is expected, found " + t);
    const std::string body = t.substr(1, t.size() - 2);
    if (int(body.size()) > capacity)
        return Fail("the text is longer than " + std::to_string(capacity) + " characters");
    for (unsigned char ch : body)
        if (ch < 0x20 || ch >= 0x7F)
            return Fail("a text holds ASCII characters only");
    std::memset(pascal, 0, size_t(capacity) + 1);
    pascal[0] = uint8_t(body.size());
    std::memcpy(pascal + 1, body.data(), body.size());
    return true;
}

namespace {

std::map<std::string, FormTextObjectReader>& ObjectReaders()
{
    static std::map<std::string, FormTextObjectReader> readers;
    return readers;
}

bool YesNo(FormTextReader& r, bool* out)
{
    const std::string t = r.Next();
    if (t == "yes" || t == "no") {
        *out = t == "yes";
        return true;
    }
    return r.Fail("yes or no expected, found " + t);
}

LayoutObject* ReadRect(FormTextReader& r, LayoutEditor* editor)
{
    auto* o = new RectObject(editor);
    uint8_t name[32];
    int64_t v[4];
    bool ok = r.Text(name, 31);
    for (int i = 0; ok && i < 4; ++i)
        ok = r.Number(-32768, 32767, &v[i]);
    if (ok) {
        o->SetName(name);
        o->fBounds = TbRect { int16_t(v[0]), int16_t(v[1]), int16_t(v[2]), int16_t(v[3]) };
        if (o->fBounds.bottom < o->fBounds.top || o->fBounds.right < o->fBounds.left)
            ok = r.Fail("the rectangle's bottom and right lie above or left of its top and left");
    }
    // Options up to the end of the object's line set.
    while (ok) {
        const std::string t = r.Peek();
        if (t == "filled") {
            r.Next();
            o->fDrawing.filled = 1;
            std::memset(o->fDrawing.fillPattern, 0xFF, 8);
        } else if (t == "frameless") {
            r.Next();
            o->fDrawing.framed = 0;
        } else if (t == "pen") {
            r.Next();
            int64_t w = 0, h = 0;
            ok = r.Number(0, 100, &w) && r.Number(0, 100, &h);
            o->fDrawing.penWidth = int16_t(w);
            o->fDrawing.penHeight = int16_t(h);
        } else if (t == "layer") {
            r.Next();
            int64_t layer = 0;
            ok = r.Number(0, 9, &layer);
            o->fLayer = uint8_t(layer);
        } else {
            break;
        }
    }
    if (!ok) {
        delete o;
        return nullptr;
    }
    return o;
}

bool ReadPage(FormTextReader& r, LayoutEditor& e, int16_t page)
{
    if (!r.Expect("{"))
        return false;
    auto& [first, last] = e.fPages.pages[size_t(page)];
    if (first)
        return r.Fail("page " + std::to_string(page) + " is given twice");
    for (;;) {
        const std::string t = r.Next();
        if (t == "}")
            return true;
        if (t.empty())
            return r.Fail("the page has no closing }");
        auto it = ObjectReaders().find(t);
        if (it == ObjectReaders().end())
            return r.Fail("unknown object kind: " + t);
        LayoutObject* o = it->second(r, &e);
        if (!o)
            return r.Fail("the object could not be read");
        o->SetPrevious(last);
        if (last)
            last->SetNext(o);
        else
            first = o;
        last = o;
    }
}

bool ReadForm(FormTextReader& r, CompiledForm* out)
{
    int64_t id = 0;
    uint8_t name[256];
    if (!r.Number(-32768, 32767, &id) || !r.Text(name, 255) || !r.Expect("{"))
        return false;
    out->id = int16_t(id);
    out->name.assign(reinterpret_cast<char*>(name + 1), name[0]);
    LayoutEditor e;
    FormProperties& p = e.fProperties;
    // A form given no pages has page 1.
    int16_t lastPage = 0;
    e.fPages.lastPage = 255;
    e.fPages.pages.assign(256, { nullptr, nullptr });
    bool ok = true;
    bool anyPage = false;
    for (; ok;) {
        const std::string t = r.Next();
        int64_t a = 0, b = 0, c = 0, d = 0;
        if (t == "}")
            break;
        if (t.empty()) {
            ok = r.Fail("the form has no closing }");
        } else if (t == "title") {
            ok = r.Text(p.windowTitle, 31);
        } else if (t == "size") {
            ok = r.Number(-32768, 32767, &a) && r.Number(-32768, 32767, &b);
            p.width = int16_t(a);
            p.height = int16_t(b);
        } else if (t == "limits") {
            ok = r.Number(0, 32767, &a) && r.Number(0, 32767, &b) && r.Number(0, 32767, &c) &&
                 r.Number(0, 32767, &d);
            p.minWidth = int16_t(a);
            p.maxWidth = int16_t(b);
            p.minHeight = int16_t(c);
            p.maxHeight = int16_t(d);
        } else if (t == "fixed") {
            ok = YesNo(r, &p.fixedWidth) && YesNo(r, &p.fixedHeight);
        } else if (t == "apply") {
            ok = YesNo(r, &p.applyFormSize);
        } else if (t == "look") {
            ok = r.Number(0, 7, &a);
            e.fLook = int16_t(a);
        } else if (t == "events") {
            ok = r.Number(0, 0xFFFFFFFFll, &a) && r.Number(0, 0xFFFFFFFFll, &b);
            p.formFlags[0] = uint32_t(a);
            p.formFlags[1] = uint32_t(b);
        } else if (t == "page") {
            ok = r.Number(0, 255, &a) && ReadPage(r, e, int16_t(a));
            anyPage = true;
            if (a > lastPage)
                lastPage = int16_t(a);
        } else {
            ok = r.Fail("unknown form setting: " + t);
        }
    }
    if (!ok)
        return false;
    e.fPages.lastPage = anyPage ? (lastPage < 1 ? 1 : lastPage) : 1;
    e.fPages.pages.resize(size_t(e.fPages.lastPage) + 1);
    Handle h = TbHandleNew(0);
    if (!h)
        return r.Fail("out of memory");
    const bool written = e.Save(h);
    if (written)
        out->bytes.assign(*h, *h + TbHandleGetSize(h));
    TbHandleDispose(h);
    return written ? true : r.Fail("the form could not be written");
}

} // namespace

void RegisterFormTextObject(const std::string& keyword, FormTextObjectReader reader)
{
    ObjectReaders()[keyword] = std::move(reader);
}

bool CompileFormText(const std::string& text, const std::string& file, std::vector<CompiledForm>* forms,
                     std::string* error)
{
    RegisterLayoutObjectKinds();
    if (ObjectReaders().find("rect") == ObjectReaders().end())
        RegisterFormTextObject("rect", ReadRect);
    FormTextReader r(text, file);
    std::vector<CompiledForm> out;
    while (!r.AtEnd()) {
        const std::string t = r.Next();
        CompiledForm form;
        if (t != "form") {
            r.Fail("expected form, found " + t);
            break;
        }
        if (!ReadForm(r, &form))
            break;
        for (const CompiledForm& f : out)
            if (f.id == form.id)
                r.Fail("form " + std::to_string(form.id) + " is defined twice");
        if (!r.Error().empty())
            break;
        out.push_back(std::move(form));
    }
    if (!r.Error().empty()) {
        if (error)
            *error = r.Error();
        return false;
    }
    forms->insert(forms->end(), out.begin(), out.end());
    return true;
}
