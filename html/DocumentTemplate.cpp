/*
 * Holds the fixed markup around a document's body and builds the header by joining two constant
 * halves around the title.
 */
#include "html/DocumentTemplate.h"

namespace {

constexpr std::string_view kHeaderBeforeTitle =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
    "<html>\r\n"
    "<head>\r\n"
    "  <meta content=\"text/html;charset=WIN1252\" http-equiv=\"Content-Type\">\r\n"
    "  <title>";
constexpr std::string_view kHeaderAfterTitle =
    "</title>\r\n"
    "</head>\r\n"
    "<body>\r\n";

}  // namespace

// Const at namespace scope would be internal; the header's extern declaration makes it linkable
// elsewhere.
const std::string_view kDocumentFooter = "\r\n</body>\r\n</html>\r\n";

std::string DocumentHeader(std::string_view title) {
  std::string header;
  header.reserve(kHeaderBeforeTitle.size() + title.size() + kHeaderAfterTitle.size());
  header.append(kHeaderBeforeTitle).append(title).append(kHeaderAfterTitle);
  return header;
}
