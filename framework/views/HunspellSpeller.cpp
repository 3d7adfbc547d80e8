/*
 * Implements the speller entry points over a heap-allocated Session, which Init hands out and
 * later calls cast back from a void pointer. Opening dictionaries and adding words fill its lists;
 * Check then scans text up to the first word it has to report, or gathers suggestions for one
 * word. Words are matched against the session's own lists as the caller's bytes and turned into
 * UTF-8 for hunspell. Init must come first and Terminate last, and user words reach disk only
 * through CloseUser.
 */
#include "framework/views/HunspellSpeller.h"

#include "host/Gdi.h"

#include <hunspell/hunspell.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Session {
    // A dictionary's id is its index here plus one, so a slot closed in the middle stays as null
    // to keep later ids valid.
    std::vector<Hunhandle*> dictionaries;
    std::set<std::string> ignored, user;
    std::map<std::string, std::string> changes;
    std::string userPath;
};

// Debian's dictionaries are UTF-8; the checker's text is Windows-1252.
std::string ToUtf8(const std::string& ansi)
{
    const std::u16string w = gdi::AnsiToUtf16(ansi.data(), int32_t(ansi.size()));
    std::string out;
    // Each UTF-16 unit is encoded by itself, in one to three bytes; Windows-1252 text has no
    // surrogate pairs to join. The byte 0xE9 becomes U+00E9 and leaves as C3 A9.
    for (char16_t c : w) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The apostrophe keeps "don't" in one piece. The parameter is unsigned because isalpha is
// undefined for negative values other than EOF.
bool IsWordByte(unsigned char c) { return std::isalpha(c) || c >= 0xC0 || c == '\''; }

bool Known(Session* s, const std::string& word)
{
    if (s->ignored.count(word) || s->user.count(word) || s->changes.count(word))
        return true;
    const std::string utf8 = ToUtf8(word);
    for (Hunhandle* h : s->dictionaries)
        if (Hunspell_spell(h, utf8.c_str()))
            return true;
    return s->dictionaries.empty();
}

int32_t Init(void** session, uint32_t)
{
    *session = new Session;
    return 0;
}

int32_t OpenMain(void* session, uint32_t, const char* path, uint16_t* id)
{
    std::string dic = path, aff = dic.substr(0, dic.size() - 4) + ".aff";
    if (!std::ifstream(aff).good() || !std::ifstream(dic).good())
        return 1;
    auto* s = static_cast<Session*>(session);
    s->dictionaries.push_back(Hunspell_create(aff.c_str(), dic.c_str()));
    *id = uint16_t(s->dictionaries.size());
    return 0;
}

int32_t CloseMain(void* session, uint16_t id)
{
    auto* s = static_cast<Session*>(session);
    if (id == 0 || id > s->dictionaries.size() || s->dictionaries[id - 1] == nullptr)
        return 1;
    Hunspell_destroy(s->dictionaries[id - 1]);
    s->dictionaries[id - 1] = nullptr;
    // With ids 1 to 3 open, closing 2 leaves a null slot; closing 3 then drops both, and the next
    // open gets id 2. Closing the last one empties the list, and Known then accepts every word.
    while (!s->dictionaries.empty() && s->dictionaries.back() == nullptr)
        s->dictionaries.pop_back();
    return 0;
}

int32_t OpenUser(void* session, uint32_t, const char* path, int32_t, uint16_t, uint16_t* id)
{
    auto* s = static_cast<Session*>(session);
    s->userPath = path;
    std::ifstream in(path);
    std::string word;
    while (std::getline(in, word))
        if (!word.empty())
            s->user.insert(word);
    *id = 1;
    return 0;
}

int32_t CloseUser(void* session, uint16_t, int32_t save)
{
    auto* s = static_cast<Session*>(session);
    if (save && !s->userPath.empty() && !s->user.empty()) {
        std::ofstream out(s->userPath, std::ios::trunc);
        // The file is rewritten whole, in the set's sorted order.
        for (const std::string& w : s->user)
            out << w << '\n';
    }
    s->user.clear();
    return 0;
}

int32_t AddUser(void* session, uint16_t id, const char* word, const char* replacement)
{
    auto* s = static_cast<Session*>(session);
    if (word == nullptr)
        return 1;
    // The two special ids fill lists that last until Terminate and are not saved; other ids add to
    // the set CloseUser writes.
    if (id == 65534)
        s->ignored.insert(word);
    else if (id == 65533)
        s->changes[word] = replacement ? replacement : "";
    else
        s->user.insert(word);
    return 0;
}

int32_t Terminate(void* session)
{
    auto* s = static_cast<Session*>(session);
    for (Hunhandle* h : s->dictionaries)
        if (h != nullptr)
            Hunspell_destroy(h);
    delete s;
    return 0;
}

int32_t Check(void* session, uint32_t flags, SpellInput* in, SpellReturn* out)
{
    auto* s = static_cast<Session*>(session);
    out->suggestionCount = 0;
    if (flags != 0) {
        if (flags == 2) { // every suggestion went with the first call
            out->status = 7;
            return 0;
        }
        const std::string word(in->text, in->remaining);
        char** list = nullptr;
        size_t used = 0;
        for (Hunhandle* h : s->dictionaries) {
            if (h == nullptr)
                continue;
            const int n = Hunspell_suggest(h, &list, ToUtf8(word).c_str());
            for (int k = 0; k < n; ++k) {
                const size_t len = std::strlen(list[k]);
                // Suggestions are packed end to end, each with its terminating zero. With 8 bytes,
                // "cat" takes 4 and "cart" would need 5 more, so this dictionary's list stops
                // there.
                if (used + len + 1 > out->bufferSize)
                    break;
                std::memcpy(out->buffer + used, list[k], len + 1);
                used += len + 1;
                ++out->suggestionCount;
            }
            // The full count is passed even after an early break, since hunspell allocated all n
            // strings.
            Hunspell_free_list(h, &list, n);
        }
        out->status = 0;
        return 0;
    }
    uint16_t i = 0;
    while (i < in->remaining) {
        while (i < in->remaining && !IsWordByte(uint8_t(in->text[i])))
            ++i;
        uint16_t j = i;
        while (j < in->remaining && IsWordByte(uint8_t(in->text[j])))
            ++j;
        if (j > i) {
            const std::string word(in->text + i, j - i);
            auto change = s->changes.find(word);
            // Replacements are looked up before Known, which accepts words that have one and would
            // hide them.
            if (change != s->changes.end()) {
                out->errorOffset = i;
                out->errorLength = uint16_t(j - i);
                std::snprintf(out->buffer, sizeof out->buffer, "%s", change->second.c_str());
                out->status = 2;
                return 0;
            }
            if (!Known(s, word)) {
                // The offset counts from the start of the text: if only "teh" is unknown in "the
                // teh", it is 4 and the length 3.
                out->errorOffset = i;
                out->errorLength = uint16_t(j - i);
                out->status = 1;
                return 0;
            }
        }
        i = j;
    }
    out->status = 0;
    return 0;
}

} // namespace

SpellerEntryPoints HunspellEntryPoints()
{
    SpellerEntryPoints e;
    e.initialize = Init;
    e.check = Check;
    e.openMain = OpenMain;
    e.closeMain = CloseMain;
    e.openUser = OpenUser;
    e.closeUser = CloseUser;
    e.addUser = AddUser;
    e.terminate = Terminate;
    return e;
}
