// Makes the tables of a new data folder for one table base name B (customer or product): the
// blank templates bB.adt and bB.adi that replace mode copies, and the working tables B.adt and
// B.adi that the imports fill, all in the working directory and all made blank from one record
// layout (so the working table is what a copy of its template would be). The tables are made by
// the data source (its Create) of a data folder, one that is not a database server
// (DataSource::IsServer); its places (DataSource::Places) are the files looked for and, when the
// working table cannot be made, the template's files removed again.
//
// Guarantees:
//  - Nothing is overwritten: when any of the four files exists (a file, a folder or a link), it
//    refuses before making anything; each table is made only where no file of its name is
//    (the table files' Create is an exclusive create), so a file that appears meanwhile is not
//    replaced.
//  - All or nothing: when a later step fails, the tables this call made are removed again.
//  - The backups (B.xdt, B.xdi) are neither made nor touched.
#pragma once

#include <string>
#include <string_view>

#include "engine/Status.h"
#include "engine/Table.h"

namespace quorvane {

// On success *made tells what was made, as one line without its line end.
// Requires: baseName is a bare file name; made != nullptr.
engine::Status InitTables(engine::DataSource& source, std::string_view baseName,
                          const std::string& layoutFile, std::string* made);

}  // namespace quorvane
