/*
 * Shows entries from the program file's version resource as a label. Each collection item pairs a
 * caption with a string key, or with "BuildFlags" for the fixed flags. The collection reads all
 * values in the resource's first listed translation, and the label joins the visible items into
 * its caption as caption, tab and value lines. Values are read in Loaded and on every item change
 * after loading; at design time placeholders take their place. Painting lays the text out
 * directly: each tab moves to the next stop of TabStop average character widths, and only a line's
 * last part wraps.
 */
#include "dialogs/version_label.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/controls/publish.h"
#include "platform/core/files.h"
#include "platform/graphics/font.h"
#include "platform/graphics/gdi.h"
#include "platform/system/version.h"

namespace qel {

// ---- items --------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelVersionInfoItem, [](auto& c) {
    // Value is published as well, but ReadVersionValues overwrites it on each update outside
    // design time.
    c.Property("Key", &TqelVersionInfoItem::GetKey, &TqelVersionInfoItem::SetKey);
    c.Property("Caption", &TqelVersionInfoItem::GetCaption, &TqelVersionInfoItem::SetCaption);
    c.Property("Value", &TqelVersionInfoItem::GetValue, &TqelVersionInfoItem::SetValue);
    c.Property("Visible", &TqelVersionInfoItem::GetVisible, &TqelVersionInfoItem::SetVisible).Default(true);
})

TqelVersionInfoItem::TqelVersionInfoItem(TCollection* collection) : TCollectionItem(collection) {}

// Each change goes through Changed(false) to the collection's Update, which rereads every value
// and rebuilds the caption. SetCaption and SetVisible work the same way.
void TqelVersionInfoItem::SetKey(const std::string& value) {
    if (value == FKey) return;
    FKey = value;
    Changed(false);
}

void TqelVersionInfoItem::SetCaption(const std::string& value) {
    if (value == FCaption) return;
    FCaption = value;
    Changed(false);
}

void TqelVersionInfoItem::SetVisible(bool value) {
    if (value == FVisible) return;
    FVisible = value;
    Changed(false);
}

