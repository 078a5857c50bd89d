// The attribute types of the table markup and the texts they add to a start tag.
//
//   AlignText(haRight)      -> " Align="Right""
//   VAlignText(haBaseline)  -> " VAlign="Baseline""
//   AlignText(haDefault)    -> ""   (a default adds nothing)
#pragma once

#include <string>
#include <string_view>

enum THTMLAlign { haDefault, haLeft, haRight, haCenter };
enum THTMLVAlign { haVDefault, haTop, haMiddle, haBottom, haBaseline };
// Where a table's caption stands.
enum THTMLCaptionAlignment { caDefault, caTop, caBottom, caLeft, caRight };
// A colour as it is written into the markup ("#FF0000", "Red"); empty for none.
using THTMLBgColor = std::string;

std::string_view AlignText(THTMLAlign align);
std::string_view VAlignText(THTMLVAlign align);
//   CaptionAlignText(caBottom) -> " Align="Bottom""
std::string_view CaptionAlignText(THTMLCaptionAlignment align);
