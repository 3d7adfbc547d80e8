// A structure file made by the program's own creation, with one of everything the
// structure check reads: a table with a subtable, a form with an object method, a form
// list, project and database methods (one calling routines of plug-in 12256), a menu
// bar, a choice list, a picture, a help tip and users, each with access words. The
// structure is open as the program opens one (resource file current, context set), with
// the program's own resource files in the chain.
#pragma once

#include "language/code/StructureCheck.h"

#include "app/PasswordHash.h"
#include "app/VSecurityManager.h"
#include "engine/database/DatabaseOpen.h"
#include "engine/database/StructureCreation.h"
#include "engine/records/RecordImage.h"
#include "language/runtime/TokenisedCode.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/storage/PseudoResTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace checktest {

namespace fs = std::filesystem;

constexpr ResType T(const char (&s)[5])
{
    return ResType(uint8_t(s[0])) << 24 | ResType(uint8_t(s[1])) << 16 | ResType(uint8_t(s[2])) << 8 | ResType(uint8_t(s[3]));
}

inline void Put16(std::vector<uint8_t>& b, size_t at, int16_t v) { std::memcpy(&b[at], &v, 2); }
inline int16_t Get16(const std::vector<uint8_t>& b, size_t at)
{
    int16_t v = 0;
    if (at + 2 <= b.size())
        std::memcpy(&v, &b[at], 2);
    return v;
}
inline void PutName(std::vector<uint8_t>& b, size_t at, const std::string& name)
{
    b[at] = uint8_t(name.size());
    std::memcpy(&b[at + 1], name.data(), name.size());
}

// A coded reference to routine `routine` of plug-in `plugin`.
inline std::string CodedRoutine(int16_t plugin, int16_t routine)
{
    std::string s(5, '\0');
    s[0] = 2;
    std::memcpy(&s[1], &plugin, 2);
    std::memcpy(&s[3], &routine, 2);
    return s;
}

enum : int16_t {
    kMainCode = 501,
    kStartupCode = 502,
    kFormMethodCode = 503,
    kObjectCode = 504,
    kTableCode = 505,
    kFormId = 300,
    kBarId = 1,
    kMenuId = 10,
    kListId = 5,
    kPictureId = 200,
    kTipId = 7,
};

