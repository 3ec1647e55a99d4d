/*
 * Turns the import tool's arguments into one ImportOptions. ReadImportOptions walks them once from
 * left to right, filling the options and a few local flags that remember which arguments were
 * given. What depends on more than one argument waits until that walk is over: the delimiter, the
 * preview's limits, the page, and the column list, which is checked against the page's number of
 * boxes. A step that finds a fault returns at once through Problem, so a later step may rely on
 * what the earlier ones let pass.
 */
#include "tools/ImportOptions.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace quorvane {

namespace {

ImportOptions Problem(std::string text) {
  ImportOptions options;
  options.action = ImportOptions::Action::kUsageError;
  options.problem = std::move(text);
  return options;
}

ImportOptions Only(ImportOptions::Action action) {
  ImportOptions options;
  options.action = action;
  return options;
}

// --lines' number: a whole number from 1 up, in decimal, with no sign. Gives false otherwise.
bool ReadLines(const std::string& number, long* lines) {
  char* end = nullptr;
  // strtol reports an overflow only through errno and never sets it back to 0, so an old error
  // would otherwise refuse a good number.
  errno = 0;
  *lines = std::strtol(number.c_str(), &end, 10);
  // An empty text has to be tested by itself, since strtol then leaves end at the terminator just
  // as for a good number. '12x' stops at the x, '0' and '-3' fall below 1, and '+5' is refused by
  // its first character because strtol would take it as 5. *lines is written even when the answer
  // is false.
  return !(number.empty() || *end != '\0' || errno != 0 || *lines < 1 || number[0] == '+' ||
           number[0] == ' ');
}

}  // namespace

