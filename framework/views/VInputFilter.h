// Input filters: key by key, what may be typed into a text frame. Simple filters accept
// characters by position; the composite filter compiles a filter text into a template
// of fixed characters and entry positions.
#pragma once

#include "framework/core/VObject.h"
#include "toolbox/Events.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VClic;
class VString;

// What a filter needs of the text frame it serves: the selection, the text, the
// frame's own key and click handling (without the filter), and its changed flag.
class VInputFilterFrame {
public:
    virtual ~VInputFilterFrame() = default;
    virtual void FilterGetSelection(int32_t* start, int32_t* end) const = 0;
    virtual void FilterSetSelection(int32_t start, int32_t end) = 0;
    virtual void FilterGetText(VString& value) = 0;
    virtual std::u16string FilterWholeText() const = 0;
    virtual void FilterSetText(const VString& value, bool replaceSelection) = 0;
    virtual int32_t FilterKeyDown(const TbEventRecord& key) = 0;
    virtual void FilterMouseDown(VClic& click) = 0;
    virtual void FilterSetChanged(bool on) = 0;
};

class VInputFilter : public VObject {
public:
    ~VInputFilter() override = default;
    virtual void SetFrameText(const VString& value, VInputFilterFrame& frame);
    virtual void GetFrameText(VString& value, VInputFilterFrame& frame);
    virtual const std::u16string* GetTemplate() const { return nullptr; }
    virtual void NextEntryPosition(int32_t&) const { }
    virtual void PreviousEntryPosition(int32_t&) const { }
    virtual bool AcceptChar(char16_t& character, int32_t position) const = 0;
    virtual char16_t PlaceholderAt(int32_t) const { return u'_'; }

    // 0 handled, 1 refused, 2 no entry position after, 3 none before. A key with the
    // command or control modifier is a shortcut: it goes to the frame untouched.
    virtual int32_t HandleKey(const TbEventRecord& key, VInputFilterFrame& frame);
    // Pasted text over the frame's selection, each character as if typed at its
    // position: 0 pasted, 1 refused (a character the filter does not take, or more
    // than the entries hold), nothing changed then.
    virtual int32_t PasteText(const std::u16string& text, VInputFilterFrame& frame);
    virtual void HandleClick(VClic& click, VInputFilterFrame& frame);
    // The frame was activated with its caret where the frame put it.
    virtual void FrameActivated(VInputFilterFrame&) { }
};

// Separators come from the system's international settings when the filter is made.
class VNumberInputFilter : public VInputFilter {
public:
    VNumberInputFilter(bool negative, bool real);
    bool AcceptChar(char16_t& character, int32_t position) const override;

private:
    bool fNegative, fReal;
    char16_t fDecimal = u'.', fThousands = u',';
};
class VIntegerInputFilter : public VNumberInputFilter {
public:
    VIntegerInputFilter() : VNumberInputFilter(true, false) { }
};
class VPositiveIntegerInputFilter : public VNumberInputFilter {
public:
    VPositiveIntegerInputFilter() : VNumberInputFilter(false, false) { }
};
class VRealInputFilter : public VNumberInputFilter {
public:
    VRealInputFilter() : VNumberInputFilter(true, true) { }
};
class VPositiveRealInputFilter : public VNumberInputFilter {
public:
    VPositiveRealInputFilter() : VNumberInputFilter(false, true) { }
};

class VRangeInputFilter : public VInputFilter {
public:
    VRangeInputFilter(char16_t low, char16_t high) : fLow(low), fHigh(high) { }
    bool AcceptChar(char16_t& c, int32_t) const override { return c >= fLow && c <= fHigh; }

private:
    char16_t fLow, fHigh;
};

struct VCharRange {
    char16_t low, high;
};

class VCompositeInputFilter : public VInputFilter {
public:
    struct Element {
        int32_t start = 0, end = 0; // both inclusive
        bool isStatic = false;
        char16_t placeholder = u'_';
        bool mark = false;
        std::vector<VCharRange> ranges;
        bool IsStatic() const { return isStatic; }
    };

    explicit VCompositeInputFilter(const VString& filterText);
    explicit VCompositeInputFilter(const std::u16string& filterText) { Compile(filterText); }

    void SetFrameText(const VString& value, VInputFilterFrame& frame) override;
    void GetFrameText(VString& value, VInputFilterFrame& frame) override;
    const std::u16string* GetTemplate() const override { return &fTemplate; }
    void NextEntryPosition(int32_t& position) const override;
    void PreviousEntryPosition(int32_t& position) const override;
    bool AcceptChar(char16_t& character, int32_t position) const override;
    char16_t PlaceholderAt(int32_t position) const override;
    // Into the entries from the selection's start on, the rest kept; pasted text in
    // the template's own shape gives its entry characters.
    int32_t PasteText(const std::u16string& text, VInputFilterFrame& frame) override;

    void FormatThroughTemplate(const std::u16string& source, std::u16string& result) const;
    void ExtractEntryText(const std::u16string& text, std::u16string& result) const;
    const std::vector<Element>& Elements() const { return fElements; }

private:
    void Compile(const std::u16string& text);
    const Element* ElementAt(int32_t position) const;
    std::u16string fTemplate;
    std::vector<Element> fElements;
};
