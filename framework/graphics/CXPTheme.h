// CXPTheme: drawing through the platform's visual-styles library, reached by name at
// run time so that the program runs where the library does not exist. Each wrapped
// function is looked up once; when the library or the function is missing it answers
// harmlessly (no theme, not themed, E_FAIL). Theme handles are cached per class for
// the whole program and closed together when the theme changes or a theme object goes.
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VStack.h"

#include <cstdint>

using HTHEME = void*;
constexpr int32_t kThemeEFail = int32_t(0x80004005);
constexpr int32_t kThemeClassCount = 13;

// Where the wrapper's calls go when one is set instead of the platform library (this
// platform has no visual styles: without a backend nothing is themed). Rectangles are
// the device's RECTs, sizes its SIZEs.
class ThemeBackend {
public:
    virtual ~ThemeBackend() = default;
    virtual bool IsAppThemed() = 0;
    virtual HTHEME Open(int32_t classIndex) = 0;
    virtual int32_t DrawBackground(HTHEME theme, void* dc, int32_t part, int32_t state, const void* rect) = 0;
    virtual bool HasDrawBackgroundEx() = 0;
    virtual int32_t DrawBackgroundEx(HTHEME theme, void* dc, int32_t part, int32_t state, const void* rect) = 0;
    virtual int32_t ContentRect(HTHEME theme, int32_t part, int32_t state, const void* bounds, void* content) = 0;
    virtual int32_t Extent(HTHEME theme, int32_t part, int32_t state, const void* content, void* extent) = 0;
    virtual int32_t PartSize(HTHEME theme, int32_t part, int32_t state, int32_t kind, void* size) = 0;
    virtual int32_t DrawEdge(HTHEME theme, void* dc, int32_t part, int32_t state, const void* rect, uint32_t edge,
        uint32_t flags) = 0;
    virtual int32_t Color(HTHEME theme, int32_t part, int32_t state, int32_t property, uint32_t* color) = 0;
    virtual int32_t Int(HTHEME theme, int32_t part, int32_t state, int32_t property, int32_t* value) = 0;
    // Four 32-bit margins: left, right, top, bottom.
    virtual int32_t Margins(HTHEME theme, int32_t part, int32_t state, int32_t property, void* margins) = 0;
};
// Null goes back to the platform library. Cached handles are closed on each change.
void SetThemeBackend(ThemeBackend* backend);
ThemeBackend* GetThemeBackend();

class CXPTheme : public VObject {
public:
    CXPTheme();
    CXPTheme(const CXPTheme&) = delete;
    CXPTheme& operator=(const CXPTheme&) = delete;
    ~CXPTheme() override;

    // Class indexes 0 to 12: "", "BUTTON", "TOOLBAR", "HEADER", "TAB", "SCROLLBAR",
    // "TRACKBAR", "PROGRESS", "EDIT", "COMBOBOX", "GLOBALS", "Rebar", "EXPLORERBAR".
    bool OpenClass(intptr_t window, int32_t index);
    void CloseClass();
    HTHEME GetHandle() const { return fHandle; }
    int32_t GetClassIndex() const { return fClassIndex; }

    int32_t DrawThemeBackground(void* dc, int32_t part, int32_t state, const void* rect, const void* clip);
    int32_t DrawThemeBackgroundEx(void* dc, int32_t part, int32_t state, const void* rect, const void* options);
    int32_t GetThemeBackgroundContentRect(void* dc, int32_t part, int32_t state, const void* bounds, void* content);
    int32_t GetThemeBackgroundExtent(void* dc, int32_t part, int32_t state, const void* content, void* extent);
    int32_t GetThemePartSize(void* dc, int32_t part, int32_t state, const void* rect, int32_t kind, void* size);
    int32_t DrawThemeEdge(void* dc, int32_t part, int32_t state, const void* rect, uint32_t edge, uint32_t flags,
        void* content);
    int32_t GetThemeColor(int32_t part, int32_t state, int32_t property, uint32_t* color);
    int32_t GetThemeInt(int32_t part, int32_t state, int32_t property, int32_t* value);
    int32_t GetThemeMargins(void* dc, int32_t part, int32_t state, int32_t property, const void* rect, void* margins);
    bool HasDrawThemeBackgroundEx() const;

    static bool IsAppThemed();
    static void CloseAllThemeData();
    // On a theme change: every registered object's classes are closed.
    static void ThemeChanged();
    // How often loading the library was tried (once at most), for tests.
    static int32_t GetLoadAttempts();

private:
    HTHEME fHandle = nullptr;
    int32_t fClassIndex = 0;
    VLongStack fSaved;
};
