// The form objects that own a live view (the list box): their common stored part
// (rectangle, name, settings, appearance, layer and the data source), the walk over an
// object's children, the property tables of list-box columns and headers, and the
// form editor's naming, method-copying and marker services as this folder uses them.
#pragma once

#include "design/formobjects/EditableObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VClic;
class VFrame;
class VPicture;
struct TbCursor;
struct TbEventRecord;

class VLayoutFrame : public EditableObject {
public:
    explicit VLayoutFrame(LayoutEditor* editor);
    // The editable copy with the name and its scope; no view, no picture.
    VLayoutFrame(const VLayoutFrame& other);
    ~VLayoutFrame() override;

    bool HasOwnView() const override { return true; }
    bool IsListFrame() const override { return true; }
    // Property 466 shows the stored list-row setting + 1; 241 the name (scope 2 with
    // "<>" in front), set through the variable-name rules.
    bool GetProperty(int32_t id, LayoutPropertyValue* value) override;
    bool SetProperty(int32_t id, const LayoutPropertyValue& value, bool* refreshList, bool* redraw) override;
    // A frame shows no built-in formats.
    void SetPictureFormatNumber(int16_t) override {}
    void SetTimeFormatNumber(int16_t) override {}
    void SetDateFormatNumber(int16_t) override {}
    int16_t GetPictureFormatNumber() const override { return 0; }
    int16_t GetTimeFormatNumber() const override { return -1; }
    int16_t GetDateFormatNumber() const override { return -1; }
    bool GetFormatText(StringPtr) const override { return false; }
    bool IsTextBox() const override { return false; }
    // A frame does not scale.
    void ScaleBy(int16_t, bool) override {}
    // The view moves and is placed with the bounds; the cached picture goes stale.
    void Offset(int16_t dh, int16_t dv) override;
    void SetBounds(const TbRect& rect) override;

    // The frame part of the main chunk: bounds, object name, look number, appearance,
    // resize flags, layer, the name (a count of UTF-16 units, the units and a zero)
    // and its scope. WriteFrameChunk opens the chunk the kind goes on with and
    // closes; ReadChunk reads the part and places the view.
    int32_t WriteFrameChunk(IFFContext* context, OSType id) const;
    int32_t ReadChunk(FormChunkState* state, IFFContext* context) override;
    // The common settings of another object (rectangle, name, appearance, layer,
    // settings, method and events; a frame's name).
    virtual void CopyFrom(const LayoutObject& source, int32_t flags);
    // The view on the object's rectangle in the editor's coordinates; with `refresh`
    // it is laid out again.
    virtual void PlaceView(bool refresh);
    // The view joins the editor's window and is placed; leaving the page takes it out.
    virtual void PageEntered(int32_t oldPage);
    virtual void PageLeft();
    // The frame round the bounds: the look's sunken frame with an appearance, else a
    // plain grey one; the view draws the list inside it.
    virtual void DrawFrame(VPainter& painter, int16_t dh, int16_t dv);
    // The frame, the list (the view's cached picture, recorded again once the change
    // count rose; in building state drawn afresh each time), then the outlines of the
    // parts the editor selects in it.
    void Draw(VPainter& painter, int16_t dh, int16_t dv) override;
    // Building state: the editor works inside the frame (its columns); the view is drawn
    // as it is at each draw and takes the presses and keys on it. Out of it the object
    // is drawn from the cached picture and the presses on it are the editor's.
    bool InBuildingState() const { return fSubObjectEditing != 0; }
    void SetBuildingState(bool on);
    // A press in the area's coordinates, in building state, goes to the view: true when
    // the view took it.
    bool BuildingClick(VClic& click);
    // A key in building state goes to the view: true when the view took it.
    bool BuildingKey(const TbEventRecord& key);
    // The picture the object is drawn with outside building state, null until drawn.
    const VPicture* CachedPicture() const { return fPicture.get(); }
    // The cursor over a point of the form: the column or row border cursor where the
    // view's part under it asks for one, else the arrow.
    void GetCursorAt(TbCursor* out, TbPoint point) const;
    // The list box's view (null when none) as a frame of the view tree.
    virtual VFrame* ViewFrame() const { return nullptr; }

