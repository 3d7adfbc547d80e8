// Requests the framework builds for the engine and sends in one call: a selection
// sorted by fields (13), arrays sorted in step (518), fields of a selection copied
// into arrays (504), and a report document of the engine (519 to 530).
//
// Criteria (13, 518) go in the block from 402, 50 bytes each, their count at 400; the
// block holds 20 of them, so a request of more is refused without a call.
//
// 518's criterion: byte 0 = 0, the name kind at 2, the number the name's braced part
// evaluates to at 4 (-1 without braces, the braced part cut from the name sent), the
// order at 6 (3 for direction -1, ascending; 5 for direction 1, descending; 0 none), the name at 8 (Pascal,
// at most 40 characters). With a result array one criterion more: -1 at 2, 0 at 4
// and 6, and a new empty handle at 8 that comes back with 32-bit values.
//
// 504's request handle: bytes 0-7 the run's two 32-bit arguments, 8 the table, 10 the
// number of pairs, then the pairs (two 16-bit values each). The answer: a handle of a
// 16-bit count and from offset 2 one 10-byte entry per pair: the language type (16),
// the element count (32) and the element handle (32).
#pragma once

#include "framework/core/VObject.h"
#include "framework/core/VString.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

class VArrayLong;

inline constexpr int32_t kEngineRequestCriteria = 20;

struct VFieldSort {
    int16_t table = 0;
    int16_t field = 0;
    uint8_t ascending = 1;
};

class VSelectionSort : public VObject {
public:
    explicit VSelectionSort(int16_t table) : fTable(table) { }
    void AddField(int16_t table, int16_t field, bool ascending) { fFields.push_back({table, field, uint8_t(ascending)}); }
    void Clear() { fFields.clear(); }
    int32_t Count() const { return int32_t(fFields.size()); }
    // Nothing is sent for an empty list; false on an engine error or too many fields.
    bool Sort();

private:
    int16_t fTable;
    std::vector<VFieldSort> fFields;
};

class VArraySortRequest : public VObject {
public:
    // The direction's sign is kept (1, 0 or -1); the name is copied as
    // VEngine::ClassifyVariableName copies it, which answers the kind kept.
    void AddArray(const VString& name, int32_t nameKind, int32_t direction);
    void Clear() { fItems.clear(); }
    int32_t Count() const { return int32_t(fItems.size()); }
    // False on an engine error or too many arrays; with a result array its elements
    // are the values the engine answers after the first.
    bool Sort(VArrayLong* result);

private:
    struct Item {
        uint8_t name[32] = {};
        int16_t kind = 0;
        int8_t direction = 0;
    };
    std::vector<Item> fItems;
};

class VSelectionToArrayRequest : public VObject {
public:
    explicit VSelectionToArrayRequest(int16_t table) : fTable(table) { }
    ~VSelectionToArrayRequest() override { Reset(fTable); }
    VSelectionToArrayRequest(const VSelectionToArrayRequest&) = delete;
    VSelectionToArrayRequest& operator=(const VSelectionToArrayRequest&) = delete;

    bool AddField(int16_t field, int16_t value);
    // The result handle (the caller's, freed with FreeResult), null on failure.
    Handle Run(int32_t a, int32_t b);
    int32_t Count() const;
    // Entry n (from 1): its type and the two 32-bit values; false past the entries.
    static bool GetResultEntry(Handle result, int32_t n, int16_t* type, int32_t pair[3]);
    // Frees the element handles of text (18) and picture (19) arrays, each array's
    // handle, then the result.
    static void FreeResult(Handle result);
    void Reset(int16_t table);

private:
    int16_t fTable;
    Handle fRequest = nullptr;
};

class VEngineReport : public VObject {
public:
    explicit VEngineReport(int16_t table = 0) : fTable(table) { }
    ~VEngineReport() override;
    VEngineReport(const VEngineReport&) = delete;
    VEngineReport& operator=(const VEngineReport&) = delete;

    void SetTable(int16_t table) { fTable = table; }
    // The Quick Report editor (519) fills a document, which becomes the report held
    // (520); false when the editor was cancelled or gave nothing.
    bool Create();
    // A column (527), making the report first (526) when there is none.
    void Execute(int16_t a, int16_t b, uint8_t c, uint8_t d);
    // The report run into a grid (522, its text answered at 394): its bytes into
    // `out`; false when none.
    bool GetDocument(std::vector<uint8_t>& out);
    // A stored report (520, from a handle copy of the bytes) in place of the one held;
    // a document that does not read whole leaves none.
    bool LoadDocument(const void* bytes, int32_t length);
    void SetShown(int32_t area, bool show);
    void SetStatistic(int32_t area, int32_t column, int32_t kind);
    void SetTitle(int32_t a, int32_t b, const VString& title);
    void SetRepeat(int32_t area, bool on);
    uint32_t Reference() const { return fReport; }

private:
    void Dispose();
    int16_t fTable;
    uint32_t fReport = 0;
};
