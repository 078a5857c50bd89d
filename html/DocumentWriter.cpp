// Placeholder until the document writer lands.
#include "html/DocumentWriter.h"

#include "db/Exception.h"

void SaveDocument(std::string_view, const std::string& path) { throw EFCreateError("Cannot create file " + path); }