void TqelVersionInfoItem::Assign(TPersistent* source) {
    if (auto* item = dynamic_cast<TqelVersionInfoItem*>(source)) {
        FCaption = item->FCaption;
        FKey = item->FKey;
        // The value is not copied: it is cleared, and the Update that follows Changed rereads it
        // from this program's file.
        FValue.clear();
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

// ---- the collection -----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelVersionInfoCollection)

TqelVersionInfoCollection::TqelVersionInfoCollection(TqelCustomVersionLabel* label)
    : TOwnedCollection(label, TqelVersionInfoItem::StaticClass()), FLabel(label) {}

TCollectionItem* TqelVersionInfoCollection::CreateItem() {
    return new TqelVersionInfoItem(nullptr);
}

std::string TqelVersionInfoCollection::FlagText(uint32_t flags) {
    static const std::pair<uint32_t, const char*> kWords[] = {
        {VS_FF_DEBUG, "Debug"},          {VS_FF_INFOINFERRED, "InfoInferred"},
        {VS_FF_PATCHED, "Patched"},      {VS_FF_PRERELEASE, "Pre-Release"},
        {VS_FF_PRIVATEBUILD, "Private"}, {VS_FF_SPECIALBUILD, "Special"},
    };
    std::string text;
    for (auto [bit, word] : kWords)
        if (flags & bit) text += std::string(", ") + word;
    // For example, debug and pre-release bits give ", Debug, Pre-Release", and dropping the first
    // two characters leaves "Debug, Pre-Release". No known bit gives an empty string.
    return text.empty() ? text : text.substr(2);
}

void TqelVersionInfoCollection::ReadVersionValues() {
    // Every value starts empty, so items end up empty when the file has no version information or
    // lacks their key.
    std::vector<std::string> values(static_cast<size_t>(Count()));
    const std::string exe = ProgramFileName();
    const uint32_t size = GetFileVersionInfoSize(exe.c_str(), nullptr);
    std::vector<uint8_t> data(size);
    // Used when the resource lists no translation.
    FTranslation = "040904E4";
    if (size && GetFileVersionInfo(exe.c_str(), 0, size, data.data())) {
        void* p = nullptr;
        uint32_t len = 0;
        // At least 4 bytes are needed for the two 16-bit words; only the first pair is used,
        // copied out so alignment does not matter.
        if (VerQueryValue(data.data(), "\\VarFileInfo\\Translation", &p, &len) && len >= 4) {
            uint16_t words[2];
            std::memcpy(words, p, 4);
            // Upper-case hexadecimal, as the string blocks are named.
            char key[16];
            // For example, words 0x0407 and 0x04B0 give "040704B0".
            std::snprintf(key, sizeof key, "%4.4X%4.4X", words[0], words[1]);
            FTranslation = key;
        }
        for (int i = 0; i < Count(); ++i) {
            const std::string& k = Items(i)->GetKey();
            std::string& v = values[static_cast<size_t>(i)];
            if (k == "BuildFlags") {
                VS_FIXEDFILEINFO fixed;
                // The root block holds the fixed file information; its length is checked before
                // the struct is copied out.
                if (VerQueryValue(data.data(), "\\", &p, &len) && len > 1 && len >= sizeof fixed) {
                    std::memcpy(&fixed, p, sizeof fixed);
                    v = FlagText(fixed.dwFileFlags);
                }
            } else if (!k.empty() &&
                       VerQueryValue(data.data(), "\\StringFileInfo\\" + FTranslation + "\\" + k, &p, &len)) {
                // Up to the reported length, without the terminating zero.
                const char* s = static_cast<const char*>(p);
                v.assign(s, strnlen(s, len));
            }
        }
    }
    // Values are assigned only after all reads, and to every item, so an old value never survives
    // a failed lookup.
    for (int i = 0; i < Count(); ++i) Items(i)->SetValue(values[static_cast<size_t>(i)]);
}

void TqelVersionInfoCollection::Update(TCollectionItem*) {
    // A form being read announces every item; Loaded reads them once.
    if (!FLabel || FLabel->IsLoading() || FLabel->IsDestroying()) return;
    // At design time the file is not read; BuildText shows placeholders instead.
    if (!FLabel->IsDesigning()) ReadVersionValues();
    // The handler runs before the rebuild, so values it changes appear in the caption; it receives
    // the label as sender.
    if (FOnUpdateVersionInfo) FOnUpdateVersionInfo(FLabel);
    FLabel->BuildText();
}

// ---- the label ----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomVersionLabel)
QEL_IMPLEMENT_CLASS(TqelVersionLabel, [](auto& c) {
    // The AutoSize and WordWrap defaults match what the constructor sets, so those properties are
    // written only when changed.
    Publish(c, {"Align"});
    c.Property("Alignment", &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
    Publish(c, {"Anchors"});
    c.Property("AutoSize", &TControl::GetAutoSize, &TCustomLabel::SetAutoSize).Default(false);
    Publish(c, {"Color", "Constraints", "DragCursor", "DragMode"});
    c.Property("DoubleSpaced", &TqelCustomVersionLabel::GetDoubleSpaced,
               &TqelCustomVersionLabel::SetDoubleSpaced)
        .Default(true);
    Publish(c, {"Enabled", "Font", "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint"});
    c.Property("TabStop", &TqelCustomVersionLabel::GetTabStop, &TqelCustomVersionLabel::SetTabStop)
        .Default(10);
    c.Property("Transparent", &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent).Default(false);
    c.Object("VersionInfo", &TqelCustomVersionLabel::GetVersionInfo, &TqelCustomVersionLabel::SetVersionInfo);
    Publish(c, {"Visible"});
    c.Property("WordWrap", &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap).Default(true);
    Publish(c, {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnStartDrag"});
    c.Event("OnUpdateVersionInfo", &TqelCustomVersionLabel::GetOnUpdateVersionInfo,
            &TqelCustomVersionLabel::SetOnUpdateVersionInfo);
})

TqelCustomVersionLabel::TqelCustomVersionLabel(TComponent* owner)
    : TCustomLabel(owner), FVersionInfo(std::make_unique<TqelVersionInfoCollection>(this)) {
    // Set directly on the fields so that no layout happens before the first BuildText.
    FAutoSize = false;
    FWordWrap = true;
    // The caption is the built text, never the component's name.
    FControlStyle.Exclude(csSetCaption);
    // With no items this gives "<VersionInfo needed>" at design time and an empty caption at run
    // time.
    BuildText();
}

TqelCustomVersionLabel::~TqelCustomVersionLabel() {
    // The items go first, without rebuilding a text nobody will see.
    FVersionInfo->FLabel = nullptr;
}

void TqelCustomVersionLabel::SetDoubleSpaced(bool value) {
    if (value == FDoubleSpaced) return;
    FDoubleSpaced = value;
    BuildText();
}

void TqelCustomVersionLabel::SetTabStop(int value) {
    // For example, 300 becomes 255 and -4 becomes 0. At 0 no tab is written or searched, so values
    // follow captions directly.
    value = std::clamp(value, 0, 255);
    if (value == FTabStop) return;
    FTabStop = value;
    BuildText();
    // The text may be the same while its extent is not.
    AdjustBounds();
    Invalidate();
}

void TqelCustomVersionLabel::Loaded() {
    TCustomLabel::Loaded();
    // The values are read when the form is loaded.
    if (!IsDesigning()) UpdateVersionInfo();
}

void TqelCustomVersionLabel::BuildText() {
    const bool designing = IsDesigning();
    const std::string separator = FTabStop != 0 ? "\t" : "";
    std::string text;
    for (int i = 0; i < FVersionInfo->Count(); ++i) {
        TqelVersionInfoItem* item = FVersionInfo->Items(i);
        if (!item->GetVisible()) continue;
        // For example, a visible item "Version" with value "1.2" and a non-zero tab stop gives
        // "Version\t1.2\r\n", plus a further "\r\n" when double spaced. Hidden items add nothing.
        text += item->GetCaption() + separator +
                (designing ? std::string("<not available at designtime>") : item->GetValue()) + "\r\n";
        if (FDoubleSpaced) text += "\r\n";
    }
    if (FVersionInfo->Count() == 0 && designing) text = "<VersionInfo needed>";
    SetCaption(text);
}

TSize TqelCustomVersionLabel::LayoutText(HDC dc, const TRect& rect, bool draw) const {
    std::string text = GetCaption();
    // Measured as one space, so an empty label still has one line's height.
    if (text.empty()) text = " ";
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    const int lineHeight = std::max<int>(1, tm.tmHeight);
    // With TabStop 0 this is 0, but tabs are then never searched, so the division by tabWidth
    // below is never reached.
    const int tabWidth = FTabStop * std::max<int>(1, tm.tmAveCharWidth);
    // Lines end at CR LF (or a lone LF); the break after the last line opens no line of its own.
    std::vector<std::string> lines;
    // For example, "A\r\nB\r\n" gives the lines "A" and "B", and "A\n\nB" gives "A", "" and "B".
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    const unsigned flags = DT_NOPREFIX | DT_LEFT | DT_TOP;
    int y = rect.Top, width = 0;
    for (const std::string& line : lines) {
        int x = rect.Left, height = lineHeight;
        size_t start = 0;
        while (true) {
            const size_t tab = FTabStop != 0 ? line.find('\t', start) : std::string::npos;
            const std::string part =
                line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            if (tab == std::string::npos) {
                // The last part wraps at words within the rest of the line.
                TRect r(x, y, FWordWrap ? std::max(rect.Right, x + 1) : x, y);
                DrawText(dc, part, &r, flags | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0u));
                if (draw && !part.empty()) {
                    TRect d(x, y, FWordWrap ? std::max(rect.Right, x + 1) : r.Right, y + r.Height());
                    DrawText(dc, part, &d, flags | DT_NOCLIP | (FWordWrap ? DT_WORDBREAK : 0u));
                }
                height = std::max(height, r.Height());
                // The widest line decides the width and the sum of line heights decides the
                // height, both measured from the rectangle's top-left.
                width = std::max(width, r.Right - rect.Left);
                break;
            }
            // Parts before a tab are drawn with TextOut and never wrapped.
            const TSize extent = GetTextExtent(dc, part);
            if (draw && !part.empty()) TextOut(dc, x, y, part);
            x += extent.cx;
            // The next multiple of the tab width after the text (a caption as wide as a stop or wider
            // moves its value to the stop after).
            x = rect.Left + ((x - rect.Left) / tabWidth + 1) * tabWidth;
            start = tab + 1;
        }
        y += height;
    }
    return {width, y - rect.Top};
}

void TqelCustomVersionLabel::DoDrawText(TRect& rect, unsigned flags) {
    if (flags & DT_CALCRECT) {
        // Measured on a private context: the result does not depend on the canvas or the tab count.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, FFont->GetHandle());
        const TSize size = LayoutText(dc, rect, false);
        // The previous object is selected back before the context is deleted, so the label's font
        // is never deleted with it.
        SelectObject(dc, old);
        DeleteDC(dc);
        // Only the right and bottom edges change; the caller's top-left stays as it was.
        rect.Right = rect.Left + size.cx;
        rect.Bottom = rect.Top + size.cy;
        return;
    }
    TCanvas* cv = Canvas();
    cv->GetFont()->Assign(FFont.get());
    // Makes sure the canvas has a handle with the label's font selected before the raw context is
    // used.
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid});
    HDC dc = cv->GetHandle();
    // The text does not paint its own background, so Paint's fill, or whatever lies behind a
    // transparent label, shows through.
    SetBkMode(dc, TRANSPARENT);
    if (!IsEnabledChain()) {
        // The disabled look: embossed in highlight and shadow colours.
        SetTextColor(dc, ColorToColorRef(clBtnHighlight));
        // The highlight copy, offset by one pixel, goes down first, and the shadow copy at the
        // true position is drawn over it.
        LayoutText(dc, OffsetRect(rect, 1, 1), true);
        SetTextColor(dc, ColorToColorRef(clBtnShadow));
        LayoutText(dc, rect, true);
        return;
    }
    SetTextColor(dc, ColorToColorRef(FFont->GetColor()));
    LayoutText(dc, rect, true);
}

void TqelCustomVersionLabel::Paint() {
    TRect r = GetClientRect();
    // A transparent label fills nothing, leaving the parent's drawing behind the text.
    if (!FTransparent) {
        Canvas()->GetBrush()->SetColor(FColor);
        Canvas()->GetBrush()->SetStyle(bsSolid);
        Canvas()->FillRect(r);
    }
    // Flags 0 selects the drawing branch of DoDrawText, over the whole client area.
    DoDrawText(r, 0);
}

} // namespace qel
