#pragma once
// TClipboard: the desktop's clipboard as an object. Text, rich text, pictures, registered private
// formats and raw blocks go in and come out; several formats can be put at once between Open and
// Close (the first one put empties the clipboard, the others join it).
//
//   Clipboard()->SetAsText("hello");
//   Clipboard()->Open();
//   Clipboard()->SetRichText(rtf, plain); // RTF and the same text as plain text
//   Clipboard()->Assign(image->GetPicture());
//   Clipboard()->Close();
//   if (Clipboard()->HasFormat(CF_PICTURE)) picture->Assign(Clipboard());
#include <string>
#include <string_view>

#include "platform/core/component.h"
#include "platform/core/exceptions.h"
#include "platform/windows/clipboard.h"

namespace qel {

QEL_DECLARE_EXCEPTION(EClipboardException, Exception);

// Rich text as the edit controls exchange it.
inline const UINT CF_RTF = RegisterClipboardFormat("Rich Text Format");
// A picture of any registered graphic class (its class name, then its data as form files store it).
inline const UINT CF_PICTURE = RegisterClipboardFormat("QEL Picture");

class TGraphic;
class TPicture;
class TBitmap;

class TClipboard : public TPersistent {
    QEL_CLASS(TClipboard, TPersistent)
    TClipboard() = default;
    ~TClipboard() override;

    // Nested: only the outermost pair opens and closes the desktop's clipboard. Open raises
    // EClipboardException ("Cannot open clipboard") while another thread has it open.
    void Open();
    void Close();
    int OpenCount() const { return FOpenRefCount; }
    void Clear();

    // CF_PICTURE also answers for a plain bitmap (CF_DIB, CF_BITMAP).
    bool HasFormat(UINT format) const;
    int GetFormatCount() const;
    UINT GetFormats(int index) const;

    std::string GetAsText();
    void SetAsText(const std::string& text);
    // Copies at most bufSize - 1 bytes and a terminating zero; returns the bytes copied.
    int GetTextBuf(char* buffer, int bufSize);
    void SetTextBuf(const char* buffer);
    // Rich text under CF_RTF together with its plain text under CF_TEXT; GetRichText is empty when
    // the clipboard holds no rich text.
    void SetRichText(const std::string& rtf, const std::string& plainText);
    std::string GetRichText();

    // A global memory block: SetAsHandle hands it over (the clipboard owns it afterwards; on
    // EClipboardException it is still the caller's). GetAsHandle's block belongs to the clipboard.
    HGLOBAL GetAsHandle(UINT format);
    void SetAsHandle(UINT format, HGLOBAL value);
    // The same with bytes copied in and out.
    void SetBuffer(UINT format, const void* data, size_t size);
    std::string GetBuffer(UINT format);
    bool GetBuffer(UINT format, std::string& bytes);

    // Puts a TPicture's graphic or a TGraphic: bitmaps as CF_DIB; other classes as CF_PICTURE plus
    // a bitmap drawn from them for programs that read bitmaps only.
    void Assign(TPersistent* source) override;

protected:
    // Fills a TPicture (CF_PICTURE first, then a bitmap) or a TBitmap (a bitmap first, else the
    // picture drawn); EInvalidGraphic ("Unsupported clipboard format") when there is none.
    void AssignTo(TPersistent* dest) override;

private:
    void Adding();
    void AssignGraphic(TGraphic* graphic);
    void ReadPicture(TPicture* picture, TBitmap* bitmap, bool hasPicture, const std::string& pictureData,
                     bool hasDib, const std::string& dib);
    int FOpenRefCount = 0;
    bool FEmptied = false;
};

// The program's clipboard object.
TClipboard* Clipboard();

} // namespace qel
