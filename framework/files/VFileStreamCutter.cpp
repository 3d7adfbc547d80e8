#include "framework/files/VFileStreamCutter.h"

#include "framework/core/VSystem.h"
#include "framework/core/VText.h"
#include "framework/files/VFile.h"
#include "framework/files/VFileDialogs.h"
#include "framework/files/VFileStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

std::string FullPathOf(VFile& file)
{
    VText path;
    file.GetFullPath(path);
    return VPath::Utf8Of(path);
}

std::string Lowercase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// A series id over the whole 32-bit range, from the 16-bit random source.
uint32_t NewSeriesId()
{
    const uint32_t high = uint32_t(VSystem::Random(0, 65536)) & 0xFFFF;
    const uint32_t low = uint32_t(VSystem::Random(0, 65536)) & 0xFFFF;
    return high << 16 | low;
}

uint32_t LittleLong(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t BigLong(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

VFileStreamCutter::VFileStreamCutter(VFile* file, uint32_t sizeLimit)
    : fFile(file), fSeriesId(NewSeriesId()), fLimit(sizeLimit)
{
    if (fFile == nullptr)
        return;
    const std::string full = FullPathOf(*fFile);
    const size_t slash = full.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = full.rfind('.');
    // A dot that begins the name starts no extension.
    const size_t extStart = dot != std::string::npos && dot > nameStart ? dot : full.size();
    fExt = full.substr(extStart);
    fBase = full.substr(0, extStart);
    fName = full.substr(nameStart, extStart - nameStart);
    fSeriesPath = full;
}

VFileStreamCutter::~VFileStreamCutter()
{
    ReleaseSegment();
}

void VFileStreamCutter::GetBasePath(VString& out) const
{
    VPath::SetUtf8(out, fBase);
}

void VFileStreamCutter::GetSeriesPath(VString& out) const
{
    VPath::SetUtf8(out, fSeriesPath);
}

uint32_t VFileStreamCutter::Limit() const
{
    const uint32_t limit = fLimit == 0 ? kDefaultLimit : fLimit;
    return std::min<uint32_t>(limit, INT32_MAX);
}

void VFileStreamCutter::SegmentName(int32_t number, bool first, VString& out)
{
    if (fNamer != nullptr) {
        VText base, ext;
        VPath::SetUtf8(base, fBase);
        VPath::SetUtf8(ext, fExt);
        fNamer->SegmentName(base, ext, number, first, out);
        return;
    }
    if (first) {
        VPath::SetUtf8(out, fName + ".part001" + fExt);
        return;
    }
    if (number <= 1) {
        VPath::SetUtf8(out, fBase + fExt);
        return;
    }
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".part%03d", int(number));
    VPath::SetUtf8(out, fBase + suffix + fExt);
}

void VFileStreamCutter::RemoveStaleSegments()
{
    auto remove = [](const std::string& path) {
        VText text;
        VPath::SetUtf8(text, path);
        VFile file(text, 0, 0, 1);
        if (!file.Exists())
            return false;
        file.Delete();
        return true;
    };
    if (fNumber == 1) {
        // Segment 1 kept the plain name: an old series' ".part001" is stale too.
        const std::string current = fSeriesPath;
        const size_t slash = current.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : current.substr(0, slash + 1);
        remove(folder + SegmentPath(1, true));
    }
    for (int32_t k = fNumber + 1; k < 100000 && remove(SegmentPath(k, false)); ++k) {
    }
}

std::string VFileStreamCutter::SegmentPath(int32_t number, bool first)
{
    VText name;
    SegmentName(number, first, name);
    return VPath::Utf8Of(name);
}

int16_t VFileStreamCutter::Keep(int16_t error)
{
    SetError(error);
    return error;
}

void VFileStreamCutter::CopyLastRecord()
{
    VFileErrorStack* from = nullptr;
    if (fSegment != nullptr && fSegment->GetErrorStack().GetCount() > 0)
        from = &fSegment->GetErrorStack();
    else if (fFile != nullptr && fFile->GetErrorStack().GetCount() > 0)
        from = &fFile->GetErrorStack();
    if (from != nullptr)
        GetErrorStack().PushCopy(*from->GetAt(from->GetCount()));
}

void VFileStreamCutter::ReleaseSegment()
{
    delete fSegment;
    fSegment = nullptr;
    if (fOwnsFile)
        delete fFile;
    if (fOwnsFile)
        fFile = nullptr;
    fOwnsFile = false;
}

int16_t VFileStreamCutter::OpenReading()
{
    if (fMode != kClosed)
        return kFileBusy;
    if (fBase.empty())
        return kFileMissing;
    if (fFile == nullptr)
        return kFileNoMemory;
    if (!fFile->Exists())
        return kFileMissing;
    const bool resume = fLastMode == kReading && FullPathOf(*fFile) == fLastPath;
    fSegment = new VFileStream(fFile);
    const int16_t opened = fSegment->OpenReading();
    if (opened != kFileOK) {
        CopyLastRecord();
        delete fSegment;
        fSegment = nullptr;
        return opened;
    }
    if (resume) {
        fSegment->SetPos(fSavedPosition);
        fUsed = uint32_t(fSavedPosition);
    } else {
        fNumber = 1;
        fUsed = 0;
        fSingle = false;
        fFullSize = fSegment->GetSize();
        if (fNamer != nullptr) {
            VText base, name;
            VPath::SetUtf8(base, fBase);
            VPath::SetUtf8(name, fName);
            fNamer->AdjustBase(base, name);
            fBase = VPath::Utf8Of(base);
            fName = VPath::Utf8Of(name);
        } else {
            // The given file may be segment 1 of a series.
            const size_t at = Lowercase(fName).rfind(".part001");
            if (at != std::string::npos) {
                const size_t inBase = fBase.size() - fName.size() + at;
                fName.erase(at, 8);
                fBase.erase(inBase, 8);
            } else {
                fSingle = true;
            }
        }
    }
    fMode = kReading;
    SetError(kFileOK);
    return kFileOK;
}

int16_t VFileStreamCutter::OpenWriting()
{
    if (fMode != kClosed)
        return kFileBusy;
    if (fBase.empty())
        return kFileMissing;
    if (fFile == nullptr)
        return kFileNoMemory;
    if (Limit() <= uint32_t(kHeaderSize))
        return kStreamNotSupported;
    if (fLastMode == kWriting && FullPathOf(*fFile) == fLastPath) {
        fSegment = new VFileStream(fFile);
        const int16_t opened = fSegment->OpenWriting();
        if (opened != kFileOK) {
            CopyLastRecord();
            delete fSegment;
            fSegment = nullptr;
            return opened;
        }
        fSegment->SetPos(fSegment->GetSize());
        fUsed = uint32_t(fSegment->GetSize());
    } else {
        if (fType != 0 || fCreator != 0)
            fFile->SetTypeAndCreator(fType, fCreator);
        int16_t status = fFile->Create(true);
        if (status == kFileOK)
            status = fFile->Close(false);
        if (status != kFileOK) {
            CopyLastRecord();
            return status;
        }
        fSegment = new VFileStream(fFile);
        const int16_t opened = fSegment->OpenWriting();
        if (opened != kFileOK) {
            CopyLastRecord();
            delete fSegment;
            fSegment = nullptr;
            return opened;
        }
        fNumber = 1;
        fUsed = 0;
        fSeriesPath = FullPathOf(*fFile);
    }
    fMode = kWriting;
    SetError(kFileOK);
    return kFileOK;
}

int16_t VFileStreamCutter::CloseReading()
{
    if (fMode == kWriting)
        return kStreamNotReading;
    if (fMode == kClosed)
        return kFileNotOpen;
    int16_t result = kFileOK;
    fLastMode = kReading;
    if (fSegment != nullptr && fFile != nullptr) {
        fLastPath = FullPathOf(*fFile);
        fSavedPosition = fSegment->GetPos();
        result = fSegment->CloseReading();
        delete fSegment;
        fSegment = nullptr;
    } else {
        fLastPath.clear();
    }
    fMode = kClosed;
    SetError(kFileNotOpen);
    return result;
}

int16_t VFileStreamCutter::CloseWriting(bool)
{
    if (fMode == kReading)
        return kStreamNotWriting;
    if (fMode == kClosed)
        return kFileNotOpen;
    int16_t result = GetError();
    fLastMode = kWriting;
    if (fSegment != nullptr && fFile != nullptr) {
        fLastPath = FullPathOf(*fFile);
        const int16_t closed = fSegment->CloseWriting(true);
        if (closed != kFileOK)
            CopyLastRecord();
        if (result == kFileOK)
            result = closed;
        delete fSegment;
        fSegment = nullptr;
    } else {
        fLastPath.clear();
    }
    fMode = kClosed;
    SetError(kFileNotOpen);
    return result;
}

int16_t VFileStreamCutter::NextWritingSegment()
{
    int16_t status = fSegment->CloseWriting(true);
    if (status != kFileOK) {
        CopyLastRecord();
        return Keep(status);
    }
    delete fSegment;
    fSegment = nullptr;
    if (fNumber == 1) {
        VText newName;
        SegmentName(1, true, newName);
        const std::string current = FullPathOf(*fFile);
        const size_t slash = current.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : current.substr(0, slash + 1);
        VText otherPath;
        VPath::SetUtf8(otherPath, folder + VPath::Utf8Of(newName));
        VFile other(otherPath, 0, 0, 1);
        if (other.Exists())
            other.Delete();
        status = fFile->Rename(newName);
        if (status != kFileOK) {
            CopyLastRecord();
            fMode = kClosed;
            return Keep(status);
        }
        fSeriesPath = FullPathOf(*fFile);
    }
    ReleaseSegment();
    ++fNumber;
    VText path;
    VPath::SetUtf8(path, SegmentPath(fNumber, false));
    auto* next = new VFile(path, 0, 0, 1);
    if (fType != 0 || fCreator != 0)
        next->SetTypeAndCreator(fType, fCreator);
    status = next->Create(true);
    if (status == kFileOK)
        status = next->Close(false);
    if (status != kFileOK) {
        if (next->GetErrorStack().GetCount() > 0)
            GetErrorStack().PushCopy(*next->GetErrorStack().GetAt(next->GetErrorStack().GetCount()));
        delete next;
        fFile = nullptr;
        --fNumber;
        fMode = kClosed;
        return Keep(status);
    }
    fFile = next;
    fOwnsFile = true;
    fSegment = new VFileStream(fFile);
    status = fSegment->OpenWriting();
    if (status != kFileOK) {
        CopyLastRecord();
        return Keep(status);
    }
    fUsed = 0;
    return kFileOK;
}

int16_t VFileStreamCutter::PutData(const void* source, int32_t count)
{
    if (fMode != kWriting || fSegment == nullptr)
        return kFileNotOpen;
    const auto* bytes = static_cast<const uint8_t*>(source);
    uint32_t remaining = count > 0 ? uint32_t(count) : 0;
    const uint32_t limit = Limit();
    while (remaining > 0 && GetError() == kFileOK) {
        if (fUsed == 0) {
            fSegment->PutLong(int32_t(kSegmentTag));
            fSegment->PutLong(int32_t(fSeriesId));
            fSegment->PutLong(fNumber);
            if (fSegment->GetError() != kFileOK) {
                CopyLastRecord();
                return Keep(fSegment->GetError());
            }
            fUsed = kHeaderSize;
        }
        if (uint64_t(fUsed) + remaining < limit) {
            if (fSegment->PutBytes(bytes, int32_t(remaining)) != kFileOK) {
                CopyLastRecord();
                return Keep(fSegment->GetError());
            }
            fUsed += remaining;
            break;
        }
        const uint32_t n = limit - fUsed;
        if (fSegment->PutBytes(bytes, int32_t(n)) != kFileOK) {
            CopyLastRecord();
            return Keep(fSegment->GetError());
        }
        bytes += n;
        remaining -= n;
        fUsed = limit;
        if (NextWritingSegment() != kFileOK)
            break;
    }
    return GetError();
}

int16_t VFileStreamCutter::ReadHeader()
{
    uint8_t header[kHeaderSize];
    int32_t n = kHeaderSize;
    const int16_t error = fSegment->GetBytes(header, &n);
    if (n != kHeaderSize)
        return Keep(error != kFileOK ? error : int16_t(kFileEndOfData));
    uint32_t (*decode)(const uint8_t*) = LittleLong;
    if (LittleLong(header) != kSegmentTag) {
        if (BigLong(header) != kSegmentTag)
            return Keep(kFileDamaged);
        decode = BigLong;
        fSegment->SetByteOrders(kStreamOrderBig, kStreamKeep);
    }
    const uint32_t id = decode(header + 4);
    const int32_t number = int32_t(decode(header + 8));
    if (fNumber == 1)
        fSeriesId = id;
    else if (id != fSeriesId)
        return Keep(kFileDamaged);
    if (number != fNumber)
        return Keep(kFileDamaged);
    fUsed = kHeaderSize;
    return kFileOK;
}

int16_t VFileStreamCutter::NextReadingSegment()
{
    fSegment->CloseReading();
    ReleaseSegment();
    ++fNumber;
    VText path;
    VPath::SetUtf8(path, SegmentPath(fNumber, false));
    auto* next = new VFile(path, 0, 0, 1);
    if (!next->Exists()) {
        delete next;
        next = nullptr;
        if (gSystem != nullptr) {
            VGetFileDialogFilter filter;
            VText expected;
            VPath::NameOfPath(path, expected, false, false);
            filter.SetDefaultName(expected);
            next = gSystem->AskOpenFile(&filter);
        }
        if (next == nullptr)
            return Keep(kFileMissing);
    }
    fFile = next;
    fOwnsFile = true;
    fSegment = new VFileStream(fFile);
    const int16_t opened = fSegment->OpenReading();
    if (opened != kFileOK) {
        CopyLastRecord();
        return Keep(opened);
    }
    fUsed = 0;
    return kFileOK;
}

int16_t VFileStreamCutter::GetData(void* destination, int32_t* count)
{
    const int32_t wanted = *count > 0 ? *count : 0;
    *count = 0;
    if (fMode != kReading)
        return kFileNotOpen;
    auto* out = static_cast<uint8_t*>(destination);
    int32_t delivered = 0;
    while (delivered < wanted && GetError() == kFileOK && fSegment != nullptr) {
        if (fUsed == 0 && ReadHeader() != kFileOK)
            break;
        const int64_t available = int64_t(fSegment->GetSize()) - fUsed;
        const int32_t want = wanted - delivered;
        const int32_t take = int32_t(std::min<int64_t>(std::max<int64_t>(available, 0), want));
        if (take > 0) {
            int32_t n = take;
            const int16_t error = fSegment->GetBytes(out + delivered, &n);
            delivered += std::max(n, int32_t(0));
            fUsed += uint32_t(std::max(n, int32_t(0)));
            if (n != take) {
                CopyLastRecord();
                Keep(error != kFileOK ? error : int16_t(kFileEndOfData));
                break;
            }
        }
        if (take == want)
            break;
        // Only a full segment has a next one.
        if ((fNumber == 1 && fSingle) || (fNumber > 1 && int64_t(fSegment->GetSize()) < fFullSize)) {
            Keep(kFileEndOfData);
            break;
        }
        NextReadingSegment();
    }
    *count = delivered;
    return delivered < wanted ? (GetError() != kFileOK ? GetError() : int16_t(kFileEndOfData)) : int16_t(kFileOK);
}
