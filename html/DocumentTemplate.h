// The fixed texts around every document's table markup.
#pragma once

#include <string>
#include <string_view>

#include "db/text/Codepage.h"

// The header template, seven lines each ended by CR LF, with `title` put in
// unchanged (nothing escaped) in place of its placeholder. Its fourth line
// names the documents' charset:
//   Windows-1252:  <meta content="text/html;charset=WIN1252" http-equiv="Content-Type">
//   UTF-8:         <meta content="text/html;charset=UTF-8" http-equiv="Content-Type">
std::string DocumentHeader(std::string_view title, Charset charset = Charset::kWindows1252);

// The footer text: an empty line, "</body>" and "</html>", each ended by CR LF.
extern const std::string_view kDocumentFooter;
