// quorvane-bench-generate: writes a seeded, reproducible list of customers or products for the
// benchmarks, in the layout the two import pages take.
//
//   quorvane-bench-generate customers|products [--lines N] [--seed S] [--tab] [--quoted] FILE
//
// The generator makes a value for each field of a record (data/customer.schema: name, address #1,
// address #2 or e-mail, city, state, zip, phone #1, phone #2, driver's license, license state,
// card number, expiry "MM/YY", card type; data/product.schema: category, description, quantity,
// cost, price, vendor, barcode) and writes a line of the fields that the page's boxes feed, in
// the boxes' order as the pages' profiles give it (import/run/ImportProfile.cpp), so that
// "--columns 1,2,...,N" maps them; a box whose field it makes no value for gets an empty column.
// Every value fits its field and holds neither delimiter, CR, LF nor Ctrl-Z. With --quoted every
// field stands in double quotes, as a spreadsheet writes them (the same values, for the --csv
// reading). Lines end in CR LF, the last one too. The same page, seed and line count always give
// the same bytes, on any machine: the generator uses its own random number generator, not the
// standard library's distributions.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "import/run/ImportProfile.h"

namespace {

// SplitMix64: small, fast and fully specified, so the files are the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // Each call moves state_ by one fixed step and scrambles a copy of it, so Below, Chance and Pick
  // use up one step each. The arithmetic relies on unsigned 64-bit wrap-around, which C++ defines.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Requires: n > 0. A number in 0..n-1.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) % n); }
  // A number in low..high.
  int Between(int low, int high) { return low + static_cast<int>(Below(high - low + 1)); }
  // Below(100) gives 0 to 99, so Chance(30) is true for 0 to 29.
  bool Chance(int percent) { return Below(100) < static_cast<uint32_t>(percent); }
  // An entry's share follows from how often it stands in the array: one listed twice is drawn
  // about twice as often. N comes from the array's type, so a table can grow without an edit here.
  template <size_t N>
  std::string_view Pick(const std::string_view (&items)[N]) {
    return items[Below(N)];
  }

 private:
  uint64_t state_;
};

// The entries and their order are part of the output: Pick takes a draw modulo the table's length,
// so adding, dropping or moving an entry changes the bytes for a given seed. The same holds for
// the tables below. An entry must hold no comma, tab or line break, because values are written
// without quotes.
constexpr std::string_view kFirstNames[] = {
    "James",   "Mary",      "Robert",  "Patricia", "John",    "Jennifer", "Michael", "Linda",
    "David",   "Elizabeth", "William", "Barbara",  "Richard", "Susan",    "Joseph",  "Jessica",
    "Thomas",  "Sarah",     "Carlos",  "Karen",    "Daniel",  "Lisa",     "Matthew", "Nancy",
    "Anthony", "Betty",     "Mark",    "Margaret", "Donald",  "Sandra",   "Steven",  "Ashley",
    "Paul",    "Kimberly",  "Andrew",  "Emily",    "Joshua",  "Donna",    "Kenneth", "Michelle",
    "Wei",     "Aisha",     "Hiroshi", "Priya",    "Mateo",   "Olga",     "Kwame",   "Ingrid",
};
// No entry may be empty: AddCustomer takes last[0] as the first character of the license number.
constexpr std::string_view kLastNames[] = {
    "Smith",       "Johnson",
    "Williams",    "Brown",
    "Jones",       "Garcia",
    "Miller",      "Davis",
    "Rodriguez",   "Martinez",
    "Hernandez",   "Lopez",
    "Gonzalez",    "Wilson",
    "Anderson",    "Thomas",
    "Taylor",      "Moore",
    "Jackson",     "Martin",
    "Lee",         "Perez",
    "Thompson",    "White",
    "Harris",      "Sanchez",
    "Clark",       "Ramirez",
    "Lewis",       "Robinson",
    "Walker",      "Young",
    "Allen",       "King",
    "Wright",      "Scott",
    "Torres",      "Nguyen",
    "Hill",        "Flores",
    "Okafor",      "Sandvik",
    "Kowalski",    "O'Brien",
    "Nakamura",    "Fitzgerald-Whitaker",
    "Castellanos",
};
constexpr std::string_view kStreetNames[] = {
    "Main",   "Oak",    "Pine",     "Maple",  "Cedar",  "Elm",       "Washington", "Lake",
    "Hill",   "Park",   "Walnut",   "Spring", "North",  "Ridge",     "Harbor",     "Lincoln",
    "Sunset", "Church", "Highland", "Mill",   "Quarry", "Jefferson", "Meadow",     "Forest",
};
constexpr std::string_view kStreetKinds[] = {
    "Street", "Avenue", "Road", "Lane", "Drive", "Court", "Boulevard", "Way", "Place", "Terrace",
};
// "Apt" stands twice, so it is drawn about two times in five.
constexpr std::string_view kUnits[] = {"Apt", "Suite", "Unit", "Apt", "Bldg"};
constexpr std::string_view kMailDomains[] = {
    "example.com", "example.net", "example.org", "mail.example.com", "post.example.net",
};

