/*
 * Maps alignment values to complete attributes with a leading space, so a result can directly
 * follow a tag name. The views point at string literals and stay valid throughout the run.
 */
#include "html/HtmlTypes.h"

std::string_view AlignText(THTMLAlign align) {
  switch (align) {
    case haLeft: return " Align=\"Left\"";
    case haRight: return " Align=\"Right\"";
    case haCenter: return " Align=\"Center\"";
    case haDefault: break;
  }
  // Also reached by a number outside the enumeration, which adds nothing.
  return {};
}

std::string_view VAlignText(THTMLVAlign align) {
  switch (align) {
    case haTop: return " VAlign=\"Top\"";
    case haMiddle: return " VAlign=\"Middle\"";
    case haBottom: return " VAlign=\"Bottom\"";
    case haBaseline: return " VAlign=\"Baseline\"";
    case haVDefault: break;
  }
  return {};
}

std::string_view CaptionAlignText(THTMLCaptionAlignment align) {
  switch (align) {
    case caTop: return " Align=\"Top\"";
    case caBottom: return " Align=\"Bottom\"";
    case caLeft: return " Align=\"Left\"";
    case caRight: return " Align=\"Right\"";
    case caDefault: break;
  }
  return {};
}
