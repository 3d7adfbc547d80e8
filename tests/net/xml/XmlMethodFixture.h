// Methods typed as text, tokenised against the program's own command words and run by
// the interpreter, which reads each command's parameters by its graph in the shipped
// 'SYNT' 0 and calls the body through the dispatcher: the XML commands the way a
// method reaches them. The XML library is started as the program's start leaves it.
#pragma once

#include "app/GlobalInit.h"
#include "language/code/Tokeniser.h"
#include "language/runtime/TokenisedCode.h"
#include "net/xml/DomCommands.h"
#include "net/xml/SaxCommands.h"
#include "net/xml/XMLMgr.h"
#include "net/xml/XmlClosedParser.h"
#include "net/xml/XmlCommandSupport.h"
#include "net/xml/XmlWriteOptions.h"
#include "net/xml/XsltCommands.h"
#include "toolbox/Memory.h"

#include "language/commands/CommandArguments.h"

#include "tests/language/commands/CommandHarness.h"
#include "tests/language/runtime/InterpreterFixture.h"
#include "tests/net/xml/XmlLint.h"

#include <xalanc/XalanTransformer/XalanTransformer.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace xmlmethod {

// The XSLT library started once for the whole test program, as the program's start
// does it once (a second start would lose the first one's state).
inline bool StartXsltOnce()
{
    static const bool started = [] {
        xalanc::XalanTransformer::initialize();
        return true;
    }();
    return started;
}

class XmlMethodFixture : public interptest::InterpreterFixture {
protected:
    void SetUp() override
    {
        InterpreterFixture::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* name : { "Intl.RSR", "Syntax.RSR" }) {
            const int16_t ref = TbResFileOpenByName((testsupport::ShareDir() / name).string(), kTbResPermRead);
            ASSERT_GE(ref, 0) << name << " is shipped";
            fResFiles.push_back(ref);
        }
        ASSERT_TRUE(XmlLibraryReady());
        auto& globals = const_cast<GlobalState&>(Globals());
        globals.xmlStarted = true;
        globals.xsltStarted = StartXsltOnce();
        MakeNewXmlManager();
        ResetXmlWriteOptions();
        RegisterDomCommands();
        RegisterSaxCommands();
        RegisterXsltCommands();
        CurrentLanguageProcess().handlerInstalled = true;
    }
    void TearDown() override
    {
        UnregisterXsltCommands();
        UnregisterSaxCommands();
        DestroyXmlManager();
        auto& globals = const_cast<GlobalState&>(Globals());
        globals.xmlStarted = false;
        globals.xsltStarted = false;
        InterpreterFixture::TearDown();
    }

    // The lines tokenised as typed and run as one method; its stop code.
    int16_t RunText(const std::vector<std::string>& texts)
    {
        MethodCodeBuilder method;
        for (const std::string& text : texts) {
            Handle line = NewTokenLine();
            TokeniseBytes(nullptr, line, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), true);
            method.AddLine(line);
        }
        MethodCode code = method.Take(true);
        CurrentLanguageProcess().stopCode = 0;
        CurrentLanguageProcess().handlerCode = 0;
        CallMethod(&code, code.count, nullptr, 0, 0, 0, 0, 0, nullptr, 0);
        const int16_t stop = CurrentLanguageProcess().stopCode;
        DisposeMethodCode(&code);
        return stop;
    }
    static std::string TextVar(const char* name)
    {
        LanguageValueRecord v = Var(kScopeProcess, name);
        if (v.type == kLvFixedString || v.type == kLvAlpha) {
            uint8_t s[256] = {};
            GetValueText(v, s);
            return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
        }
        if (v.type == kLvText)
            return interptest::TextOf(v);
        return "<type " + std::to_string(v.type) + ">";
    }
    static double NumberVar(const char* name)
    {
        LanguageValueRecord v = Var(kScopeProcess, name);
        return v.type == kLvReal ? v.Real() : v.type == kLvLong ? v.Get<int32_t>(kLvPayload) : -1;
    }
    static void SetBlobVar(const char* name, const std::string& bytes)
    {
        LanguageValueRecord blob = MakeUndefined();
        blob.type = kLvBlob;
        Handle h = TbHandleNew(int32_t(bytes.size()));
        if (!bytes.empty())
            std::memcpy(*h, bytes.data(), bytes.size());
        blob.Set<int32_t>(kLvDataSize, int32_t(bytes.size()));
        blob.SetHandle(kLvDataHandle, h);
        SetProcessVariable(PString(name), blob);
    }
    static std::string BlobVar(const char* name)
    {
        LanguageValueRecord v = Var(kScopeProcess, name);
        if (v.type != kLvBlob)
            return "<type " + std::to_string(v.type) + ">";
        Handle h = v.DataHandle();
        return h != nullptr && *h != nullptr ? std::string(*h, size_t(TbHandleGetSize(h))) : std::string();
    }
    // A process variable made a text array of these elements.
    static void SetTextArrayVar(const char* name, const std::vector<std::string>& items)
    {
        cmdtest::CallBuilder b;
        b.Variable(name);
        ResizeTextArrayParam(b.Call(), 1, int32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            SetTextArrayElement(int32_t(i + 1), PString(items[i]));
        StoreArrayParam(b.Call(), 1);
    }
    static std::vector<std::string> TextArrayVar(const char* name)
    {
        cmdtest::CallBuilder b;
        b.Variable(name);
        std::vector<std::string> out;
        const int32_t n = GetTextArrayParamSize(b.Call(), 1);
        for (int32_t i = 1; i <= n; ++i) {
            uint8_t s[256] = {};
            GetTextArrayElement(i, s);
            out.emplace_back(reinterpret_cast<const char*>(s + 1), s[0]);
        }
        return out;
    }
    static int16_t Raised() { return CurrentLanguageProcess().handlerCode; }
    static int16_t Ok() { return CurrentLanguageProcess().okCode; }
};

} // namespace xmlmethod
