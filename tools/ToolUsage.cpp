/*
 * Holds the help texts of three programs and fills in the parts that depend on tables in the code.
 * ImportUsage puts the box captions of both pages between a fixed head and a fixed tail, and
 * TableUsage ends its fixed text with the field type keywords; BoxList and TypeList gather those
 * items and Wrapped breaks them into lines. The window's text is one constant. The option and
 * command descriptions are plain text, so a change in ReadImportOptions or ReadTableCommand has to
 * be made here by hand as well.
 */
#include "tools/ToolUsage.h"

#include <string_view>
#include <vector>

#include "engine/FieldTypes.h"
#include "import/run/ImportProfile.h"

namespace quorvane {

namespace {

// The usage up to the list of the boxes, and from it on.
const char kImportUsageHead[] =
    "usage: quorvane-import customers|products [OPTIONS] FILE\n"
    "       quorvane-import customers|products [OPTIONS] --check FILE\n"
    "       quorvane-import --preview [--tab] [--csv] [--delimiter C] [--header] [--encoding "
    "NAME] [--lines N] FILE\n"
    "       quorvane-import --help|--version\n"
    "\n"
    "Imports every line of FILE into customer.adt or product.adt in the current directory, or\n"
    "into the tables customer or product of the database --database or QUORVANE_DATABASE names.\n"
    "OPTIONS: [--columns LIST] [--tab] [--replace] [--csv] [--delimiter C] [--header]\n"
    "[--encoding NAME] [--locale NAME] [--rejects FILE] [--as-is] [--update-by FIELD\n"
    "[--blank keep|clear]] [--once] [--database CONNINFO]\n"
    "  --columns LIST  the texts of the page's \"Field #\" boxes from top to bottom, separated by\n"
    "                  commas; an empty or missing item is an empty box; items are taken\n"
    "                  exactly as typed, spaces included. The boxes, in order:\n";
// Goes on with the description of --columns that the head began, so it has to follow the box lists
// directly; it starts on a new line because Wrapped ends each list with a line feed. The number in
// '10 unless given' is written out and has to be changed together with
// ImportOptions::kPreviewLines, and the delimiters and encodings named here also stand in the
// usage errors of ReadImportOptions.
const char kImportUsageTail[] =
    "                  With --header an item may be a column's title, and 'auto' maps every\n"
    "                  title that is a box's caption or its field's name\n"
    "  --tab           fields are separated by tabs (by commas otherwise)\n"
    "  --delimiter C   fields are separated by C: , ; | or tab\n"
    "  --csv           read FILE as a spreadsheet writes it: a field in double quotes may hold\n"
    "                  the delimiter, line breaks and \"\" for a quote; lines end at CR LF, LF\n"
    "                  or CR; a UTF-8 byte-order mark is dropped. Without it, lines end at CR\n"
    "                  or CR LF, a lone LF is text and quotes are text, as in the window\n"
    "  --header        the first line holds titles and is not imported\n"
    "  --encoding NAME utf-8, windows-1252 or latin-1: the texts are turned into the tables'\n"
    "                  character set, Windows-1252; a character it has no place for is\n"
    "                  refused. Without it, bytes are stored as they are\n"
    "  --locale NAME   the regional settings of that locale instead of the environment's:\n"
    "                  decimal commas and day-first dates come from it, e.g. --locale de_DE\n"
    "                  reads 1,99 and 31.12.2026 (the environment: LC_ALL, LC_NUMERIC/LC_TIME,\n"
    "                  LANG)\n"
    "  --rejects FILE  a line the import refuses is written to FILE as it stood (after the\n"
    "                  header, if any), with why in FILE.why, and the import goes on; exit\n"
    "                  status 3 when a line was rejected\n"
    "  --as-is         import even when every box is empty, or when, without --csv, FILE holds\n"
    "                  line feeds and no carriage return (one record); refused otherwise\n"
    "  --replace       replace the table's records (the old table is kept as the backup\n"
    "                  customer.xdt/.xdi or product.xdt/.xdi; quorvane-table restore undoes\n"
    "                  it); append otherwise\n"
    "  --update-by FIELD\n"
    "                  update by key: a line whose FIELD value matches one record sets that\n"
    "                  record's fields the boxes feed (the page's constants and fields no box\n"
    "                  feeds are kept); a line that matches none is a new record. Refused,\n"
    "                  writing nothing: a key on two lines, a key of two records, an empty key.\n"
    "                  The file is read as for an append (--csv, --header, --encoding)\n"
    "  --blank keep|clear\n"
    "                  in an update, a blank cell keeps the stored value (keep, the default)\n"
    "                  or empties the field (clear)\n"
    "  --once          refuse, writing nothing, a file the table's history holds a completed\n"
    "                  import of (the same size and content); otherwise that is a warning\n"
    "  --check         write nothing: list every line the import would refuse, as\n"
    "                  'line K, column C (FIELD): MESSAGE', and warn ('warning: ...') of what\n"
    "                  it would do without a word, and of the options that read FILE right,\n"
    "                  then 'N lines, M would be refused, W warnings'; exit status 1 when a\n"
    "                  line would be refused, 3 when there are only warnings; with\n"
    "                  --update-by, per line what the update would do ('line K: update\n"
    "                  record R (FIELD OLD -> NEW)', 'new record', 'unchanged', 'refused:\n"
    "                  ...'), then 'N lines: A new, U updated, C unchanged, R would be\n"
    "                  refused'\n"
    "  --preview       show the first lines of FILE cut into numbered columns, the numbers to\n"
    "                  type into the \"Field #\" boxes (no page, nothing is imported), then\n"
    "                  warnings about those lines (line feeds, a byte-order mark, column\n"
    "                  counts that differ, a better delimiter, the options that read it)\n"
    "  --lines N       how many lines --preview shows (10 unless given)\n"
    "  --database CONNINFO\n"
    "                  the PostgreSQL database of the tables (a postgresql:// URI or key=value\n"
    "                  pairs; QUORVANE_DATABASE when not given); --replace there replaces the\n"
    "                  table in one transaction, keeping the old one as B_backup.\n"
    "                  Give the password in ~/.pgpass or PGPASSWORD: one written here is hidden\n"
    "                  from ps and from every message, but visible to the shell's history\n"
    "  --help          show this text\n"
    "  --version       show the version\n"
    "\n"
    "A spreadsheet's \"CSV UTF-8\" export:\n"
    "    quorvane-import customers --csv --header --columns auto --encoding utf-8 FILE\n"
    "Exit status: 0 imported, 1 failed (nothing written when refused before the first line),\n"
    "2 usage error, 3 lines rejected (--rejects) or only warnings (--check).\n";

// line and then the items, each after a blank, in lines of at most 90 characters as the usage's
// other lines; a line after the first begins with indent.
std::string Wrapped(std::string line, const std::vector<std::string>& items,
                    const std::string& indent) {
  constexpr size_t kWidth = 90;
  std::string text;
  for (const std::string& item : items) {
    // The 1 is the blank before the item. A line of 80 characters takes an item of 9, as 80 + 1 +
    // 9 = 90, but an item of 10 would make 91 and starts a new line.
    if (line.size() + 1 + item.size() > kWidth) {
      text += line + "\n";
      // No blank is added here, since indent brings the whole left margin. The new line is not
      // measured, so an item too long for it is neither cut nor split but stands whole on a line
      // of its own.
      line = indent + item;
    } else {
      line += " " + item;
    }
  }
  // The last line is still in line and not yet in text. With no items this gives line alone, with
  // its line feed.
  return text + line + "\n";
}

// The boxes of a page, in order, by their captions (ImportProfile.h), wrapped as the usage's
// other lines: "                  customers (13): Customer Name, ..., City,\n" and the rest
// indented two more.
std::string BoxList(std::string_view page, const ImportProfile& profile) {
  // The captions come from the mapping that ReadImportOptions counts the --columns items against,
  // so the list shown and the number of items allowed change together.
  std::vector<std::string> captions;
  for (size_t i = 0; i < profile.mapping.size(); ++i) {
    // The comma belongs to the item, so Wrapped counts it and leaves it at the end of a line,
    // never at the start of the next. The last caption gets none: of 13, the one at i = 12 fails
    // 12 + 1 < 13.
    captions.push_back(std::string(profile.mapping[i].caption) +
                       (i + 1 < profile.mapping.size() ? "," : ""));
  }
  // For 'customers' with 13 boxes the opening is 18 + 9 + 6 = 33 characters, ' (13):' being 6, so
  // 57 are left on the first line for blanks and captions; the later lines, indented by 20, have
  // 70.
  return Wrapped(std::string(18, ' ') + std::string(page) + " (" +
                     std::to_string(profile.mapping.size()) + "):",
                 captions, std::string(20, ' '));
}

// The schema keywords of the field types, in the order of their codes (engine/FieldTypes.h).
std::string TypeList() {
  std::vector<std::string> keywords;
  for (const engine::FieldTypeInfo& info : engine::kFieldTypes) {
    keywords.emplace_back(info.keyword);
  }
  // Needs at least one entry in kFieldTypes: back() on an empty vector is undefined. Added before
  // wrapping, so the full stop is counted in the line's width.
  keywords.back() += ".";
  // Ends the sentence that kTableUsageHead breaks off after 'and index lines', so it starts at the
  // left margin, and so do the lines after it, with an empty indent. The opening takes 59 of the
  // 90 characters, which leaves 31 for blanks and keywords on the first line.
  return Wrapped("'index TAG FIELDNAME'; '#' starts a comment. TYPE is one of", keywords, "");
}

}  // namespace

const std::string& ImportUsage() {
  // A local static is built at the first call and once only, even if several threads call at the
  // same time. A global string would instead read the two profiles during start-up, when the order
  // in which source files are initialised could matter.
  static const std::string usage = std::string(kImportUsageHead) +
                                   BoxList("customers", CustomerProfile) +
                                   BoxList("products", ProductProfile) + kImportUsageTail;
  return usage;
}

// A const array at namespace scope has internal linkage unless an earlier declaration says extern,
// so such a declaration must be seen before this definition for other source files to link to it.
const char kWindowUsage[] =
    "usage: quorvane [--help|--version]\n"
    "\n"
    "Starts the window on the tables of the current directory (customer.adt, product.adt and\n"
    "their index files), or of the PostgreSQL database that QUORVANE_DATABASE names; the menu\n"
    "entry starts it in the data folder ~/Quorvane.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

namespace {

// The usage up to the list of the field types.
const char kTableUsageHead[] =
    "usage: quorvane-table create FILE.adt SCHEMA\n"
    "       quorvane-table init customer|product\n"
    "       quorvane-table info FILE.adt\n"
    "       quorvane-table dump FILE.adt\n"
    "       quorvane-table check FILE.adt\n"
    "       quorvane-table restore customer|product\n"
    "       quorvane-table history customer|product\n"
    "       quorvane-table undo customer|product\n"
    "       quorvane-table --database CONNINFO create|info|dump|check TABLE [SCHEMA]\n"
    "       quorvane-table --database CONNINFO restore customer|product\n"
    "       quorvane-table --database CONNINFO grant-till ROLE\n"
    "       quorvane-table --help|--version\n"
    "\n"
    "  create     make a blank table FILE.adt and its index file from a schema file (refuses to\n"
    "             overwrite)\n"
    "  init       make the blank templates bB.adt and bB.adi and the working tables B.adt and\n"
    "             B.adi in the current directory from the installed record layout B.schema\n"
    "             (B is customer or product); refuses, making nothing, when any of them exists\n"
    "  info       show the fields, record count and index tags\n"
    "  dump       write the records as CSV to standard output\n"
    "  check      verify the table and its index\n"
    "  restore    undo the last replace import: exchange B.adt and B.adi with the backups\n"
    "             B.xdt and B.xdi in the current directory; running it again undoes it;\n"
    "             with no table, the backups come back\n"
    "  history    list the imports recorded in B.adt, newest first (after a replace, those of\n"
    "             the backup follow, marked as the backup's)\n"
    "  undo       undo the last import of B not undone yet: an append's records are removed,\n"
    "             an update's records get their old values back, a replace is undone as\n"
    "             restore does; running it again undoes the import before\n"
    "  --database CONNINFO\n"
    "             create, info, dump, check and restore the tables of that PostgreSQL\n"
    "             database (a postgresql:// URI or key=value pairs; QUORVANE_DATABASE when not\n"
    "             given): TABLE is the table B, or B.adt (B.xdt is B_backup); restore\n"
    "             exchanges B and B_backup in one transaction; init is refused there\n"
    "  grant-till grant the database role ROLE what a till needs and no more: to read the\n"
    "             catalog and to read and append to every working table (run it as the tables'\n"
    "             owner, again after a create; a replace keeps the grants)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "A schema file has one field per line, NAME TYPE [LENGTH [DECIMALS]], and index lines\n";

}  // namespace

const std::string& TableUsage() {
  // TypeList comes last and there is no tail, so text added after the types would have to follow
  // its full stop and line feed.
  static const std::string usage = kTableUsageHead + TypeList();
  return usage;
}

}  // namespace quorvane
