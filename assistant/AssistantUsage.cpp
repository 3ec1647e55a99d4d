#include "assistant/AssistantUsage.h"

namespace quorvane {

const char kAssistantUsage[] =
    "usage: quorvane-assistant [FILE]\n"
    "       quorvane-assistant --help|--version\n"
    "\n"
    "Opens the import assistant on the tables of the current directory (customer.adt,\n"
    "product.adt and their index files), or of the PostgreSQL database that QUORVANE_DATABASE\n"
    "names: a file shown as a grid, its columns mapped to a page's fields, every line checked,\n"
    "then imported; FILE is opened at once. The menu entry starts it in the data folder\n"
    "~/Quorvane.\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace quorvane
