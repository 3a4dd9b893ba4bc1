#pragma once
// Reading and writing rich text documents as RTF.
//
// The reader takes RTF 1.x as written by common word processors and by WriteRtf: font and colour tables,
// character formatting (\plain \f \fs \cf \b \i \ul \strike \protect), paragraph formatting (\pard \ql
// \qc \qr \qj (justified) \fi \li \ri), bullets (\pn groups), \par \line \tab, \'hh escapes read as code page 1252
// and \uN escapes with their \ucN fallback characters skipped. Unknown control words are ignored and
// ignorable destinations ({\*\...}), pictures, objects, headers, footers, style sheets and document
// information are skipped. Data that does not start with "{\rtf" is read as plain text.
//
// The reader never changes a document in place: it returns a new one, so a failed load leaves the caller's
// document untouched. It works iteratively with a bounded group depth; missing closing braces and
// truncated escapes at the end are tolerated, numbers are clamped, and groups nested deeper than
// RtfMaxGroupDepth raise EReadError.
#include <functional>
#include <string>
#include <string_view>

#include "platform/controls/richtext_document.h"

namespace qel {

constexpr int RtfMaxGroupDepth = 256;

// True when `data` starts with "{\rtf".
bool IsRtf(std::string_view data);

// Reads RTF (or plain text) into a new document. `defaults` is the format of plain text, and supplies the
// face name when the RTF has no font table.
TRichDocument ReadRtf(std::string_view data, const TRichCharFormat& defaults = {});

// Turns a colour into RGB (0x00BBGGRR) for writing; return clWindowText for the automatic colour.
using TRtfColorResolver = std::function<TColor(TColor)>;

// Writes `document` as RTF. Characters outside code page 1252 are written as \uN with '?' as fallback.
// System colours other than clWindowText go through `resolve` when one is given and are written as the
// automatic colour otherwise.
std::string WriteRtf(const TRichDocument& document, const TRtfColorResolver& resolve = {});

} // namespace qel