std::vector<std::string> SplitColumns(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    // The piece is stored before the loop can end, so the text after the last comma counts too:
    // 'a,b,' gives 'a', 'b' and an empty item, start then being the text's length, which substr
    // allows.
    items.push_back(
        list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

ImportOptions ReadImportOptions(const std::vector<std::string>& args, std::string database) {
  ImportOptions options;
  options.database = std::move(database);
  bool check = false;
  std::optional<char> delimiter;
  // The value of an option NAME given as "NAME VALUE" or "NAME=VALUE": false when arg is not
  // that option; *missing when it lacks its value.
  size_t at = 0;
  // Never set back to false: each caller of valueOf returns a Problem once it is true.
  bool missing = false;
  // Steps at forward when it takes the next argument as the value; the caller must copy at to i,
  // or the loop would read that value again as an argument of its own.
  const auto valueOf = [&](std::string_view arg, std::string_view name, std::string* value) {
    if (arg == name) {
      if (at + 1 >= args.size()) {
        missing = true;
        return true;
      }
      *value = args[++at];
      return true;
    }
    // The '=' must stand right after the name, so '--localex' does not match '--locale'.
    // '--locale=' does match, with an empty value and missing still false, which is why some
    // callers test value.empty() too.
    if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
      *value = std::string(arg.substr(name.size() + 1));
      return true;
    }
    return false;
  };
  std::string value;
  bool preview = false;
  bool haveColumns = false;
  bool haveLines = false;
  bool haveBlank = false;
  std::string columns;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    at = i;
    if (valueOf(arg, "--delimiter", &value)) {
      i = at;
      if (missing) return Problem("--delimiter needs a delimiter: , ; | or tab");
      delimiter = DelimiterNamed(value);
      if (!delimiter) return Problem("--delimiter takes , ; | or tab, not '" + value + "'");
      continue;
    }
    if (valueOf(arg, "--encoding", &value)) {
      i = at;
      if (missing) return Problem("--encoding needs utf-8, windows-1252 or latin-1");
      const std::optional<TextEncoding> encoding = EncodingNamed(value);
      if (!encoding) {
        return Problem("--encoding takes utf-8, windows-1252 or latin-1, not '" + value + "'");
      }
      options.reading.encoding = *encoding;
      continue;
    }
    if (valueOf(arg, "--locale", &value)) {
      i = at;
      if (missing || value.empty()) return Problem("--locale needs a locale name, e.g. de_DE");
      options.locale = value;
      continue;
    }
    if (valueOf(arg, "--rejects", &value)) {
      i = at;
      if (missing || value.empty()) return Problem("--rejects needs a FILE");
      options.rejects = value;
      continue;
    }
    if (valueOf(arg, "--update-by", &value)) {
      i = at;
      if (missing || value.empty()) return Problem("--update-by needs a field name");
      options.updateBy = value;
      continue;
    }
    if (valueOf(arg, "--blank", &value)) {
      i = at;
      if (missing) return Problem("--blank needs keep or clear");
      if (value != "keep" && value != "clear") {
        return Problem("--blank needs keep or clear, not '" + value + "'");
      }
      options.clearBlanks = value == "clear";
      // Kept apart because 'keep' leaves clearBlanks at its default, and --blank without
      // --update-by is refused below even then.
      haveBlank = true;
      continue;
    }
    if (arg == "--csv") {
      options.reading.rules = LineRules::kCsv;
    } else if (arg == "--header") {
      options.reading.header = true;
    } else if (arg == "--as-is") {
      options.asIs = true;
    } else if (arg == "--columns") {
      if (i + 1 >= args.size()) return Problem("--columns needs a list");
      columns = args[++i];
      haveColumns = true;
    } else if (arg.rfind("--columns=", 0) == 0) {
      columns = std::string(arg.substr(10));
      haveColumns = true;
    } else if (arg == "--tab") {
      options.tab = true;
    } else if (arg == "--replace") {
      options.replace = true;
    } else if (arg == "--once") {
      options.once = true;
    } else if (arg == "--check") {
      check = true;
    } else if (arg == "--preview") {
      preview = true;
    } else if (arg == "--lines" || arg.rfind("--lines=", 0) == 0) {
      std::string number;
      if (arg == "--lines") {
        if (i + 1 >= args.size()) return Problem("--lines needs a number");
        number = args[++i];
      } else {
        number = std::string(arg.substr(8));
      }
      if (!ReadLines(number, &options.previewLines)) {
        return Problem("--lines needs a whole number from 1 up, not '" + number + "'");
      }
      haveLines = true;
    } else if (arg == "--help" || arg == "-h") {
      return Only(ImportOptions::Action::kHelp);
    } else if (arg == "--version") {
      return Only(ImportOptions::Action::kVersion);
    } else if (arg == "--") {
      // Uses up the rest of the arguments through i, so the outer loop ends after it and a FILE
      // such as '-x.csv' can be named.
      for (++i; i < args.size(); ++i) positional.push_back(args[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Problem("unknown option " + std::string(arg));
    } else {
      positional.emplace_back(arg);
    }
  }
  if (delimiter && options.tab && *delimiter != '\t') {
    return Problem("--tab and --delimiter name two delimiters");
  }
  options.reading.delimiter = delimiter ? *delimiter : DelimiterOf(!options.tab);
  // Makes tab follow the delimiter chosen, so a tab given by --delimiter alone sets it as well.
  options.tab = options.reading.delimiter == '\t';
  if (preview) {
    if (haveColumns || options.replace || check || !options.locale.empty() ||
        !options.rejects.empty() || options.asIs || !options.updateBy.empty() || haveBlank ||
        options.once) {
      return Problem(
          "--preview takes only --tab, --csv, --delimiter, --header, --encoding, --lines and a "
          "FILE");
    }
    if (positional.size() != 1) return Problem("--preview expects a FILE and no page");
    options.action = ImportOptions::Action::kPreview;
    options.file = positional[0];
    return options;
  }
  if (haveLines) return Problem("--lines belongs to --preview");
  if (!options.updateBy.empty() && options.replace) {
    return Problem("--update-by and --replace do not go together");
  }
  if (haveBlank && options.updateBy.empty()) return Problem("--blank belongs to --update-by");
  // An update refuses every line it cannot take before it writes anything, so it keeps none.
  if (!options.updateBy.empty() && !options.rejects.empty()) {
    return Problem("--update-by and --rejects do not go together");
  }
  if (positional.size() != 2) return Problem("expected a page and a FILE");
  if (positional[0] == "customers") {
    options.profile = &CustomerProfile;
  } else if (positional[0] == "products") {
    options.profile = &ProductProfile;
  } else {
    return Problem("unknown page " + positional[0] + " (customers or products)");
  }
  options.file = positional[1];
  // Only the whole list 'auto' is special; in 'auto,2' it is an item like any other.
  if (haveColumns && columns == "auto") {
    if (!options.reading.header) return Problem("--columns auto needs --header");
    options.columnsAuto = true;
  } else if (haveColumns) {
    options.columns = SplitColumns(columns);
  }
  if (check && !options.rejects.empty()) {
    return Problem("--rejects belongs to the import, not to --check");
  }
  // Fewer items than boxes pass; columns is still empty for 'auto' or when no list was given.
  // profile is set by now, as an unknown page has returned.
  if (options.columns.size() > options.profile->mapping.size()) {
    return Problem("--columns has " + std::to_string(options.columns.size()) +
                   " items, but the page has " + std::to_string(options.profile->mapping.size()) +
                   " boxes");
  }
  options.action = check ? ImportOptions::Action::kCheck : ImportOptions::Action::kImport;
  return options;
}

}  // namespace quorvane