// Keeps a city's state, zip prefix and area code together, so that one draw gives an address that
// agrees with itself. The prefix is text because a number would lose the leading zero of "021".
struct Place {
  std::string_view city;
  std::string_view state;
  std::string_view zipPrefix;  // the first three digits of its zip codes
  std::string_view areaCode;
};
constexpr Place kPlaces[] = {
    {"Portland", "OR", "972", "503"},       {"Seattle", "WA", "981", "206"},
    {"Spokane", "WA", "992", "509"},        {"Chicago", "IL", "606", "312"},
    {"Springfield", "IL", "627", "217"},    {"Boston", "MA", "021", "617"},
    {"Worcester", "MA", "016", "508"},      {"New York", "NY", "100", "212"},
    {"Buffalo", "NY", "142", "716"},        {"Los Angeles", "CA", "900", "213"},
    {"San Francisco", "CA", "941", "415"},  {"San Diego", "CA", "921", "619"},
    {"Houston", "TX", "770", "713"},        {"Austin", "TX", "787", "512"},
    {"El Paso", "TX", "799", "915"},        {"Miami", "FL", "331", "305"},
    {"Orlando", "FL", "328", "407"},        {"Atlanta", "GA", "303", "404"},
    {"Denver", "CO", "802", "303"},         {"Phoenix", "AZ", "850", "602"},
    {"Minneapolis", "MN", "554", "612"},    {"Detroit", "MI", "482", "313"},
    {"Cleveland", "OH", "441", "216"},      {"Nashville", "TN", "372", "615"},
    {"Manchester", "NH", "031", "603"},     {"Burlington", "VT", "054", "802"},
    {"Salt Lake City", "UT", "841", "801"}, {"Albuquerque", "NM", "871", "505"},
    {"Anchorage", "AK", "995", "907"},      {"Honolulu", "HI", "968", "808"},
};

// The length counts the whole number: prefix, random digits and check digit.
struct CardKind {
  std::string_view name;
  std::string_view prefix;
  int length;
};
// Repeated names act as weights: of the seven rows, three names have two each and the last has
// one.
constexpr CardKind kCards[] = {
    {"Visa", "4", 16},
    {"Visa", "4", 16},
    {"MasterCard", "51", 16},
    {"MasterCard", "55", 16},
    {"American Express", "34", 15},
    {"American Express", "37", 15},
    {"Discover", "6011", 16},
};

