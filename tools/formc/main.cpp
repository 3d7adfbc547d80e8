// 7q-formc: compiles form text (resources/*.forms.txt) into 'FO7Q' resources of an
// existing resource file, replacing forms of the same number.
//
//   7q-formc -o <file .RSR> <source>...
//
// A failed compile reports file:line: message, exits with 1 and leaves the file as
// it was.
#include "app/ToolboxStart.h"
#include "design/formeditor/FormText.h"
#include "framework/core/VMemoryMgr.h"
#include "toolbox/Arena.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    TbArenaReserve();
    CreateMemoryMgr();
    std::string output;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else
            sources.push_back(argv[i]);
    }
    if (output.empty() || sources.empty()) {
        std::fprintf(stderr, "usage: 7q-formc -o <file.RSR> <source>...\n");
        return 2;
    }
    std::vector<CompiledForm> forms;
    // The file's own pictures are what a form's pictures name; read with the header
    // order the program gives them.
    const int16_t pictures = TbResFileOpenByName(output, kTbResPermRead);
    if (pictures != kTbResNoFile)
        UseProgramByteOrder(pictures);
    for (const std::string& source : sources) {
        std::ifstream in(source, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot be read\n", source.c_str());
            return 1;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        const size_t before = forms.size();
        if (!CompileFormText(text.str(), source, &forms, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        for (size_t i = before; i < forms.size(); ++i)
            for (size_t j = 0; j < before; ++j)
                if (forms[i].id == forms[j].id) {
                    std::fprintf(stderr, "%s: form %d is defined twice\n", source.c_str(), int(forms[i].id));
                    return 1;
                }
    }
    if (pictures != kTbResNoFile)
        TbResFileClose(pictures);
    const int16_t file = TbResFileOpenByName(output, kTbResPermReadWrite);
    if (file == kTbResNoFile) {
        std::fprintf(stderr, "%s: cannot be opened (%d)\n", output.c_str(), int(TbResErrorGet()));
        return 1;
    }
    TbResFileSetCurrent(file);
    constexpr ResType kForm = MakeOSType('F', 'O', '7', 'Q');
    for (const CompiledForm& f : forms) {
        if (Handle old = TbResourceGetFromCurrentFile(kForm, f.id))
            TbResourceRemove(old), TbHandleDispose(old);
        Handle h = TbHandleNew(int32_t(f.bytes.size()));
        if (!h) {
            std::fprintf(stderr, "out of memory\n");
            return 1;
        }
        std::memcpy(*h, f.bytes.data(), f.bytes.size());
        uint8_t name[256] = { uint8_t(f.name.size() > 255 ? 255 : f.name.size()) };
        std::memcpy(name + 1, f.name.data(), name[0]);
        TbResourceAdd(h, kForm, f.id, name);
        if (TbResErrorGet() != noErr) {
            std::fprintf(stderr, "%s: form %d cannot be added (%d)\n", output.c_str(), int(f.id), int(TbResErrorGet()));
            return 1;
        }
    }
    // The file is written whole, through a temporary file: a failure leaves it as it was.
    TbResFileClose(file);
    if (TbResErrorGet() != noErr) {
        std::fprintf(stderr, "%s: cannot be written (%d)\n", output.c_str(), int(TbResErrorGet()));
        return 1;
    }
    return 0;
}
