#include "language/code/StructureHeaderUpgrade.h"

#include "engine/database/DatabaseOpen.h"
#include "language/compiler/CompilerHost.h"
#include "storage/PseudoResources.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>
#include <vector>

namespace {

constexpr ResType kVariablesType = 0x56415254; // 'VART'

std::vector<uint8_t> Bytes(Handle h)
{
    if (h == nullptr || *h == nullptr)
        return {};
    return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + TbHandleGetSize(h));
}

uint16_t FirstWord(const std::vector<uint8_t>& b) { return b.size() >= 2 ? uint16_t(b[0] << 8 | b[1]) : 0; }

// Step 4: the toolbox file's 'IN7Q' 1 becomes the structure's 'IN7Q' 0.
void MoveStructureInfo(int16_t toolbox, int16_t structure)
{
    TbResFileSetCurrent(toolbox);
    Handle one = TbResourceGetFromCurrentFile(kStructureInfoType, 1);
    if (one == nullptr)
        return;
    const std::vector<uint8_t> info = Bytes(one);
    if (Handle zero = TbResourceGetFromCurrentFile(kStructureInfoType, 0)) {
        TbResourceRemove(zero);
        TbHandleDispose(zero);
    } else {
        PseudoUseResFile(structure);
        if (Handle old = PseudoGet1Resource(kStructureInfoType, 0))
            PseudoRemoveResource(old);
    }
    TbResFileSetCurrent(toolbox);
    TbResourceRemove(one);
    TbHandleDispose(one);
    TbResFileUpdate(toolbox);
    PseudoUseResFile(structure);
    if (PseudoWriteResource(info.data(), int32_t(info.size()), kStructureInfoType, 0, 0) == noErr)
        PseudoUpdateResFile(structure);
}

// Step 5: an 'IN7Q' 1 of the newer kind (6) takes the place of an older 'IN7Q' 0 (5).
void RenewToolboxInfo(int16_t toolbox)
{
    TbResFileSetCurrent(toolbox);
    Handle one = TbResourceGetFromCurrentFile(kStructureInfoType, 1);
    Handle zero = TbResourceGetFromCurrentFile(kStructureInfoType, 0);
    if (one == nullptr || zero == nullptr || FirstWord(Bytes(one)) != 6 || FirstWord(Bytes(zero)) != 5)
        return;
    TbResourceRemove(zero);
    TbHandleDispose(zero);
    Str255 empty = { 0 };
    TbResourceSetInfo(one, 0, empty);
    TbResFileUpdate(toolbox);
}

} // namespace

bool UpgradeStructureHeader(Handle header, bool apply)
{
    if (header == nullptr || *header == nullptr || TbHandleGetSize(header) < 6)
        return false;
    DatabaseOpenServices& s = TheDatabaseOpenServices();
    uint8_t* h = reinterpret_cast<uint8_t*>(*header);
    const uint8_t format = h[4];
    if (format < 10)
        return false;
    bool answer = true;
    if (format >= 16) {
        s.ShowMessage(kOpenMessageList, 12);
        answer = false;
    } else if (format < 15) {
        const int16_t structure = CompilerStructureFile();
        if (GetCompiledCodeState(structure, false) == 2) {
            TouchStructureStamp();
        } else {
            const int16_t saved = PseudoCurResFile();
            PseudoUseResFile(structure);
            const bool compiled = PseudoGet1Resource(kVariablesType, 0) != nullptr;
            PseudoUseResFile(saved);
            if (compiled) {
                s.ShowMessage(kOpenMessageList, 14);
                return false;
            }
        }
        if (!s.ConfirmStructureConversion())
            return false;
        if (apply) {
            h = reinterpret_cast<uint8_t*>(*header);
            if (h[5] < 15)
                h[5] = format;
            h[4] = 15;
            PseudoChangedResource(header);
        }
    }
    const int16_t toolbox = TheDatabaseContext().resourcesRef;
    if (toolbox != -1) {
        const int16_t savedToolbox = TbResFileGetCurrent();
        const int16_t savedStructure = PseudoCurResFile();
        if (answer)
            MoveStructureInfo(toolbox, CompilerStructureFile());
        RenewToolboxInfo(toolbox);
        if (savedToolbox != -1)
            TbResFileSetCurrent(savedToolbox);
        PseudoUseResFile(savedStructure);
    }
    return answer;
}

void InstallStructureHeaderUpgrade()
{
    TheDatabaseOpenServices().UpgradeStructureHeader = [](bool apply) -> int16_t {
        return UpgradeStructureHeader(PseudoGet1Resource(0x50523751 /* 'PR7Q' */, 0), apply) ? 1 : 0;
    };
}
