// Find in Design over 5,000 project methods of 40 lines and 500 forms, beside
// `grep -rc` over the same methods written out as text files, one file a method.
//   tokens  kind 1: "vInvoice:=vTotal" matched token by token in every method
//   text    kind 6: every method's lines rendered as text and compared, then every
//           form's stored bytes scanned
// The methods and forms are held in memory as the search reads them from the
// structure (its code and form resources); grep reads the files from the page cache
// (one run to warm it first). Prints both times, ours over grep's, and
// "ratio <measure> <x>", x grep's time over ours.
#include "app/Scheduler.h"
#include "design/explorer/GlobalSearch.h"
#include "design/formeditor/FormResource.h"
#include "design/formobjects/TextObject.h"
#include "design/formobjects/VarObject.h"
#include "host/Clock.h"
#include "language/code/Tokeniser.h"
#include "language/code/TokensToText.h"
#include "language/runtime/LanguageProcess.h"
#include "toolbox/Memory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kMethods = 5000, kLines = 40, kForms = 500;

double Now()
{
    // The epoch of steady_clock is arbitrary, so a single value means nothing; subtract two of
    // them to get seconds.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Handle Line(int method, int line)
{
    TokenLineBuilder b;
    const std::string a = "v" + std::to_string(line % 7 == 0 ? 0 : method % 97), c = "vTotal";
    if (method % 100 == 0 && line == 20) {
        b.Named(kTokProcessVariable, "vInvoice").Kind(kTokAssign).Named(kTokProcessVariable, c);
    } else {
        b.Named(kTokProcessVariable, a).Kind(kTokAssign).Named(kTokProcessVariable, a).Operator(0).Long(line);
        if (line % 10 == 3)
            b.Text(kTokComment, "adds the line's amount");
    }
    return b.Take();
}

// Returns the stored bytes of one form of 20 text and variable pairs; the caller disposes the
// handle. Labels differ between forms: form 3, i = 5 reads "Label 65". No string set here contains
// vInvoice.
Handle Form(int n)
{
    LayoutEditor editor;
    std::vector<LayoutObject*> objects;
    for (int i = 0; i < 20; ++i) {
        auto* t = new TextObject(&editor);
        const std::string name = "Text" + std::to_string(i), text = "Label " + std::to_string(n * 20 + i);
        // Names are length-prefixed: byte 0 holds the count and the characters follow, so 32 bytes
        // leave room for 31.
        uint8_t pn[32] = { uint8_t(name.size()) };
        std::memcpy(pn + 1, name.data(), name.size());
        t->SetName(pn);
        t->SetText(text.data(), int32_t(text.size()));
        objects.push_back(t);
        auto* v = new VarObject(&editor);
        const std::string var = "vField" + std::to_string(i);
        v->fVariableName[0] = uint8_t(var.size());
        std::memcpy(v->fVariableName + 1, var.data(), var.size());
        objects.push_back(v);
    }
    // The page entry below records just the first and last object, so those in between are
    // reachable only through these links.
    for (size_t i = 0; i + 1 < objects.size(); ++i) {
        objects[i]->SetNext(objects[i + 1]);
        objects[i + 1]->SetPrevious(objects[i]);
    }
    FormPageTable pages;
    // lastPage is an index, not a count: entry 0 is an empty page and entry 1 holds the whole
    // list.
    pages.lastPage = 1;
    pages.pages = { { nullptr, nullptr }, { objects.front(), objects.back() } };
    Handle h = TbHandleNew(0);
    editor.WriteForm(h, pages, FormProperties {}, nullptr);
    FreePageTable(&pages);
    return h;
}

} // namespace