class StructureCheckFixture : public pseudotest::StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        for (const char* file : { "Framework.RSR", "Res7Q.RSR" }) {
            const int16_t r = TbResFileOpenByName((testsupport::ShareDir() / file).string(), kTbResPermRead);
            ASSERT_NE(-1, r) << file;
            programFiles.push_back(r);
        }
        structure = (dir / "Base.7QB").string();
        resources = (dir / "Base.7QR").string();
        RetokeniseSwitch() = false;
    }
    void TearDown() override
    {
        Close();
        for (int16_t r : programFiles)
            TbResFileClose(r);
        RetokeniseSwitch() = false;
        TheDatabaseContext() = DatabaseContext {};
        StorageFixture::TearDown();
    }

    void Line(MethodCodeBuilder& code, TokenLineBuilder& line) { ASSERT_TRUE(code.AddLine(line)); }
    void SaveCode(int16_t id, MethodCodeBuilder& code)
    {
        MethodCode c = code.Take(true);
        // The method's resource first, so that it keeps its number.
        if (PseudoGet1Resource(T("CC7Q"), id) == nullptr)
            Write(T("CC7Q"), id, std::vector<uint8_t>(10, 0));
        int16_t given = id;
        ASSERT_EQ(noErr, SaveMethodCode(&given, c));
        ASSERT_EQ(id, given);
        DisposeMethodCode(&c);
    }
    void SimpleCode(int16_t id, int32_t value)
    {
        MethodCodeBuilder code;
        TokenLineBuilder line;
        line.Field(1, 1).Kind(kTokAssign).Long(value);
        Line(code, line);
        SaveCode(id, code);
    }
    void Write(ResType type, int16_t id, const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(noErr, PseudoWriteResource(bytes.data(), int32_t(bytes.size()), type, id, 0));
    }
    std::vector<uint8_t> Read(ResType type, int16_t id)
    {
        Handle h = PseudoGet1Resource(type, id);
        if (h == nullptr || *h == nullptr)
            return {};
        return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
    }

    // The users: the Designer (with `password` when not empty) and one user, one group.
    void WriteUsers(const std::string& password)
    {
        for (int s = 0; s < 2; ++s) {
            UserSet set;
            if (s == 0) {
                for (const char* name : { "Ann", "Bob" }) {
                    Handle h = TbHandleNewZeroed(kUserRecordSize);
                    (*h)[4] = char(std::strlen(name));
                    std::memcpy(*h + 5, name, std::strlen(name));
                    set.users.push_back(h);
                    set.hashes.push_back(PasswordHash {});
                }
                if (!password.empty()) {
                    ASSERT_TRUE(HashPassword(password, set.hashes[0]));
                    (*set.users[0])[36] = 8;
                }
                Handle g = TbHandleNewZeroed(36 + 2);
                (*g)[0] = 5;
                std::memcpy(*g + 1, "Staff", 5);
                const int16_t one = 1, member = 2;
                std::memcpy(*g + 32, &one, 2);
                std::memcpy(*g + 34, &one, 2);
                std::memcpy(*g + 36, &member, 2);
                set.groups.push_back(g);
            }
            const std::vector<uint8_t> users = EncodeUserSet(set, true, 15);
            Write(T("PA7Q"), int16_t(s), users);
            Write(kPasswordHashType, int16_t(s), EncodePasswordHashes(set.hashes));
            set.Clear();
        }
    }

    void MakeStructure(const std::string& designerPassword = std::string())
    {
        { std::FILE* f = std::fopen(structure.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fclose(f); }
        ref = PseudoCreateResFileByPath(resources.c_str(), T("BAS5"), T("7Q06"));
        ASSERT_GT(ref, 0);
        ASSERT_TRUE(CreateStructureResources(ref));
        const uint8_t t[] = { 1, 'T' };
        int16_t table = 0;
        ASSERT_EQ(0, CreateTable(ref, t, false, true, 10, 10, &table));
        const uint8_t f[] = { 1, 'F' }, s[] = { 3, 'S', 'u', 'b' }, g[] = { 1, 'G' };
        int16_t field = 0;
        ASSERT_EQ(0, CreateField(ref, 1, 0, f, kFieldLongValue, 0, 0, &field));
        ASSERT_EQ(0, CreateField(ref, 1, 0, s, kFieldSubtable, 0, 0, &field));
        int16_t inner = 0;
        ASSERT_EQ(0, CreateField(ref, 1, 2, g, kFieldLongValue, 0, 0, &inner));
        PseudoUseResFile(ref);

        // The table: its method, access words, a form with an object method.
        std::vector<uint8_t> header = Read(T("PR7Q"), 0);
        for (int w = 0; w < 5; ++w)
            Put16(header, 64 + 14 + 2 + 2 * size_t(w), int16_t(w + 1));
        Write(T("PR7Q"), 0, header);
        const int16_t fieldsId = Get16(header, 64 + 14);
        std::vector<uint8_t> fields = Read(T("FI7Q"), fieldsId);
        Put16(fields, 2, kTableCode);
        Write(T("FI7Q"), fieldsId, fields);
        SimpleCode(kTableCode, 1);
        const int16_t listId = Get16(fields, 4);
        std::vector<uint8_t> forms(6 + 270, 0);
        Put16(forms, 0, 1);
        Put16(forms, 2, 1);
        Put16(forms, 4, 1);
        PutName(forms, 6, "Entry");
        Put16(forms, 6 + 32, kFormId);
        Put16(forms, 6 + 34, kFormMethodCode);
        Put16(forms, 6 + 44, 2);
        Put16(forms, 6 + 46, 3);
        Write(T("TF7Q"), listId, forms);
        SimpleCode(kFormMethodCode, 2);
        SimpleCode(kObjectCode, 3);
        Write(T("FO7Q"), kFormId, ChunkForm(kObjectCode));

        // Project and database methods: Main calls routines of plug-in 12256.
        {
            MethodCodeBuilder code;
            TokenLineBuilder call206, call205, assign;
            call206.Named(kTokExternalCall, CodedRoutine(12256, 206));
            call205.Named(kTokExternalCall, CodedRoutine(12256, 205));
            assign.Field(1, 1).Kind(kTokAssign).Long(4);
            Line(code, call206);
            Line(code, call205);
            Line(code, assign);
            SaveCode(kMainCode, code);
        }
        std::vector<uint8_t> methods(44, 0);
        PutName(methods, 0, "Main");
        Put16(methods, 32, kMainCode);
        Put16(methods, 38, 2);
        Put16(methods, 40, 3);
        Write(T("TP7Q"), 0, methods);
        SimpleCode(kStartupCode, 5);
        std::vector<uint8_t> dbpr(20, 0xFF);
        Put16(dbpr, 0, kStartupCode);
        Write(T("DBPR"), 0, dbpr);

        // A menu bar of one menu of one item with access words.
        std::vector<uint8_t> bars(4, 0);
        Put16(bars, 0, 1);
        Put16(bars, 2, kBarId);
        Write(T("LIBA"), 0, bars);
        std::vector<uint8_t> bar(18, 0);
        Put16(bar, 0, 1);
        Put16(bar, 12, kMenuId);
        Write(T("BA7Q"), kBarId, bar);
        std::vector<uint8_t> menu(24 + 86, 0);
        Put16(menu, 0, 1);
        PutName(menu, 2, "File");
        PutName(menu, 24, "Quit");
        Put16(menu, 24 + 70, 2);
        Put16(menu, 24 + 72, 15001);
        Write(T("MEN4"), kMenuId, menu);

        // A choice list, a picture, a help tip.
        std::vector<uint8_t> lists(6 + 34, 0);
        Put16(lists, 0, 1);
        PutName(lists, 6, "Colors");
        Put16(lists, 6 + 32, kListId);
        Write(T("LE7Q"), 0, lists);
        Write(T("List"), kListId, std::vector<uint8_t>(202, 7));
        std::vector<uint8_t> pictures(2 + 34, 0);
        Put16(pictures, 0, 1);
        PutName(pictures, 2, "Logo");
        Put16(pictures, 2 + 32, kPictureId);
        Write(T("PIC#"), 128, pictures);
        Write(T("PICT"), kPictureId, std::vector<uint8_t>(40, 9));
        std::vector<uint8_t> tips(18, 0);
        PutName(tips, 0, "Hint");
        Put16(tips, 16, kTipId);
        Write(T("LiHe"), 0, tips);
        Write(T("HE7Q"), kTipId, { 4, 'H', 'e', 'l', 'p' });
        WriteUsers(designerPassword);
        ASSERT_EQ(noErr, PseudoUpdateResFile(ref));
        PseudoCloseResFile(ref, true);
        ref = 0;
    }

    // A chunk form whose one field object has the method.
    static std::vector<uint8_t> ChunkForm(int16_t method)
    {
        std::vector<uint8_t> fild(16, 0);
        std::memcpy(&fild[14], &method, 2);
        std::vector<uint8_t> form = { 'F', 'O', 'R', 'M', 0, 0, 0, 0, 'L', 'A', 'Y', 'O', 'F', 'I', 'L', 'D', 0, 0, 0, 16 };
        form.insert(form.end(), fild.begin(), fild.end());
        const uint32_t size = uint32_t(form.size() - 8);
        form[4] = uint8_t(size >> 24);
        form[5] = uint8_t(size >> 16);
        form[6] = uint8_t(size >> 8);
        form[7] = uint8_t(size);
        return form;
    }

    // Opens the structure as the program's open does, the user logged in.
    void Open(bool loggedIn = true)
    {
        ref = PseudoOpenResFileByPath(resources.c_str());
        ASSERT_GT(ref, 0);
        PseudoUseResFile(ref);
        DatabaseContext& c = TheDatabaseContext();
        c.structurePath = structure;
        c.structureName = "Base.7QB";
        c.structureRef = ref;
        c.usersChecked = loggedIn;
    }
    void Close()
    {
        if (ref > 0)
            PseudoCloseResFile(ref, true);
        ref = 0;
        DatabaseContext& c = TheDatabaseContext();
        if (c.resourcesRef != -1)
            TbResFileClose(c.resourcesRef);
        c.resourcesRef = -1;
        c.structureRef = -1;
    }

    StructureCheckOutcome Run(int16_t mode, const std::string& target = std::string(), bool verbose = false)
    {
        StructureCheckRequest request;
        request.mode = mode;
        request.withoutDialog = true;
        request.target = target;
        request.verbose = verbose;
        return StartStructureCheck(request);
    }

    static bool Logged(const StructureCheckOutcome& o, const std::string& text)
    {
        for (const std::string& line : o.log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string structure, resources;
    int16_t ref = 0;
    std::vector<int16_t> programFiles;
};

} // namespace checktest
