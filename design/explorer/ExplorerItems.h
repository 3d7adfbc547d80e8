// The Explorer's items: one small object per design object of the open structure (a
// table, a method, a form, a picture ...), worked through its virtual operations so
// that a page can list different kinds side by side. The group manager keeps them in
// one sorted list per kind; the simple kinds here need only a name, an icon and a
// preview. Shared helpers of the kinds: the kind labels, the trash names, the
// yes-for-all question.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Types.h"

#include <cstdint>
#include <vector>

struct TbMenu;
class GroupMgr;

// Kind codes as GetKindCode answers them.
enum : int16_t {
    kItemTable = 1,
    kItemMethod = 2,
    kItemChoiceList = 4,
    kItemMenuBar = 5,
    kItemMenu = 6,
    kItemTips = 10,
    kItemStringList = 11,
    kItemFormatFilter = 12,
    kItemDatabaseMethod = 16,
    kItemPicture = 18,
    kItemStyleSheet = 19,
    kItemGroup = 23,
    kItemForm = 24,
};

// 'STR#' 437: the kinds' labels by kind code, the plural ending in parentheses.
inline constexpr int16_t kKindLabelList = 437;
// 'STR#' 447: the trash's questions (6 replace the object of that name, 7 rename).
inline constexpr int16_t kTrashQuestionList = 447;
// Flags byte of an item: set while its object lies in the trash.
inline constexpr uint8_t kItemTrashed = 2;

class Object7Q : public VObject {
public:
    explicit Object7Q(int32_t number) : fNumber(number) { }

    // The name as the object stores it (the text of the item's list line); null when
    // the kind keeps none.
    virtual const uint8_t* GetStoredName() { return nullptr; }
    // The name into a 256-byte Pascal buffer; a missing resource leaves it as it was.
    virtual void GetName(StringPtr out, bool flag) = 0;
    virtual void Rename(ConstStringPtr) { }
    // Empty while trashed.
    virtual void GetDisplayName(StringPtr out);
    virtual int16_t GetKindCode() = 0;
    virtual void GetKindLabel(StringPtr out, bool singular);
    virtual int32_t GetIconId() = 0;
    virtual void MarkTrashed() { fFlags |= kItemTrashed; }
    virtual void FillSubList(void*) { }
    // The item's preview picture (the caller owns it); null when the kind draws none.
    // The default records Draw into a picture of the rectangle.
    virtual Handle MakePreview(const TbRect& rect);
    virtual void ShowComment(bool) { }
    // The item's preview drawn into the current port: by default its kind label and name.
    virtual void Draw(const TbRect& rect);
    // Whether this item may move into `target`.
    virtual bool CanAccept(Object7Q* target);
    virtual bool VisitContents() { return false; }
    virtual bool IsInModule() { return fParent ? fParent->IsInModule() : false; }
    virtual bool IsModuleStateClear() { return false; }
    virtual bool CanDelete() { return false; }
    virtual bool IsReadable() { return false; }
    virtual bool HasContents() { return false; }
    virtual bool HasNestedContents() { return false; }
    virtual bool SetTrashed(bool, bool) { return true; }
    virtual void BuildContextMenu(TbMenu*) { }
    virtual void DoCommand(int16_t) { }
    virtual bool CanDrag() { return false; }
    virtual OSType GetContainerType() { return "#GRP"_os; }
    virtual bool IsHidden() { return false; }
    // The object deleted for good from the structure (the group manager's DeleteItem);
    // false when the kind cannot.
    virtual bool EraseObject() { return false; }

    int32_t Number() const { return fNumber; }
    uint8_t Flags() const { return fFlags; }
    void SetFlags(uint8_t flags) { fFlags = flags; }
    bool Trashed() const { return (fFlags & kItemTrashed) != 0; }
    uint8_t ListState() const { return fListState; }
    void SetListState(uint8_t state) { fListState = state; }
    Object7Q* Parent() const { return fParent; }
    void SetParent(Object7Q* parent) { fParent = parent; }

protected:
    uint8_t fListState = 0;
    uint8_t fFlags = 0;
    int32_t fNumber = 0;
    Object7Q* fParent = nullptr;
};

class Object7QTable : public Object7Q {
public:
    // The table's index (0-based); the number is its code from 'PR7Q' 0.
    explicit Object7QTable(int32_t index);
    const uint8_t* GetStoredName() override;
    void GetName(StringPtr out, bool flag) override;
    void Rename(ConstStringPtr name) override;
    void GetDisplayName(StringPtr out) override;
    int16_t GetKindCode() override { return kItemTable; }
    int32_t GetIconId() override { return 600; }
    bool IsReadable() override;
    bool CanDrag() override { return !Trashed() && !IsInModule(); }
    // Not trashed, and another table stays in use.
    bool CanDelete() override;
    bool SetTrashed(bool on, bool flag) override;
    int32_t Index() const { return fIndex; }
    // The table's code: word 0 of its 14-byte entry at 64 + 14 × index of 'PR7Q' 0; 0
    // when the entry lies outside the resource.
    static int16_t TableCode(int32_t index);

private:
    int32_t fIndex = 0;
};

