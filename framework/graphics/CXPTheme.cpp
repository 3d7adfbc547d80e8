/*
 * Forwards theme drawing and queries either to a ThemeBackend, when one is set, or to functions
 * looked up by name in UxTheme.dll. OpenClass picks the class whose handle the drawing and query
 * methods then use, and CloseClass goes back to the class before it, so the two must be paired
 * like brackets. The handles sit in one table shared by all CXPTheme objects, while each object
 * keeps a copy of its current one. Closing the table does not touch those copies, so a class has
 * to be opened again before further drawing.
 */
#include "framework/graphics/CXPTheme.h"

#include "host/Library.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct ThemeClass {
    const char16_t* name;
    HTHEME handle;
};

// The position is the class index of OpenClass, so the order must stay. The last entry has no name
// and lies beyond the range OpenClass accepts. A null handle means not opened yet, or closed
// since.
ThemeClass gClasses[14] = {
    { u"", nullptr }, { u"BUTTON", nullptr }, { u"TOOLBAR", nullptr }, { u"HEADER", nullptr }, { u"TAB", nullptr },
    { u"SCROLLBAR", nullptr }, { u"TRACKBAR", nullptr }, { u"PROGRESS", nullptr }, { u"EDIT", nullptr },
    { u"COMBOBOX", nullptr }, { u"GLOBALS", nullptr }, { u"Rebar", nullptr }, { u"EXPLORERBAR", nullptr },
    { nullptr, nullptr },
};

// The living theme objects, not owned. The first constructor creates the list and the last
// destructor deletes it, so null means there are none.
std::vector<CXPTheme*>* gRegistry = nullptr;

void* gLibrary = nullptr;
// Together with gLibrary this tells three states apart: not tried, loaded, and tried without
// success. It is never reset, so a failed load is not repeated.
bool gLoadTried = false;
int32_t gLoadAttempts = 0;

// The library function of that name, or null (the caller then answers its fallback).
void* ThemeFunction(const char* name)
{
    if (!gLibrary && gLoadTried)
        return nullptr;
    if (!gLoadTried) {
        // Set before the attempt, so a failure counts as tried as well.
        gLoadTried = true;
        ++gLoadAttempts;
        // The library is the platform's; where no loadable one exists there is none.
        std::string reason;
        if (HostIsLoadablePath("UxTheme.dll"))
            gLibrary = LoadLibrarySafely("UxTheme.dll", reason);
        if (!gLibrary)
            return nullptr;
    }
    return LibrarySymbol(gLibrary, name);
}

// One cached pointer per wrapped function, looked up while empty.
template <typename Fn>
Fn Wrapped(Fn& slot, const char* name)
{
    // A failed lookup leaves the slot empty and is repeated at the next call; without a library
    // that costs only the early return in ThemeFunction. The cast checks nothing, so Fn must match
    // the signature of the named function.
    if (!slot)
        slot = reinterpret_cast<Fn>(ThemeFunction(name));
    return slot;
}

using OpenFn = HTHEME (*)(intptr_t, const char16_t*);
using CloseFn = int32_t (*)(HTHEME);
using IsThemedFn = int32_t (*)();
using BackFn = int32_t (*)(HTHEME, void*, int32_t, int32_t, const void*, const void*);
using ContentFn = int32_t (*)(HTHEME, void*, int32_t, int32_t, const void*, void*);
using PartSizeFn = int32_t (*)(HTHEME, void*, int32_t, int32_t, const void*, int32_t, void*);
using EdgeFn = int32_t (*)(HTHEME, void*, int32_t, int32_t, const void*, uint32_t, uint32_t, void*);
using ColorFn = int32_t (*)(HTHEME, int32_t, int32_t, int32_t, uint32_t*);
using IntFn = int32_t (*)(HTHEME, int32_t, int32_t, int32_t, int32_t*);
using MarginsFn = int32_t (*)(HTHEME, void*, int32_t, int32_t, int32_t, const void*, void*);

OpenFn gOpen;
CloseFn gClose;
IsThemedFn gIsThemed;
BackFn gBack, gBackEx;
ContentFn gContent, gExtent;
PartSizeFn gPartSize;
EdgeFn gEdge;
ColorFn gColor;
IntFn gInt;
MarginsFn gMargins;

