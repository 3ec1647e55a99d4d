#include "pgstore/ConnectionText.h"

#include <libpq-fe.h>

#include <cctype>
#include <memory>

namespace quorvane::pgstore {

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Where the scheme of a URI starting at `at` ends ("postgresql://" or "postgres://"), or 0.
size_t UriSchemeEnd(std::string_view text, size_t at) {
  for (std::string_view scheme :
       {std::string_view("postgresql://"), std::string_view("postgres://")}) {
    if (StartsWithNoCase(text, at, scheme)) return at + scheme.size();
  }
  return 0;
}

// The end of a value that starts at `at`: a quoted value runs to its unescaped closing quote, an
// unquoted one to white space (or, in a URI's query, to the next parameter). A backslash escapes
// the character after it in both.
size_t ValueEnd(std::string_view text, size_t at, bool inUri) {
  size_t i = at;
  if (i < text.size() && text[i] == '\'' && !inUri) {
    for (++i; i < text.size(); ++i) {
      if (text[i] == '\\') {
        ++i;
      } else if (text[i] == '\'') {
        return i + 1;
      }
    }
    return text.size();
  }
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsSpace(c) || (inUri && (c == '&' || c == '#'))) break;
    if (c == '\\' && !inUri) ++i;
  }
  return i > text.size() ? text.size() : i;
}

// A URI query's key as libpq reads it, its percent-encoded bytes decoded.
std::string DecodedKey(std::string_view text, size_t at, size_t end) {
  std::string key;
  for (size_t i = at; i < end; ++i) {
    if (text[i] == '%' && i + 2 < end &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) != 0 &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0) {
      key.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      key.push_back(text[i]);
    }
  }
  return key;
}

// When a "password" key stands at `at` (followed by "=" with optional spaces), where its value
// ends; otherwise 0.
size_t PasswordPairEnd(std::string_view text, size_t at, bool inUri) {
  static constexpr std::string_view kKey = "password";
  size_t i = at;
  if (inUri) {
    // libpq decodes a query's names: "passw%6Frd" is "password".
    size_t end = at;
    while (end < text.size() && text[end] != '=' && text[end] != '&' && !IsSpace(text[end])) ++end;
    const std::string key = DecodedKey(text, at, end);
    if (key.size() != kKey.size() || !StartsWithNoCase(key, 0, kKey)) return 0;
    i = end;
  } else {
    if (!StartsWithNoCase(text, at, kKey)) return 0;
    i = at + kKey.size();
  }
  while (!inUri && i < text.size() && IsSpace(text[i])) ++i;
  if (i >= text.size() || text[i] != '=') return 0;
  ++i;
  while (!inUri && i < text.size() && IsSpace(text[i]) && text[i] != '\n') ++i;
  return ValueEnd(text, i, inUri);
}

// A value as libpq reads it back in key=value form: bare when it can be, else quoted.
std::string QuotedValue(std::string_view value) {
  bool bare = !value.empty();
  for (char c : value) bare = bare && !IsSpace(c) && c != '\'' && c != '\\' && c != '=';
  if (bare) return std::string(value);
  std::string text = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') text.push_back('\\');
    text.push_back(c);
  }
  return text + "'";
}

}  // namespace

std::string ShownConnection(const std::string& conninfo) {
  char* error = nullptr;
  std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
      PQconninfoParse(conninfo.c_str(), &error), &PQconninfoFree);
  if (error != nullptr) PQfreemem(error);
  if (options == nullptr) return "(a connection string that cannot be read)";
  std::string text;
  for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
    if (option->val == nullptr || std::string_view(option->keyword) == "password") continue;
    // A value could itself be a text that names a password (a database named so): taken out.
    const std::string value = WithoutPassword(option->val);
    text += (text.empty() ? "" : " ") + std::string(option->keyword) + "=" + QuotedValue(value);
  }
  return text;
}

std::string WithoutPassword(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inUri = false;  // inside a URI, where its parameters are separated by '&'
  size_t i = 0;
  while (i < text.size()) {
    if (const size_t afterScheme = UriSchemeEnd(text, i); afterScheme != 0) {
      // The authority runs to the first '/', '?', '#' or space; its user info to its last '@'.
      size_t end = afterScheme;
      while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#' &&
             !IsSpace(text[end])) {
        ++end;
      }
      const std::string_view authority = text.substr(afterScheme, end - afterScheme);
      out.append(text.substr(i, afterScheme - i));
      const size_t at = authority.rfind('@');
      if (at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        out.append(userInfo.substr(0, userInfo.find(':')));
        out.append(authority.substr(at));
      } else {
        out.append(authority);
      }
      i = end;
      inUri = true;
      continue;
    }
    const char c = text[i];
    if (IsSpace(c)) inUri = false;
    const bool keyMayStart = i == 0 || IsSpace(text[i - 1]) ||
                             (inUri && (text[i - 1] == '?' || text[i - 1] == '&')) ||
                             text[i - 1] == '"' || text[i - 1] == '(' || text[i - 1] == ',' ||
                             (!inUri && text[i - 1] == '\'');
    if (keyMayStart) {
      if (const size_t end = PasswordPairEnd(text, i, inUri); end != 0) {
        // The pair goes with the separator after it, or, when it is the last, with the one
        // before it.
        i = end;
        if (i < text.size() && (text[i] == '&' || (IsSpace(text[i]) && !inUri))) {
          ++i;
        } else if (!out.empty() &&
                   (out.back() == '&' || out.back() == '?' || (!inUri && IsSpace(out.back())))) {
          out.pop_back();
        }
        continue;
      }
    }
    out.push_back(c);
    ++i;
  }
  return out;
}

}  // namespace quorvane::pgstore