class Object7QListes : public Object7Q {
public:
    Object7QListes(int32_t number, int32_t index) : Object7Q(number), fIndex(index) { }
    void GetName(StringPtr out, bool flag) override;
    int16_t GetKindCode() override { return kItemChoiceList; }
    int32_t GetIconId() override { return 605; }
    // The list with every line opened (MakeChoiceListPreview).
    Handle MakePreview(const TbRect& rect) override;
    int32_t Index() const { return fIndex; }

private:
    int32_t fIndex = 0;
};

class Object7QMenuBar : public Object7Q {
public:
    using Object7Q::Object7Q;
    void GetName(StringPtr out, bool flag) override;
    int16_t GetKindCode() override { return kItemMenuBar; }
    int32_t GetIconId() override { return 622; }
    // Each menu's title, then its items with the methods they run.
    void Draw(const TbRect& rect) override;
};

class Object7QMenu : public Object7Q {
public:
    using Object7Q::Object7Q;
    void GetName(StringPtr out, bool) override { out[0] = 0; }
    int16_t GetKindCode() override { return kItemMenu; }
    int32_t GetIconId() override { return -1; }
};

class Object7QStringList : public Object7Q {
public:
    using Object7Q::Object7Q;
    void GetName(StringPtr out, bool) override { out[0] = 0; }
    int16_t GetKindCode() override { return kItemStringList; }
    int32_t GetIconId() override { return -1; }
};

class Object7QTips : public Object7Q {
public:
    using Object7Q::Object7Q;
    void GetName(StringPtr out, bool flag) override;
    int16_t GetKindCode() override { return kItemTips; }
    int32_t GetIconId() override { return 816; }
    void Draw(const TbRect& rect) override;
};

class Object7QFormatFilter : public Object7Q {
public:
    using Object7Q::Object7Q;
    void GetName(StringPtr out, bool flag) override;
    int16_t GetKindCode() override { return kItemFormatFilter; }
    int32_t GetIconId() override { return 435; }
    // The filter's pattern; the default preview without filters.
    void Draw(const TbRect& rect) override;
};

class Object7QPict : public Object7Q {
public:
    using Object7Q::Object7Q;
    void GetName(StringPtr out, bool flag) override;
    int16_t GetKindCode() override { return kItemPicture; }
    int32_t GetIconId() override { return 462; }
    // 'PICT' (number) in its frame moved 5 right and 5 down; nothing when it is missing.
    void Draw(const TbRect& rect) override;
};

class Object7QStyleSheet : public Object7Q {
public:
    Object7QStyleSheet(int32_t number, int32_t index) : Object7Q(number), fIndex(index) { }
    void GetName(StringPtr out, bool flag) override;
    int16_t GetKindCode() override { return kItemStyleSheet; }
    int32_t GetIconId() override { return 621; }
    // The font, size and style of each platform.
    void Draw(const TbRect& rect) override;
    int32_t Index() const { return fIndex; }

private:
    int32_t fIndex = 0;
};

// The table-reference delimiters of the language settings (each a Pascal string).
void TableReferenceDelimiters(StringPtr open, StringPtr close);
// The Pascal string at `offset` of the structure's resource (type, id) into `out`;
// false, with `out` untouched, when the resource is missing or the string (its length
// byte and `limit` bytes at most) does not lie inside it. The resource is marked
// purgeable again after the copy when `purgeable`.
bool ReadNameAt(ResType type, int16_t id, int64_t offset, int32_t limit, StringPtr out, bool purgeable = true);

// "(" name ")" for n 0, else "(" name "_" n ")", the name shortened (its last kept
// character made "_") until the whole fits in 31 characters.
void MakeTrashedName(ConstStringPtr name, StringPtr out, int32_t n);
// base "_" n with the base shortened so that the whole fits in 31 characters.
void MakeSuffixedName(ConstStringPtr base, StringPtr out, int32_t n);
// The label of a kind from 'STR#' 437: singular drops the parenthesised ending, the
// plural only the parentheses; as it stands while double-byte text is on.
void KindLabel(int16_t kind, StringPtr out, bool singular);
// The same for an item of another string list.
void ListLabel(int16_t list, int16_t item, StringPtr out, bool singular);
// The "DaccordTous" question: 1 "bOK", 2 "bNoForAll", 3 "bCancel" (also when the
// dialog ends any other way), 4 "bYesForAll".
int16_t AskYesForAll(ConstStringPtr message);
// The template with each single-byte "^" replaced by the next argument, in order.
void FormatCaretMessage(StringPtr out, ConstStringPtr templ, ConstStringPtr a, ConstStringPtr b = nullptr,
                        ConstStringPtr c = nullptr);
// A ":" list "," index title replaced by that string of the string list.
void ResolveListReference(StringPtr text);
// head: up to and including the first "]"; tail: the rest.
void SplitAfterBracket(ConstStringPtr text, StringPtr head, StringPtr tail);
// 1 when a's stored name sorts after b's, -1 before, 0 equal.
int16_t CompareItemsByName(Object7Q* a, Object7Q* b);
// Closes, without asking, the design window that shows the code `number` and takes it
// out of the registry.
void CloseDesignWindowOf(int32_t number);
// The editors of the methods of a loaded form's fields and active objects closed (the
// form runtime's walk reaches the objects of groups and sub-lists too).
void CloseFormObjectMethods(Handle form);
// The method numbers of a loaded form's fields and active objects, in that walk.
std::vector<int16_t> FormObjectMethodNumbers(Handle form);
// True while CloseDesignWindowOf closes a window for the trash.
bool ClosingForTrash();