// Runs parallel to kVendors: AddProduct uses one index for both, so the two tables need the same
// length and order. A category added without its vendor would let the index run past the end of
// kVendors.
constexpr std::string_view kCategories[] = {
    "Beverages",   "Snacks",       "Dairy",        "Bakery",
    "Produce",     "Frozen Foods", "Household",    "Health and Beauty",
    "Hardware",    "Stationery",   "Pet Supplies", "Toys",
    "Electronics",
};
// AddProduct draws from this table, kNouns and kSizes independently, so odd mixtures such as
// "Spicy batteries 1 gal" are normal. The longest description is 12 + 1 + 12 + 1 + 10 = 36
// characters; check the field's size before adding longer entries.
constexpr std::string_view kAdjectives[] = {
    "Organic", "Classic", "Deluxe", "Family size", "Low fat", "Extra strong", "Unscented",
    "Spicy",   "Whole",   "Mini",   "Premium",     "Value",   "Sugar free",   "Rechargeable",
};
constexpr std::string_view kNouns[] = {
    "cola",   "spring water", "potato chips", "peanuts",   "milk",      "yogurt",    "bagels",
    "apples", "ice cream",    "paper towels", "shampoo",   "batteries", "notebook",  "cat food",
    "puzzle", "light bulbs",  "coffee beans", "green tea", "crackers",  "dish soap",
};
constexpr std::string_view kSizes[] = {
    "12 oz", "1 l", "8 oz", "6 pack", "1 gal", "500 g", "2 lb", "24 ct", "AA 4 pack", "100 sheets",
};
constexpr std::string_view kVendors[] = {
    "Coastal Beverage Co", "Crunch Foods",       "Valley Dairy",     "Sunrise Bakery",
    "Green Acres Farms",   "Polar Frozen Goods", "CleanHome Supply", "Bright Smile Labs",
    "Ironwood Hardware",   "Paper Trail Inc",    "Happy Paws Ltd",   "Toy Harbor",
    "Volt Electronics",
};

// The fields the generator makes, by their ordinals in data/customer.schema and
// data/product.schema.
enum CustomerField {
  kName,
  kAddress1,
  kAddress2,
  kCity,
  kState,
  kZip,
  kPhone1,
  kPhone2,
  kDriversLicense,
  kLicenseState,
  kCardNumber,
  kCardExpires,
  kCardType,
};
enum ProductField {
  kCategory = 0,
  kDescription = 1,
  kQuantity = 2,
  kCost = 4,
  kPrice = 5,
  kVendor = 7,
  kBarcode = 9,
};

// One generated record: the value of each field, by ordinal (empty where none is made).
using Record = std::vector<std::string>;

void AddDigits(std::string& out, Random& random, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + random.Below(10)));
}

// The width is a minimum filled with zeros: 7 with width 2 gives "07", 123 stays "123", and the
// default of 0 adds no padding.
void AddNumber(std::string& out, long long value, int width = 0) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lld", width, value);
  out += text;
}

// Appends a card number of the kind with a valid Luhn check digit.
void AddCardNumber(std::string& out, Random& random, const CardKind& kind) {
  std::string digits(kind.prefix);
  // Leaves room for the prefix and the check digit: length 16 with prefix "6011" takes 16 - 1 - 4
  // = 11 random digits.
  AddDigits(digits, random, kind.length - 1 - static_cast<int>(kind.prefix.size()));
  int sum = 0;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts from the right, because doubling starts with the digit next to the check digit.
    // Counted from the left, the doubled places would differ between 15-digit and 16-digit
    // numbers.
    int d = digits[digits.size() - 1 - i] - '0';
    if (i % 2 == 0) {
      d *= 2;
      // The same as adding the product's two digits: 8 doubles to 16, and 16 - 9 = 7 = 1 + 6.
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  // Brings the total to a multiple of ten: a sum of 67 gives 3. The outer % 10 turns the 10 that a
  // sum of 70 would give into 0, so one digit is pushed.
  digits.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
  out += digits;
}

void AddPhone(std::string& out, Random& random, std::string_view areaCode) {
  out += areaCode;
  out += "-555-";
  // Padded to four places, so 100 becomes "0100".
  AddNumber(out, random.Between(100, 9999), 4);
}

// Lowers ASCII letters independently of the locale and drops spaces and apostrophes, so "O'Brien"
// becomes "obrien"; a hyphen stays.
void AddLowered(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == ' ' || c == '\'') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
}

