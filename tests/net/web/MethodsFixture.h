// A fake connection process whose structure methods are built by the test and run by
// the real interpreter, with the program's shipped resource files open.
#pragma once

#include "app/Scheduler.h"
#include "language/runtime/Interpreter.h"
#include "language/runtime/LanguageProcess.h"
#include "language/runtime/TokenisedCode.h"
#include "language/runtime/Variables.h"
#include "language/services/InterpreterServices.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include "tests/net/web/ConnectionFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace webtest {

// A test adds methods with Add, and the interpreter finds them through the three service hooks,
// which read the method list and its records from the current fixture. The hooks capture nothing
// and reach the fixture through sMethods, so only one can be active at a time.
class MethodsFixture : public ConnectionFixture {
public:
    struct Method {
        std::string name;
        int16_t resource = 0;
        uint16_t attributes = 0;
        int16_t group = 0;
        MethodCode code;
    };

protected:
    void SetUp() override
    {
        ConnectionFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves only that method, so it has to be asked about
        // here.
        if (HasFatalFailure())
            return;
        sMethods = this;
        Sched().noYield = true;
        for (const char* name : { "Framework.RSR", "Res7Q.RSR" }) {
            const int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead);
            ASSERT_GE(ref, 0) << name;
            // Noted as soon as it is open, so that TearDown closes the first file even when the
            // second fails to open.
            fFiles.push_back(ref);
        }
        CurrentLanguageProcess() = LanguageProcessState {};
        StartInterpreter();
        gInterpreterServices = InterpreterServices {};
        // The handle stays the fixture's property. Before the first Add it is null and the count
        // is 0.
        gInterpreterServices.MethodRecords = [](int32_t* count) -> Handle {
            *count = int32_t(sMethods->fMethods.size());
            return sMethods->fRecords;
        };
        gInterpreterServices.MethodHasCode = [](int16_t r) { return sMethods->Find(r) != nullptr; };
        // An unknown number answers false and leaves the output untouched.
        gInterpreterServices.MethodCodeOf = [](int16_t r, MethodCode* out) {
            const Method* m = sMethods->Find(r);
            if (!m)
                return false;
            *out = m->code;
            return true;
        };
    }
    void TearDown() override
    {
        for (Method& m : fMethods)
            DisposeMethodCode(&m.code);
        fMethods.clear();
        if (fRecords)
            TbHandleDispose(fRecords);
        fRecords = nullptr;
        FreeMethodIndexes();
        ForgetCommandSyntax();
        // The table is released before the state is overwritten, since its pointer would be lost
        // with it.
        if (V7QVariables* t = CurrentLanguageProcess().processTable)
            t->Release();
        CurrentLanguageProcess() = LanguageProcessState {};
        gInterpreterServices = InterpreterServices {};
        // Closed in the reverse of the order in which they were opened.
        for (auto it = fFiles.rbegin(); it != fFiles.rend(); ++it)
            TbResFileClose(*it);
        fFiles.clear();
        Sched().noYield = false;
        // Cleared only after the hooks that use it are gone.
        sMethods = nullptr;
        ConnectionFixture::TearDown();
    }

    // The pointer is good only until the next Add, which may move the vector's contents.
    const Method* Find(int16_t resource) const
    {
        for (const Method& m : fMethods)
            if (m.resource == resource)
                return &m;
        return nullptr;
    }
    const Method* Named(const std::string& name) const
    {
        for (const Method& m : fMethods)
            if (m.name == name)
                return &m;
        return nullptr;
    }

    // A project method of these lines, with its record (name, number, attributes,
    // access group) in the structure's method list.
    void Add(const std::string& name, std::vector<Handle> lines, uint16_t attributes = 0, int16_t group = 0)
    {
        MethodCodeBuilder b;
        for (Handle l : lines)
            b.AddLine(l);
        Method m;
        m.name = name;
        // Numbers follow the order of adding, starting at 1, so 0 never finds a method.
        m.resource = int16_t(fMethods.size() + 1);
        m.attributes = attributes;
        m.group = group;
        m.code = b.Take(true);
        fMethods.push_back(m);
        if (fRecords)
            TbHandleDispose(fRecords);
        // The record block is rebuilt whole at 44 bytes a method: three methods take 132 bytes,
        // and the third starts at 88. Bytes not written below stay zero.
        fRecords = TbHandleNewZeroed(int32_t(fMethods.size()) * 44);
        for (size_t i = 0; i < fMethods.size(); ++i) {
            uint8_t* r = reinterpret_cast<uint8_t*>(*fRecords) + i * 44;
            // The name is a length byte and its characters. It must have at most 31, because the
            // number follows at offset 32.
            r[0] = uint8_t(fMethods[i].name.size());
            std::memcpy(r + 1, fMethods[i].name.data(), fMethods[i].name.size());
            std::memcpy(r + 32, &fMethods[i].resource, 2);
            std::memcpy(r + 34, &fMethods[i].attributes, 2);
            std::memcpy(r + 40, &fMethods[i].group, 2);
        }
        // The indexes are built from the records, so they are renewed after each change.
        FreeMethodIndexes();
        BuildMethodIndexes();
    }
    // The vector type is spelled out because a bare { line } would also fit a Handle and select
    // this same overload again.
    void Add(const std::string& name, Handle line) { Add(name, std::vector<Handle> { line }); }

    std::vector<Method> fMethods;
    Handle fRecords = nullptr;
    std::vector<int16_t> fFiles;

private:
    inline static MethodsFixture* sMethods = nullptr;
};

} // namespace webtest
