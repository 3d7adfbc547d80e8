// The editions a chart document publishes: a chain of records (next, changed byte, a
// spare byte, the member list, the services' reference, the data format and the name)
// headed by ChartDocument::editions, and the points where the document talks to the
// edition services. Those services are not served by this host: every call answers
// kChartEditionsUnavailable, so publishing and subscribing report that error.
#pragma once

#include "plugins/chart/ChartDocument.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

inline constexpr int32_t kChartEditionFixed = 18;
inline constexpr int32_t kChartEditionInfoSize = 36;
inline constexpr uint32_t kChartEditionPicture = 0x50494354; // 'PICT'

#pragma pack(push, 1)
struct ChartEdition {
    int32_t next;
    uint8_t changed;
    uint8_t spare;
    int32_t members;
    int32_t reference;
    uint32_t format;
    uint8_t name[32];  // only as long as the name: the record is 19 bytes plus it
};
#pragma pack(pop)

// A record sized for a name of `length` characters (at most 31), 0 or -108.
int16_t ChartNewEdition(int16_t length, Handle* record);
void ChartSetEditionName(Handle record, const uint8_t* name);
// Data format then the name padded to 32 bytes.
void ChartEditionInfo(Handle record, uint8_t* info);
void ChartAddEdition(ChartDocument& doc, Handle record);
void ChartRemoveEdition(ChartDocument& doc, Handle record);
void ChartDisposeEditions(ChartDocument& doc);
int16_t ChartEditionCount(const ChartDocument& doc);
// By format and name (case and diacritics aside); null when none.
Handle ChartFindEdition(const ChartDocument& doc, const uint8_t* info);

// The service calls: 0 on success, else the services' error.
int16_t ChartAnnounceEdition(ChartDocument& doc, int16_t h, int16_t v, const char* path, Handle record);
int16_t ChartAnnounceAllEditions(ChartDocument& doc, const char* path);
int16_t ChartRegisterEditions(ChartDocument& doc);
int16_t ChartRegisterSubscriptions(ChartDocument& doc, Handle objects);
// Subscribed objects whose edition the services cannot give lose their link; when
// there are no services at all the links stay.
void ChartUpdateSubscribers(ChartDocument& doc, Handle objects);
// After objects were deleted: members marked deleted dropped, each edition changed
// and announced again.
void ChartDropDeletedMembers(ChartDocument& doc);
// Each edition's member list handed to `rewrite`, which answers whether it changed
// the entries; a changed list is stored back and its edition marked changed.
void ChartRewriteEditionLists(ChartDocument& doc, const std::function<bool(std::vector<Handle>& members)>& rewrite);

// The objects published under the name: the edition is made, announced, and let go
// again when the services refuse it (their error is the answer).
int16_t ChartPublishObjects(ChartDocument& doc, const std::vector<Handle>& objects, const uint8_t* name);

// The choices of the name dialog: the document's named objects (groups searched,
// names alike under case folding listed once, the first kept), or its editions.
struct ChartNameChoice {
    int32_t id = 0;
    uint8_t name[32] = {};
};
std::vector<ChartNameChoice> ChartNamedObjectChoices(const ChartDocument& doc);
std::vector<ChartNameChoice> ChartEditionChoices(const ChartDocument& doc);
// "ct_HLChoose" with the title item (1 an object by name, 2 and 3 the editions):
// false when cancelled or nothing was chosen.
bool ChartChooseNameDialog(ChartDocument& doc, int16_t titleItem, ChartNameChoice* chosen);
// "ct_HLPublish": false when cancelled or the name is empty.
bool ChartAskEditionName(ChartDocument& doc, uint8_t* name);