// Fills the customer fields of record, which holds at least the 13 of data/customer.schema.
void MakeCustomer(Record& record, Random& random) {
  const std::string_view first = random.Pick(kFirstNames);
  const std::string_view last = random.Pick(kLastNames);
  const Place& place = kPlaces[random.Below(std::size(kPlaces))];
  // Customer Name
  std::string* out = &record[kName];
  *out += first;
  out->push_back(' ');
  if (random.Chance(30)) {
    out->push_back(static_cast<char>('A' + random.Below(26)));
    *out += ". ";
  }
  *out += last;
  // Address #1
  out = &record[kAddress1];
  AddNumber(*out, random.Between(1, 9999));
  out->push_back(' ');
  *out += random.Pick(kStreetNames);
  out->push_back(' ');
  *out += random.Pick(kStreetKinds);
  // Address #2 or e-mail: half an address, a third unit numbers, the rest empty
  out = &record[kAddress2];
  const uint32_t second = random.Below(6);
  if (second < 3) {
    AddLowered(*out, first);
    out->push_back('.');
    AddLowered(*out, last);
    if (random.Chance(40)) AddNumber(*out, random.Between(1, 99));
    out->push_back('@');
    *out += random.Pick(kMailDomains);
  } else if (second < 5) {
    *out += random.Pick(kUnits);
    out->push_back(' ');
    AddNumber(*out, random.Between(1, 999));
    if (random.Chance(30)) out->push_back(static_cast<char>('A' + random.Below(6)));
  }
  // City, State, Zip
  record[kCity] += place.city;
  record[kState] += place.state;
  out = &record[kZip];
  *out += place.zipPrefix;
  AddDigits(*out, random, 2);
  if (random.Chance(20)) {
    out->push_back('-');
    AddDigits(*out, random, 4);
  }
  // Phone #1, Phone #2 (often empty)
  AddPhone(record[kPhone1], random, place.areaCode);
  if (random.Chance(45)) AddPhone(record[kPhone2], random, place.areaCode);
  // Driver's License: the initial of the last name and seven or eight digits; License State is
  // mostly the state of the address
  out = &record[kDriversLicense];
  out->push_back(last[0]);
  AddDigits(*out, random, random.Chance(50) ? 7 : 8);
  record[kLicenseState] +=
      random.Chance(90) ? place.state : kPlaces[random.Below(std::size(kPlaces))].state;
  // Credit Card #, Expiration Date "MM/YY", Credit Card Type
  const CardKind& card = kCards[random.Below(std::size(kCards))];
  AddCardNumber(record[kCardNumber], random, card);
  out = &record[kCardExpires];
  AddNumber(*out, random.Between(1, 12), 2);
  out->push_back('/');
  AddNumber(*out, random.Between(25, 32), 2);
  record[kCardType] += card.name;
}

// Appends a UPC-A barcode: 11 digits and the check digit.
void AddBarcode(std::string& out, Random& random) {
  std::string digits;
  AddDigits(digits, random, 11);
  int sum = 0;
  // Weights 3 and 1 alternate from the left, starting with 3. For 12345678901 the sum is 26 * 3 +
  // 20 = 98, so the check digit is 2.
  for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 3 : 1);
  digits.push_back(static_cast<char>('0' + (10 - sum % 10) % 10));
  out += digits;
}

// Works in whole cents so that no binary fraction is rounded on the way: 1005 gives "10.05".
// Requires cents >= 0, because % keeps the sign and would put a minus after the point.
void AddCents(std::string& out, long long cents) {
  AddNumber(out, cents / 100);
  out.push_back('.');
  AddNumber(out, cents % 100, 2);
}

