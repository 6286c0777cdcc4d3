// Reading parameter names and comments out of the public headers' prototypes.
#include "header_docs.h"
#include <cctype>
#include <sstream>

namespace kx::host {
namespace {

// Scans a header line by line with a little state instead of parsing C. A comment that starts its
// line is gathered until it closes, and a line starting with KXAPI is joined with those after it
// until a semicolon. The finished prototype is cut at its parentheses into name and parameters,
// and takes the comment only if that closed on the line just before. export_docs runs this over
// each public header and keeps the merged result.
std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Runs of white space become one space.
std::string squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    const bool space = std::isspace(static_cast<unsigned char>(c));
    // Drops leading and repeated spaces; at most one is left at the end, for trim.
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return trim(out);
}

bool ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The name a parameter declares: its last identifier, unless that is all there is or a type word.
std::string param_name(const std::string& p) {
  size_t end = p.size();
  while (end && !ident(p[end - 1])) --end;
  size_t start = end;
  while (start && ident(p[start - 1])) --start;
  // "const char* fileName" splits into the word "fileName" and "const char*" before it. In
  // "unsigned int" the last word is a known type, so the parameter counts as unnamed.
  const std::string word = p.substr(start, end - start);
  const std::string before = trim(p.substr(0, start));
  static const char* const types[] = {"int", "float", "double", "char", "void", "unsigned", "const", "int32_t",
                                      "uint32_t", "int16_t", "uint8_t", "HWND", "HMODULE"};
  for (const char* t : types)
    if (word == t) return "";
  // A single word is taken as a type, even one the list above lacks.
  return before.empty() ? "" : word;
}

}  // namespace

std::map<std::string, ExportDoc> parse_header_docs(const std::string& text) {
  std::map<std::string, ExportDoc> out;
  std::istringstream in(text);
  std::string line, comment, pending;
  bool in_comment = false, comment_ended = false;  // comment_ended: the last line closed one
  while (std::getline(in, line)) {
    const std::string t = trim(line);
    if (in_comment || t.rfind("/*", 0) == 0) {
      // A new comment replaces the previous one, so of two in a row the later counts.
      if (!in_comment) comment.clear();
      const size_t open = in_comment ? 0 : t.find("/*") + 2;
      const size_t close = t.find("*/", open);
      comment += " " + t.substr(open, close == std::string::npos ? std::string::npos : close - open);
      in_comment = close == std::string::npos;
      comment_ended = !in_comment;
      continue;
    }
    // Once pending holds text, following lines join it whatever they start with, which lets a
    // prototype span several lines.
    if (t.rfind("KXAPI", 0) == 0 || !pending.empty()) {
      pending += " " + t;
      if (t.find(';') == std::string::npos) continue;
      const size_t open = pending.find('('), close = pending.rfind(')');
      if (open != std::string::npos && close != std::string::npos && close > open) {
        // Walks back from the parenthesis over spaces, then over the identifier: "KXAPI int KXCALL
        // VM_GetPC(" yields VM_GetPC.
        size_t n = open;
        while (n && std::isspace(static_cast<unsigned char>(pending[n - 1]))) --n;
        size_t s = n;
        while (s && ident(pending[s - 1])) --s;
        ExportDoc doc;
        doc.comment = comment_ended ? squeeze(comment) : "";
        std::string list = pending.substr(open + 1, close - open - 1);
        std::stringstream params(list);
        for (std::string p; std::getline(params, p, ',');) {
          p = squeeze(p);
          if (p.empty() || p == "void") continue;
          doc.params.push_back(p);
          doc.names.push_back(param_name(p));
        }
        out[pending.substr(s, n - s)] = std::move(doc);
      }
      pending.clear();
      // The comment is used up, so a second prototype right below does not inherit it.
      comment_ended = false;
      continue;
    }
    comment_ended = false;  // a blank line or anything else parts a comment from what follows
  }
  return out;
}

const std::map<std::string, ExportDoc>& export_docs() {
  // Built on the first call and kept for the life of the process, so returned references stay
  // valid. merge keeps the entry already present when two headers declare the same name.
  static const std::map<std::string, ExportDoc> docs = [] {
    std::map<std::string, ExportDoc> all;
    for (const PublicHeader& h : public_headers()) all.merge(parse_header_docs(h.text));
    return all;
  }();
  return docs;
}

}  // namespace kx::host
