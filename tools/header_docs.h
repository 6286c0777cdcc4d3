// What the public headers say of each export: its parameter names and the comment above it.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace kx::host {

struct PublicHeader {
  const char* file;  // "kx_vm.h"
  const char* text;
};
// kx_vm.h and kx_qrix.h as they were at build time.
const std::vector<PublicHeader>& public_headers();

struct ExportDoc {
  std::vector<std::string> params;  // "int x1", "const char* fileName": as declared
  std::vector<std::string> names;   // "x1", "fileName"; empty where a parameter has no name
  std::string comment;              // the comment directly above, on one line; empty when none
};

// Every KXAPI prototype of a header's text, by export name. The convention: a /* */ comment
// ends on the line just above the prototype and says what the call does and returns, and
// every parameter is named. A comment followed by a blank line belongs to no prototype.
std::map<std::string, ExportDoc> parse_header_docs(const std::string& text);

// Both headers together.
const std::map<std::string, ExportDoc>& export_docs();

}  // namespace kx::host