// Fills the product fields of record, which holds at least the 10 of data/product.schema up to
// the barcode.
void MakeProduct(Record& record, Random& random) {
  const size_t category = random.Below(std::size(kCategories));
  record[kCategory] += kCategories[category];
  std::string& description = record[kDescription];
  description += random.Pick(kAdjectives);
  description.push_back(' ');
  description += random.Pick(kNouns);
  description.push_back(' ');
  description += random.Pick(kSizes);
  AddBarcode(record[kBarcode], random);
  AddNumber(record[kQuantity], random.Between(0, 999));
  const long long cost = random.Between(10, 50000);  // 0.10 to 500.00
  AddCents(record[kCost], cost);
  AddCents(record[kPrice],
           cost + cost * random.Between(10, 120) / 100);  // a markup of 10 % to 120 %
  record[kVendor] += random.Chance(85) ? kVendors[category] : random.Pick(kVendors);
}

// Appends the line of a record: the fields the page's boxes feed, in the boxes' order.
void AddLine(std::string& out, const Record& record, const quorvane::ImportProfile& page,
             char delimiter) {
  for (size_t i = 0; i < page.mapping.size(); ++i) {
    if (i > 0) out.push_back(delimiter);
    out += record[static_cast<size_t>(page.mapping[i].ordinal)];
  }
}

int Usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "quorvane-bench-generate: %s\n", problem);
  std::fputs(
      "usage: quorvane-bench-generate customers|products [--lines N] [--seed S] [--tab] "
      "[--quoted] FILE\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> positional;
  long long lines = 1000;
  uint64_t seed = 20240601;
  char delimiter = ',';
  bool quoted = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if ((arg == "--lines" || arg == "--seed") && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long long value = std::strtoull(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0') return Usage("--lines and --seed take a number");
      if (arg == "--lines") {
        lines = static_cast<long long>(value);
      } else {
        seed = value;
      }
    } else if (arg == "--tab") {
      delimiter = '\t';
    } else if (arg == "--quoted") {
      quoted = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option");
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return Usage("expected a page and a FILE");
  const bool customers = positional[0] == "customers";
  if (!customers && positional[0] != "products") return Usage("the page is customers or products");

  const std::string path(positional[1]);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::perror(path.c_str());
    return 1;
  }
  Random random(seed ^ (customers ? 0 : 0x5DEECE66DULL));
  std::string block;
  block.reserve(1 << 20);
  const quorvane::ImportProfile& page =
      customers ? quorvane::CustomerProfile : quorvane::ProductProfile;
  // A slot for every field a box feeds and every field the generator makes.
  size_t fields = customers ? kCardType + 1 : kBarcode + 1;
  for (const quorvane::MappingEntry& box : page.mapping) {
    fields = std::max(fields, static_cast<size_t>(box.ordinal) + 1);
  }
  Record record(fields);
  std::string one;
  for (long long line = 0; line < lines; ++line) {
    for (std::string& value : record) value.clear();
    if (customers) {
      MakeCustomer(record, random);
    } else {
      MakeProduct(record, random);
    }
    one.clear();
    AddLine(one, record, page, delimiter);
    if (quoted) {
      block.push_back('"');
      for (const char c : one) {
        if (c == delimiter) {
          block += "\"";
          block.push_back(delimiter);
          block.push_back('"');
        } else {
          if (c == '"') block.push_back('"');
          block.push_back(c);
        }
      }
      block.push_back('"');
    } else {
      block += one;
    }
    block += "\r\n";
    if (block.size() >= (1 << 20) - 512 || line + 1 == lines) {
      if (std::fwrite(block.data(), 1, block.size(), file) != block.size()) {
        std::perror(path.c_str());
        std::fclose(file);
        return 1;
      }
      block.clear();
    }
  }
  if (std::fclose(file) != 0) {
    std::perror(path.c_str());
    return 1;
  }
  return 0;
}