// Not owned and never deleted here: the caller keeps it alive until another backend or null is
// set.
ThemeBackend* gBackend = nullptr;

} // namespace

void SetThemeBackend(ThemeBackend* backend)
{
    // Handles of one backend mean nothing to another.
    if (gBackend)
        for (ThemeClass& c : gClasses)
            c.handle = nullptr;
    else
        CXPTheme::CloseAllThemeData();
    // Changed only after the old handles are gone, because CloseAllThemeData looks at gBackend to
    // decide whether they belong to the library.
    gBackend = backend;
}

ThemeBackend* GetThemeBackend() { return gBackend; }

CXPTheme::CXPTheme()
{
    if (!gRegistry)
        gRegistry = new std::vector<CXPTheme*>;
    gRegistry->push_back(this);
}

CXPTheme::~CXPTheme()
{
    if (gRegistry) {
        // Removes the pointer before the object is gone, so the list never holds a dead object.
        gRegistry->erase(std::remove(gRegistry->begin(), gRegistry->end(), this), gRegistry->end());
        if (gRegistry->empty()) {
            delete gRegistry;
            gRegistry = nullptr;
        }
    }
    // Closes the handles of the whole program, not just those this object opened; other objects
    // open their classes anew.
    CloseAllThemeData();
}

bool CXPTheme::OpenClass(intptr_t window, int32_t index)
{
    if (index < 0 || index > 12)
        return false;
    // Cached per class and not per window: once a class is open, the window argument no longer
    // matters until the handles are closed.
    HTHEME handle = gClasses[index].handle;
    if (!handle) {
        if (gBackend)
            handle = gBackend->Open(index);
        else if (OpenFn open = Wrapped(gOpen, "OpenThemeData"))
            handle = open(window, gClasses[index].name);
        // A failed open stores null, so the next OpenClass for this class tries again.
        gClasses[index].handle = handle;
    }
    if (!handle)
        return false;
    // Saves the index, not the handle, so CloseClass picks up whatever handle the table holds by
    // then. Opening 1 and then 4 pushes 0 and 1; the first CloseClass returns to 1, the second to
    // 0. A failed open pushes nothing and must not be matched by a CloseClass.
    fSaved.Push(fClassIndex);
    fHandle = handle;
    fClassIndex = index;
    return true;
}

void CXPTheme::CloseClass()
{
    int32_t index = fSaved.Pop();
    fClassIndex = index;
    // The range check keeps an unexpected saved index from reading outside the table. The handle
    // is null when that class was closed in the meantime.
    fHandle = index >= 0 && index < 14 ? gClasses[index].handle : nullptr;
}

int32_t CXPTheme::DrawThemeBackground(void* dc, int32_t part, int32_t state, const void* rect, const void* clip)
{
    // The backend gets no clip rectangle; only the library function receives it.
    if (gBackend)
        return gBackend->DrawBackground(fHandle, dc, part, state, rect);
    BackFn f = Wrapped(gBack, "DrawThemeBackground");
    return f ? f(fHandle, dc, part, state, rect, clip) : kThemeEFail;
}

int32_t CXPTheme::DrawThemeBackgroundEx(void* dc, int32_t part, int32_t state, const void* rect, const void* options)
{
    // Without the function there is nothing to draw, and that is not a failure.
    if (gBackend)
        return gBackend->DrawBackgroundEx(fHandle, dc, part, state, rect);
    BackFn f = Wrapped(gBackEx, "DrawThemeBackgroundEx");
    // 1 is S_FALSE, a success code in the platform's convention, so a test for negative results
    // passes. Callers that must know whether anything can be drawn ask HasDrawThemeBackgroundEx.
    return f ? f(fHandle, dc, part, state, rect, options) : 1;
}

int32_t CXPTheme::GetThemeBackgroundContentRect(void* dc, int32_t part, int32_t state, const void* b, void* c)
{
    if (gBackend)
        return gBackend->ContentRect(fHandle, part, state, b, c);
    ContentFn f = Wrapped(gContent, "GetThemeBackgroundContentRect");
    return f ? f(fHandle, dc, part, state, b, c) : kThemeEFail;
}

