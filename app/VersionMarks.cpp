// Reading and comparing the version marks of two open resource files.
#include "app/VersionMarks.h"

#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

// Judges whether two open files fit together by fetching each one's signature, using it as the id
// of that file's own version, then looking up each signature in the other file for the lowest
// version accepted. Every read goes through one function, which makes the file current and
// restores the previous one on both of its exits.
OSErr ReadVersionMark(ResType type, int16_t file, int16_t id, uint16_t& number)
{
    number = 0;
    const int16_t saved = TbResFileGetCurrent();
    TbResFileSetCurrent(file);
    if (TbResFileGetCurrent() != file) {
        TbResFileSetCurrent(saved);
        return kVersionMarkMissing; // no such file open
    }
    Handle h = TbResourceGetFromCurrentFile(type, id);
    OSErr err = noErr;
    if (h == nullptr) {
        err = TbResErrorGet();
        if (err == noErr || err == kResErrNotFound)
            err = kVersionMarkMissing;
    } else {
        const int32_t size = TbHandleGetSize(h);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
        int32_t at = 0;
        // A name length of 3 puts the number at bytes 4 and 5, so 6 bytes are needed; an empty
        // resource gives offset 1 and fails the size check.
        if (type == kVersionMarkType)
            at = size > 0 ? 1 + p[0] : 1;
        if (p == nullptr || size < at + 2)
            err = kVersionMarkDamaged;
        else
            number = uint16_t(p[at] << 8 | p[at + 1]);
        TbResourceRelease(h);
    }
    TbResFileSetCurrent(saved);
    return err;
}

OSErr GetVersionMarks(int16_t file, uint16_t& signature, uint16_t& version)
{
    version = 0;
    OSErr err = ReadVersionMark(kSignatureMarkType, file, 0, signature);
    if (err != noErr)
        return err;
    // Signatures above 32767 become negative ids: 0x9000 looks up -28672.
    return ReadVersionMark(kVersionMarkType, file, int16_t(signature), version);
}

int16_t CompareVersionMarks(int16_t fileA, int16_t fileB)
{
    uint16_t signatureA = 0, versionA = 0, signatureB = 0, versionB = 0;
    if (GetVersionMarks(fileA, signatureA, versionA) != noErr)
        return -4;
    if (GetVersionMarks(fileB, signatureB, versionB) != noErr)
        return -5;
    if (signatureA == signatureB)
        return -1;
    uint16_t acceptsB = 0;
    OSErr err = ReadVersionMark(kVersionMarkType, fileA, int16_t(signatureB), acceptsB);
    if (err == kVersionMarkMissing)
        return -1;
    if (err != noErr)
        return err;
    if (versionB < acceptsB)
        return -2;
    uint16_t acceptsA = 0;
    err = ReadVersionMark(kVersionMarkType, fileB, int16_t(signatureA), acceptsA);
    // B need not know A, whereas a missing entry for B in A already gave -1.
    if (err == kVersionMarkMissing)
        return 0;
    if (err != noErr)
        return err;
    return versionA < acceptsA ? int16_t(-3) : int16_t(0);
}
