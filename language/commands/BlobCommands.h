// The blob commands' bodies: sizes (605, 606), numbers, reals and texts at an offset
// and back (548 to 555), copying, inserting and deleting bytes (558 to 560), and
// compressing and expanding blobs (534, 535) and their compression state (536).
#pragma once

void InstallBlobCommands();
