#pragma once
// The bitmap button: a push button with a glyph beside its caption, and the standard kinds (OK,
// Cancel, Help, Yes, No, Close, Abort, Retry, Ignore, All) that bring their own glyph, caption and
// modal result.
//
//   auto* ok = new TBitBtn(form);
//   ok->SetParent(form);
//   ok->SetKind(bkOK);                // "OK", a check mark glyph, ModalResult mrOk, Default
//   auto* help = new TBitBtn(form);
//   help->SetKind(bkHelp);            // clicking shows the help of its HelpContext
//   help->SetLayout(blGlyphTop);      // glyph above the caption
#include <memory>
#include <string>

#include "platform/controls/extctrls.h"

namespace qel {

QEL_ENUM(TBitBtnKind, bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore,
         bkAll)
QEL_ENUM(TButtonStyle, bsAutoDetect, bsWin31, bsNew)

// The caption, modal result and glyph of a standard kind (bkCustom: empty, mrNone, no glyph).
std::string BitBtnCaption(TBitBtnKind kind);
int BitBtnModalResult(TBitBtnKind kind);
// Draws the standard glyph of a kind into `glyph` (an 18 x 18 image, its bottom-left pixel the
// transparent colour); false for bkCustom.
bool LoadBitBtnGlyph(TBitBtnKind kind, TBitmap* glyph);

class TBitBtn : public TButton {
    QEL_CLASS(TBitBtn, TButton)
    explicit TBitBtn(TComponent* owner);
    ~TBitBtn() override;
    TBitmap* GetGlyph() const { return FGlyph.get(); }
    void SetGlyph(TBitmap* v);
    // The kind reads bkCustom once the glyph, Default, Cancel or ModalResult no longer match it.
    TBitBtnKind GetKind() const;
    void SetKind(TBitBtnKind v);
    TButtonLayout GetLayout() const { return FLayout; }
    void SetLayout(TButtonLayout v);
    // Pixels between the glyph and the edge it sits at; -1 centres glyph and caption together.
    int GetMargin() const { return FMargin; }
    void SetMargin(int v);
    int GetNumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int v);
    // Pixels between glyph and caption.
    int GetSpacing() const { return FSpacing; }
    void SetSpacing(int v);
    TButtonStyle GetStyle() const { return FStyle; }
    void SetStyle(TButtonStyle v);
    // bkClose closes the form, bkHelp shows the help of HelpContext; then OnClick.
    void Click() override;

    bool IsCustomCaption() const;
    bool IsCustomGlyph() const;
    bool IsCustomModalResult() const;

protected:
    void PaintFace(HDC dc, TRect content, bool enabled) override;
    void GlyphChanged(TObject* sender);
    std::unique_ptr<TBitmap> FGlyph;
    TBitBtnKind FKind = bkCustom;
    TButtonLayout FLayout = blGlyphLeft;
    int FMargin = -1;
    int FNumGlyphs = 1;
    int FSpacing = 4;
    TButtonStyle FStyle = bsAutoDetect;
    bool FModifiedGlyph = false;
    bool FSettingKind = false;
};

} // namespace qel
