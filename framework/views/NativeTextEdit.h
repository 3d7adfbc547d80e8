// The native side of the framework's text area: the edit's properties by index, its
// style bits, and the styled-text engine it drives. It is always windowless here: keys
// and clicks come from the framework's events through DeliverKey and DeliverClick.
#pragma once

#include "host/TextEngine.h"
#include "host/TextHost.h"
#include "host/TextServices.h"
#include "toolbox/Events.h"

#include <cstdint>
#include <memory>
#include <string>

// Edit style bits as the properties keep them.
enum : uint32_t {
    kEsMultiLine = 0x4, kEsPassword = 0x20, kEsAutoVScroll = 0x40, kEsAutoHScroll = 0x80, kEsNoHideSel = 0x100,
    kEsReadOnly = 0x800, kEsWantReturn = 0x1000, kEsSunken = 0x4000, kWsHScroll = 0x100000, kWsVScroll = 0x200000,
    kWsDisabled = 0x8000000, kWsVisible = 0x10000000, kEsVertical = 0x400000,
};

class NativeTextEdit {
public:
    // flags: the creation flags, bit 1<<i for property i (0x40000 enabled).
    NativeTextEdit(const gdi::RECT& bounds, uint32_t flags, int32_t leftMargin, int32_t rightMargin);

    // 0 done, 4 refused, 1 for an index without a setter.
    int32_t SetProperty(int32_t index, int32_t value);
    int32_t GetProperty(int32_t index) const;
    uint32_t Style() const { return style_; }
    uint32_t ExStyle() const { return exStyle_; }

    void Move(const gdi::RECT& bounds) { engine.SetView(bounds); }
    // Keys and clicks handed back by the framework. A key answers true when it changed
    // the text.
    bool DeliverKey(const TbEventRecord& key);
    void DeliverClick(int32_t x, int32_t y, bool shift, int32_t clicks);
    void DeliverDrag(int32_t x, int32_t y) { engine.DragTo(x, y); }
    void Paint(gdi::HDC dc, const gdi::RECT& rect);

    int32_t GetTextLength() const { return engine.Length(); }
    // 1 bytes of the rich-text stream, 2 bytes of UTF-16, 3 characters, 4 characters
    // at most 32,000; other kinds 0.
    int32_t GetTextLength(int32_t kind) const;
    // The characters from start up to end (-1: to the end of the text).
    std::u16string GetTextRange(int32_t start, int32_t end) const { return engine.GetRange(start, end); }
    // Face (ANSI, or null), size in 72-per-inch units (or -1) and charset (or -1) for
    // the whole text or the selection; nothing is sent when none is given.
    int32_t SetFormat(const char* face, int32_t size, int32_t charset, bool selectionOnly);
    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool StreamInRtf(const std::string& rtf) { return engine.ReadRtf(rtf, false); }
    std::string StreamOutRtf() const { return engine.WriteRtf(); }
    bool linkNeedsControl = false;
    bool textChanged = false;
    bool focused = false;
    bool visible = false;
    int32_t clientFlagC = 0;
    host::TextEngine engine;
    // The windowless host the messages go through.
    host::CTxtWinHost& Host() { return *host_; }
    // Data dropped at a device point (kind 1 ANSI text, 2 rich text); the drop callback
    // is offered it first when the edit has no focus and takes it by answering nonzero.
    using DropCallback = int32_t (*)(void* datum, const host::TextHostDrop& drop);
    void SetDropCallback(DropCallback callback, void* datum)
    {
        dropCallback_ = callback;
        dropDatum_ = datum;
    }
    bool DeliverDrop(const void* data, int32_t size, int32_t kind, int32_t x, int32_t y);

private:
    uint32_t style_ = 0, exStyle_ = 0;
    bool transparent_ = false, clientA_ = false, clientB_ = false, links_ = false;
    bool wordWrap_ = false, richText_ = false, drag_ = false, redrawOff_ = false;
    void Sync();
    static int32_t HostNotify(void* context, uint32_t code, void* data);
    std::unique_ptr<host::CTxtWinHost> host_;
    DropCallback dropCallback_ = nullptr;
    void* dropDatum_ = nullptr;
};