int main()
{
    StartLanguageRuntime();
    Sched().current = 1;
    RegisterLayoutObjectKinds();
    std::vector<MethodCode> methods;
    // A folder of its own (mkdtemp), removed at the end.
    std::string pattern = (std::filesystem::temp_directory_path() / "7q_search_bench_XXXXXX").string();
    // mkdtemp replaces the X characters inside the string itself, so dir must be taken from
    // pattern after this call.
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::filesystem::path dir = pattern;
    for (int m = 0; m < kMethods; ++m) {
        MethodCodeBuilder b;
        std::string text;
        for (int l = 0; l < kLines; ++l) {
            Handle line = Line(m, l);
            int32_t s = 0, n = 0;
            // The file text comes from the same rendering call that the timed text search uses, so
            // grep reads the same words.
            if (Handle t = LineTextWithToken(nullptr, line, -1, &s, &n)) {
                text.append(*t, size_t(TbHandleGetSize(t)));
                text += '\n';
                TbHandleDispose(t);
            }
            b.AddLine(line);
        }
        methods.push_back(b.Take());
        if (std::FILE* f = std::fopen((dir / ("m" + std::to_string(m) + ".txt")).c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    std::vector<Handle> forms;
    for (int f = 0; f < kForms; ++f)
        forms.push_back(Form(f));

    GlobalSearchOptions byTokens;
    ApplySearchKind(1, &byTokens);
    GlobalSearchRun tokens("vInvoice:=vTotal", byTokens);
    // Preparation stays outside the timed span; only the matching loop is measured.
    tokens.Prepare();
    double start = Now();
    int found = 0;
    for (const MethodCode& m : methods)
        found += tokens.MatchMethodTokens(m, tokens.SearchTokens()) ? 1 : 0;
    const double oursTokens = Now() - start;

    GlobalSearchOptions everything;
    ApplySearchKind(6, &everything);
    GlobalSearchRun text("vInvoice", everything);
    text.Prepare();
    start = Now();
    int foundText = 0;
    for (const MethodCode& m : methods)
        for (int32_t l = 0; l < MethodLineCount(m); ++l) {
            int32_t s = 0, n = 0;
            // Rendering is part of the measured cost, since the methods are held as tokens.
            Handle t = LineTextWithToken(nullptr, MethodLine(m, l), -1, &s, &n);
            const bool hit = t && text.TextMatches(reinterpret_cast<const uint8_t*>(*t), TbHandleGetSize(t));
            if (t)
                TbHandleDispose(t);
            // The rendered text is already disposed, so leaving early leaks nothing. One hit
            // settles a method: a planted one stops after 21 of its 40 lines.
            if (hit) {
                ++foundText;
                break;
            }
        }
    std::vector<SearchLine> lines;
    for (int f = 0; f < kForms; ++f)
        text.SearchFormBytes(forms[size_t(f)], int16_t(f + 1), &lines);
    const double oursText = Now() - start;

    const std::string grep = "grep -rc vInvoice " + dir.string() + " > /dev/null";
    if (std::system(grep.c_str()) < 0)
        return 1;
    start = Now();
    // This time includes starting the shell and grep, and both ratios are set against it.
    const int code = std::system(grep.c_str());
    const double grepTime = Now() - start;
    std::filesystem::remove_all(dir);
    // The folder is already gone here, so a disagreement leaves no files behind. Checking the
    // counts keeps a search that missed matches from reporting a time.
    if (code < 0 || found != kMethods / 100 || foundText != kMethods / 100) {
        std::printf("the searches disagree: %d by tokens, %d as text, %d expected\n", found, foundText, kMethods / 100);
        return 1;
    }
    std::printf("tokens  ours %8.4f s  grep -rc %8.4f s  ours/grep %.2f\n", oursTokens, grepTime, oursTokens / grepTime);
    std::printf("text    ours %8.4f s  grep -rc %8.4f s  ours/grep %.2f (with %d forms)\n", oursText, grepTime,
                oursText / grepTime, kForms);
    // These are the inverse of the figures above: 0.02 s against grep's 0.05 s prints ours/grep
    // 0.40 and ratio 2.50, so above 1 means ours is faster.
    std::printf("ratio search-tokens %.2f\n", grepTime / oursTokens);
    std::printf("ratio search-text %.2f\n", grepTime / oursText);
    for (MethodCode& m : methods)
        DisposeMethodCode(&m);
    for (Handle h : forms)
        TbHandleDispose(h);
    return 0;
}
