/*
 * Builds the markup that goes before a document's table by joining three fixed pieces around the
 * charset name and the title, and holds the fixed text that closes the document.
 */
#include "html/DocumentTemplate.h"

namespace {

constexpr std::string_view kHeaderBeforeCharset =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
    "<html>\r\n"
    "<head>\r\n"
    "  <meta content=\"text/html;charset=";
constexpr std::string_view kHeaderBeforeTitle =
    "\" http-equiv=\"Content-Type\">\r\n"
    "  <title>";
constexpr std::string_view kHeaderAfterTitle =
    "</title>\r\n"
    "</head>\r\n"
    "<body>\r\n";

}  // namespace

const std::string_view kDocumentFooter = "\r\n</body>\r\n</html>\r\n";

std::string DocumentHeader(std::string_view title, Charset charset) {
  // Any charset other than kUtf8 is named WIN1252. The name only labels the document: the title's
  // bytes are not converted to match it.
  const std::string_view name = charset == Charset::kUtf8 ? "UTF-8" : "WIN1252";
  std::string header;
  header.reserve(kHeaderBeforeCharset.size() + name.size() + kHeaderBeforeTitle.size() + title.size() +
                 kHeaderAfterTitle.size());
  header.append(kHeaderBeforeCharset).append(name).append(kHeaderBeforeTitle).append(title).append(kHeaderAfterTitle);
  return header;
}
