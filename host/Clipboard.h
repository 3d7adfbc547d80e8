// The host clipboard: text as UTF-8. While the display runs on SDL's video (a display
// server, or SDL's offscreen driver), it is the system clipboard through SDL, so other
// programs see what is put and this program sees what they put; headless, or before
// the display starts, it is one text kept in this process.
//
// Only text crosses: pictures and private types stay in the layer's scrap.
#pragma once

#include <cstdint>
#include <string>

// Replaces the clipboard's text. 0, or EIO when the system clipboard refused it (the
// in-memory text is not touched then).
int HostClipboardSetText(const std::string& utf8);
// The clipboard's text; false when it holds none (or an empty text).
bool HostClipboardGetText(std::string& utf8);
// Whether the system clipboard is used (false headless).
bool HostClipboardIsSystem();
// Forgets the in-memory text (tests; the system clipboard is left alone).
void HostClipboardResetMemory();
