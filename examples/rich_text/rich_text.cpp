// A rich edit and a button, read from a form file: the program loads a short formatted text, and the
// button makes the selection bold (or plain again when it is bold already). The rich edit's own context
// menu edits, formats, searches, opens, saves and prints.
//   rich_text_example [--backend headless|sdl] [--form FILE] [--snapshot FILE]
#include "examples/common/form_example.h"
#include "text/rich_edit.h"

using namespace qel;

int main(int argc, char** argv) {
    return examples::RunFormExample(argc, argv, "rich_text_example", QEL_EXAMPLE_FORM, [](TForm* form) {
        auto* text = examples::Find<TqelRichEdit>(form, "qelRichEdit1");
        auto* bold = examples::Find<TButton>(form, "btnBold");
        text->SetRtf("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue128;}"
                     "\\pard\\qc\\f0\\fs28\\b\\cf1 Rich text\\b0\\cf0\\par"
                     "\\pard\\fs18 Paragraphs keep their own alignment; runs keep their own "
                     "\\b bold\\b0 , \\i italic\\i0  and \\ul underlined\\ul0  style.\\par}");
        text->SetSelStart(0);
        text->SetSelLength(9);
        bold->SetOnClick(TNotifyEvent([=](TObject*) {
            TTextAttributes* a = text->GetSelAttributes();
            TFontStyles s = a->GetStyle();
            a->SetStyle(s.Contains(fsBold) ? s - fsBold : s + fsBold);
        }));
    });
}
