#include "import/run/ImportProfile.h"

namespace quorvane {

// The Customers page: one box per field, in record order; no constant fields.
const ImportProfile CustomerProfile = {
    "customer",
    {
        {"Edit1", "Customer Name", 0},
        {"Edit2", "Address #1", 1},
        {"Edit3", "Address #2/Email", 2},
        {"Edit4", "City", 3},
        {"Edit5", "State", 4},
        {"Edit6", "Zip", 5},
        {"Edit7", "Phone #1", 6},
        {"Edit8", "Phone #2", 7},
        {"Edit9", "Driver's License", 8},
        {"Edit10", "License State", 9},
        {"Edit11", "Credit Card #", 10},
        {"Edit12", "Expiration Date", 11},
        {"Edit13", "Credit Card Type", 12},
    },
    {},
};

// The Products page: the boxes from the top of the page down, which is not record order
// ("Barcode" feeds ordinal 9 and comes before "Quantity"); three constants mark every record as
// imported. Ordinal 6 is never set.
const ImportProfile ProductProfile = {
    "product",
    {
        {"Edit14", "Product Category", 0},
        {"Edit15", "Description", 1},
        {"Edit16", "Barcode", 9},
        {"Edit17", "Quantity", 2},
        {"Edit18", "Product Cost", 4},
        {"Edit19", "Sales Price", 5},
        {"Edit20", "Vendor", 7},
    },
    {
        {3, "0"},
        {8, "T"},
        {10, "IMPORT"},
    },
};

}  // namespace quorvane