int32_t CXPTheme::GetThemeBackgroundExtent(void* dc, int32_t part, int32_t state, const void* c, void* e)
{
    if (gBackend)
        return gBackend->Extent(fHandle, part, state, c, e);
    ContentFn f = Wrapped(gExtent, "GetThemeBackgroundExtent");
    return f ? f(fHandle, dc, part, state, c, e) : kThemeEFail;
}

int32_t CXPTheme::GetThemePartSize(void* dc, int32_t part, int32_t state, const void* rect, int32_t kind, void* size)
{
    // A backend decides from part, state and kind alone; device and rectangle go only to the
    // library.
    if (gBackend)
        return gBackend->PartSize(fHandle, part, state, kind, size);
    PartSizeFn f = Wrapped(gPartSize, "GetThemePartSize");
    return f ? f(fHandle, dc, part, state, rect, kind, size) : kThemeEFail;
}

int32_t CXPTheme::DrawThemeEdge(void* dc, int32_t part, int32_t state, const void* rect, uint32_t edge, uint32_t flags,
    void* content)
{
    // With a backend the content rectangle is not passed on, so it stays as the caller left it.
    if (gBackend)
        return gBackend->DrawEdge(fHandle, dc, part, state, rect, edge, flags);
    EdgeFn f = Wrapped(gEdge, "DrawThemeEdge");
    return f ? f(fHandle, dc, part, state, rect, edge, flags, content) : kThemeEFail;
}

int32_t CXPTheme::GetThemeColor(int32_t part, int32_t state, int32_t property, uint32_t* color)
{
    // When E_FAIL comes from a missing function, *color has not been written, so the caller needs
    // its own default.
    if (gBackend)
        return gBackend->Color(fHandle, part, state, property, color);
    ColorFn f = Wrapped(gColor, "GetThemeColor");
    return f ? f(fHandle, part, state, property, color) : kThemeEFail;
}

int32_t CXPTheme::GetThemeInt(int32_t part, int32_t state, int32_t property, int32_t* value)
{
    if (gBackend)
        return gBackend->Int(fHandle, part, state, property, value);
    IntFn f = Wrapped(gInt, "GetThemeInt");
    return f ? f(fHandle, part, state, property, value) : kThemeEFail;
}

int32_t CXPTheme::GetThemeMargins(void* dc, int32_t part, int32_t state, int32_t property, const void* rect, void* m)
{
    if (gBackend)
        return gBackend->Margins(fHandle, part, state, property, m);
    MarginsFn f = Wrapped(gMargins, "GetThemeMargins");
    return f ? f(fHandle, dc, part, state, property, rect, m) : kThemeEFail;
}

bool CXPTheme::HasDrawThemeBackgroundEx() const
{
    if (gBackend)
        return gBackend->HasDrawBackgroundEx();
    // Shares its slot with DrawThemeBackgroundEx, so a function found here is not looked up again
    // for drawing.
    return Wrapped(gBackEx, "DrawThemeBackgroundEx") != nullptr;
}

bool CXPTheme::IsAppThemed()
{
    if (gBackend)
        return gBackend->IsAppThemed();
    IsThemedFn f = Wrapped(gIsThemed, "IsAppThemed");
    // A missing library or function counts as not themed.
    return f && f() != 0;
}

void CXPTheme::CloseAllThemeData()
{
    for (ThemeClass& c : gClasses) {
        // Only library handles go to CloseThemeData; those of a backend are merely forgotten.
        if (c.handle && !gBackend)
            if (CloseFn close = Wrapped(gClose, "CloseThemeData"))
                close(c.handle);
        c.handle = nullptr;
    }
}

void CXPTheme::ThemeChanged()
{
    // Without a living theme object nothing is closed here; the last destructor has already
    // emptied the table.
    if (!gRegistry)
        return;
    // The table is shared, so the first pass closes everything and later passes find only null
    // handles.
    for (size_t i = 0; i < gRegistry->size(); ++i)
        CloseAllThemeData();
}

int32_t CXPTheme::GetLoadAttempts() { return gLoadAttempts; }
