/*
 * Holds the help texts as constant character arrays that the programs print unchanged, with fputs
 * or a stream insertion. The compiler joins the adjacent literals of each array into one string,
 * so every output line needs its own \n; leaving one out runs two lines together. Nothing parses
 * these texts, so a changed option or exit status has to be changed here by hand as well. The
 * include is needed for linking: a const array at namespace scope is local to its source file
 * unless an extern declaration, here the header's, comes first.
 */
#include "tools/ToolUsage.h"

namespace quorvane {

// quorvane-import writes this to standard output with status 0 for --help, and to standard error
// with status 2 after the line naming the problem. In a --columns list the position picks the box:
// 1,,3 fills the first and third boxes and leaves the second empty.
const char kImportUsage[] =
    "usage: quorvane-import customers|products [--columns LIST] [--tab] [--replace] FILE\n"
    "       quorvane-import customers|products [--columns LIST] [--tab] [--replace] --check FILE\n"
    "       quorvane-import --preview [--tab] [--lines N] FILE\n"
    "       quorvane-import --help|--version\n"
    "\n"
    "Imports every line of FILE into customer.adt or product.adt in the current directory.\n"
    "  --columns LIST  the texts of the page's \"Field #\" boxes from top to bottom, separated by\n"
    "                  commas (customers: 13 boxes, products: 7); an empty or missing item is an\n"
    "                  empty box; items are taken exactly as typed, spaces included\n"
    "  --tab           fields are separated by tabs (by commas otherwise)\n"
    "  --replace       replace the table's records (the old table is kept as the backup\n"
    "                  customer.xdt/.xdi or product.xdt/.xdi; quorvane-table restore undoes\n"
    "                  it); append otherwise\n"
    "  --check         write nothing: list every line the import would refuse, as\n"
    "                  'line K, column C (FIELD): MESSAGE', and warn ('warning: ...') of what\n"
    "                  it would do without a word, then 'N lines, M would be refused, W\n"
    "                  warnings'; exit status 1 when a line would be refused, 3 when there\n"
    "                  are only warnings\n"
    "  --preview       show the first lines of FILE cut into numbered columns, the numbers to\n"
    "                  type into the \"Field #\" boxes (no page, nothing is imported), then\n"
    "                  warnings about those lines (line feeds, a byte-order mark, column\n"
    "                  counts that differ, a better delimiter)\n"
    "  --lines N       how many lines --preview shows (10 unless given)\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

// The tables depend on where the program is started: from a terminal it is the current directory,
// from the menu the data folder.
const char kWindowUsage[] =
    "usage: quorvane [--help|--version]\n"
    "\n"
    "Starts the window on the tables of the current directory (customer.adt, product.adt and\n"
    "their index files); the menu entry starts it in the data folder ~/Quorvane.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

// B stands for the base name: init customer reads customer.schema and makes bcustomer.adt,
// bcustomer.adi, customer.adt and customer.adi. The nested brackets mean that DECIMALS can only
// follow a LENGTH. quorvane-table prints this for --help before it connects to the data source.
const char kTableUsage[] =
    "usage: quorvane-table create FILE.adt SCHEMA\n"
    "       quorvane-table init customer|product\n"
    "       quorvane-table info FILE.adt\n"
    "       quorvane-table dump FILE.adt\n"
    "       quorvane-table check FILE.adt\n"
    "       quorvane-table restore customer|product\n"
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
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "A schema file has one field per line, NAME TYPE [LENGTH [DECIMALS]], and index lines\n"
    "'index TAG FIELDNAME'; '#' starts a comment. TYPE is one of logical numeric date character\n"
    "memo blob image varchar compactdate double integer shortint time timestamp autoinc raw\n"
    "currency.\n";

}  // namespace quorvane
