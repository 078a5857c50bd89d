// Saving a document: line breaks made CR LF, the file created anew, one write.
//
// The text is split into lines at CR LF, a lone CR or a lone LF, and every
// line is written followed by CR LF, the last one too (see LineBreaks.h). A
// text that is already in that form, as the table producer makes it, is
// written as it is without a copy. No byte-order mark or end-of-file marker is
// added and no byte is converted; NUL bytes are written like any other.
//
// The file is opened for writing (created with mode 0666 less the umask when
// it does not exist), locked exclusively, emptied, written with one write of
// the whole text (continued while the system writes less), and closed on
// every path.
#pragma once

#include <string>
#include <string_view>

// What the caller knows of the text's line breaks.
enum class TTextForm {
  kUnknown,  // checked, and converted when not yet in CR LF form
  kCrLf,     // already in CR LF form (every break CR LF, one at the end), as the
             // table producer makes a document with a footer: written unchecked
};

// Fails with EFCreateError "Cannot create file <path>" when the file cannot be
// created (an existing file then stays as it was), and with EWriteError
// "Stream write error" when not all of it could be written (the file then
// keeps what reached it).
void SaveDocument(std::string_view text, const std::string& path, TTextForm form = TTextForm::kUnknown);
