// The fixed texts around every document's table markup.
#pragma once

#include <string>
#include <string_view>

// The header template, seven lines each ended by CR LF, with `title` put in
// unchanged (nothing escaped) in place of its placeholder.
std::string DocumentHeader(std::string_view title);

// The footer text: an empty line, "</body>" and "</html>", each ended by CR LF.
extern const std::string_view kDocumentFooter;