    // A leading "<>" (or the interprocess mark) makes scope 2 when the limit allows
    // it; the name is kept without it.
    void SetNameFromText(const std::u16string& text, int32_t scopeLimit);
    const std::u16string& GetListName() const { return fListName; }
    int32_t GetNameScope() const { return fNameScope; }
    void SetNameScope(int32_t scope) { fNameScope = scope; }
    // The name as the editor shows it ("<>" in front for scope 2).
    std::u16string GetSourceName() const override;
    void BumpChangeCount() { ++fChangeCount; }
    uint32_t ChangeCount() const { return fChangeCount; }

private:
    std::unique_ptr<VPicture> fPicture;
    uint32_t fChangeCount = 0;
    std::u16string fListName;
    // 1 plain, 2 interprocess; 10 until a name is set.
    int32_t fNameScope = 10;
};

// Tells the list boxes of a page's chain (and of its groups) that their page is now
// shown (`entered`, coming from `oldPage`) or left.
void NotifyPageFrames(LayoutObject* first, bool entered, int32_t oldPage);

// The walk over a chain of objects from `start` onwards, depth first (an object, then
// its children, then its next sibling), optionally over selected objects only and
// into groups (IsGroup) and containers (HasSubObjects). Siblings to come back to are
// kept on a stack of kMaxWalkDepth entries; when it is full the walk does not descend,
// so no object is ever yielded twice.
// Loop: for (it...; it.Current(); it.Advance()) use it.Current().
class LayoutObjectIterator : public VObjectCleared {
public:
    static constexpr int kMaxWalkDepth = 63;

    LayoutObjectIterator(LayoutObject* start, bool selectedOnly, bool intoGroups, bool intoContainers);
    LayoutObject* Current() const { return fCurrent; }
    LayoutObject* Upcoming() const { return fNext; }
    // Current becomes next, and next is computed again; answers the new current.
    LayoutObject* Advance();
    void Restart();
    void Restart(LayoutObject* object);
    // Computes next from current.
    virtual void Next();

protected:
    LayoutObject* Step(LayoutObject* o);

    LayoutObject* fStart = nullptr;
    LayoutObject* fCurrent = nullptr;
    LayoutObject* fNext = nullptr;
    uint8_t fSelectedOnly = 0;
    uint8_t fIntoGroups = 0;
    uint8_t fIntoContainers = 0;
    LayoutObject* fStack[kMaxWalkDepth] {};
    int32_t fDepth = 0;
};

// The children of one group (and, when asked, deeper descendants); the group's next
// sibling ends the walk.
class LayoutGroupIterator : public LayoutObjectIterator {
public:
    LayoutGroupIterator(LayoutObject* group, bool intoGroups);
    void Next() override;

private:
    LayoutObject* fStop = nullptr;
};

// The object itself when selected, else the next selected one of its page's tree.
LayoutObject* FirstSelectedInTree(LayoutObject* object);
// The next selected object after `object` in the whole tree of its page: into groups
// that are not selected themselves and into objects being built, climbing back
// through the parents; null when none.
LayoutObject* NextSelectedInTree(LayoutObject* object);

// The editor's tables of the properties a list-box column and a list-box header have.
bool IsListBoxColumnProperty(int32_t id);
bool IsListBoxHeaderProperty(int32_t id);

// A unique default name for a new object (sub-objects by their kind).
void MakeDefaultObjectName(LayoutObject* object);
// A copy of an object's 'CC7Q' method under a fresh number of the form's file: that
// number, 0 when there was none or it could not be copied.
int16_t CopyMethodResource(int16_t methodId);
// A copy the designer made (duplicate, matrix, grid) gets copies of the methods of its
// source and of the source's group members. Clone alone leaves them out: templates and
// undo snapshots are clones too and would leave orphaned methods behind.
void CopyObjectMethods(const LayoutObject& source, LayoutObject& copy);
// Draws one of the editor's markers (430, 439, 440, 442) at the rectangle's top left.
void DrawObjectMarker(LayoutObject* object, int16_t marker, const TbRect& where);
// The marker's size (the editor's bitmap 440).
inline constexpr int16_t kObjectMarkerSize = 13;

// What the services above did, until the form editor's own bodies replace them.
struct FormObjectServiceLog {
    std::vector<std::pair<LayoutObject*, int16_t>> markers;
};
FormObjectServiceLog& FormObjectServices();
