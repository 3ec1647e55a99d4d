// The mapping of columns to a page's fields (ColumnMapping): from a spreadsheet's titles, as the
// boxes the import reads, in the --columns form both ways, one column per field; the reading a
// file's first bytes suggest; and mappings saved by name, with their readings, in the user's
// configuration.
#include <QSettings>

#include "AssistantTestSupport.h"
#include "assistant/ColumnMapping.h"
#include "assistant/ReadingGuess.h"
#include "assistant/SavedMappings.h"
#include "import/SplitLine.h"

namespace quorvane::testing {
namespace {

// The names stand in entry order, the numbers EntryOf gives below: NAME is 0, ADDRESS1 is 1, CITY
// is 3 and ZIP is 5.
const std::vector<std::string> kCustomerFields = {
    "NAME",   "ADDRESS1",   "ADDRESS2", "CITY",       "STATE",       "ZIP",     "PHONE1",
    "PHONE2", "DRIVERSLIC", "LICSTATE", "CARDNUMBER", "CARDEXPIRES", "CARDTYPE"};

class MappingTest : public QObject {
  Q_OBJECT

 private slots:
  // Columns count from 0 in EntryOf and Set but from 1 in BoxText and ColumnsText, so the first
  // title shows as 1.
  void titlesMapByCaptionOrFieldName() {
    ColumnMapping mapping(CustomerProfile);
    // A spreadsheet's export: captions in other spellings, a field name, a title of no field.
    mapping.SetFromTitles(
        SplitLine("\xef\xbb\xbf\"Customer Name\",Notes,ADDRESS #1,zip,city,Name", ','),
        kCustomerFields);
    QCOMPARE(mapping.EntryOf(0), 0);  // Customer Name (the byte-order mark and quotes dropped)
    QCOMPARE(mapping.EntryOf(1), ColumnMapping::kNone);
    QCOMPARE(mapping.EntryOf(2), 1);                     // Address #1
    QCOMPARE(mapping.EntryOf(3), 5);                     // Zip
    QCOMPARE(mapping.EntryOf(4), 3);                     // City
    QCOMPARE(mapping.EntryOf(5), ColumnMapping::kNone);  // NAME is fed by column 1 already
    QCOMPARE(mapping.BoxText("Edit1"), std::string("1"));
    QCOMPARE(mapping.BoxText("Edit6"), std::string("4"));
    QCOMPARE(mapping.BoxText("Edit3"), std::string());
    // One place per entry, holding the column that feeds it: entry 0 from column 1, entry 1 from
    // column 3, entry 3 from column 5 and entry 5 from column 4. Entries 2 and 4 have no column
    // and stay empty, and nothing follows the last entry that is fed.
    QCOMPARE(mapping.ColumnsText(), std::string("1,3,,5,,4"));
    // Products: field names of the product table are not the customers'.
    ColumnMapping products(ProductProfile);
    products.SetFromTitles(SplitLine("Barcode\tDescription\tSales Price", '\t'), {});
    // Description feeds entry 1, Barcode entry 2 and Sales Price entry 5; the list of field names
    // is empty here, so the titles match without it.
    QCOMPARE(products.ColumnsText(), std::string(",2,1,,,3"));
  }

  void oneColumnPerField() {
    ColumnMapping mapping(CustomerProfile);
    mapping.Set(2, 0);
    mapping.Set(4, 0);  // NAME moves from column 3 to column 5
    // An entry has one column at most, so giving it to a second column releases the first.
    QCOMPARE(mapping.EntryOf(2), ColumnMapping::kNone);
    QCOMPARE(mapping.ColumnOf(0), 4);
    mapping.Set(4, 3);  // column 5 feeds CITY instead; NAME is fed by none
    QCOMPARE(mapping.ColumnOf(0), ColumnMapping::kNone);
    QCOMPARE(mapping.ColumnsText(), std::string(",,,5"));
    mapping.Set(4, ColumnMapping::kNone);
    QCOMPARE(mapping.ColumnsText(), std::string());
  }

  void columnsTextBothWays_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("again");
    QTest::newRow("plain") << "1,2,3" << true << "1,2,3";
    QTest::newRow("gaps") << ",,7,,1" << true << ",,7,,1";
    // Empty places after the last number are dropped when the text is written again, so it comes
    // back shorter.
    QTest::newRow("trailing empties") << "1,," << true << "1";
    QTest::newRow("empty") << "" << true << "";
    // Column numbers start at 1 in this form, so the 0 refuses the whole text, the valid 1 after
    // it included.
    QTest::newRow("zero") << "0,1" << false << "";
    QTest::newRow("words") << "x" << false << "";
    QTest::newRow("spaces") << " 1" << false << "";
    QTest::newRow("too many") << "1,2,3,4,5,6,7,8,9,10,11,12,13,14" << false << "";
  }
  void columnsTextBothWays() {
    QFETCH(QString, text);
    QFETCH(bool, taken);
    QFETCH(QString, again);
    ColumnMapping mapping(CustomerProfile);
    QCOMPARE(mapping.SetFromColumnsText(text.toStdString()), taken);
    // The mapping starts empty and a refused text must leave it so, even when valid numbers stand
    // before the error.
    QCOMPARE(QString::fromStdString(mapping.ColumnsText()), again);
  }

  void readingGuessed_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("spreadsheet");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<bool>("header");
    // The encoding travels as an int, which the test table can hold and print without any support
    // for the enum.
    QTest::addColumn<int>("encoding");
    const int asIs = static_cast<int>(TextEncoding::kAsIs);
    const int utf8 = static_cast<int>(TextEncoding::kUtf8);
    const int cp1252 = static_cast<int>(TextEncoding::kWindows1252);
    QTest::newRow("comma, no titles")
        << QByteArray("Ann,Boston\r\nBob,Salem\r\n") << false << ',' << false << asIs;
    // Two titles of three are known, which is enough for a header, and the comma in the first data
    // line does not outweigh the tabs.
    QTest::newRow("tab with titles")
        << QByteArray("Customer Name\tCity\tNotes\r\nAnn, Jr.\tBoston\tx\r\nBob\tSalem\ty\r\n")
        << false << '\t' << true << asIs;
    // Split at commas the three lines have 3, 2 and 1 columns, split at tabs they have 2 each; the
    // tab wins although the first line holds more commas.
    QTest::newRow("commas inside tab columns")
        << QByteArray("a,b,c\td\r\ne\tf,g\r\nh\ti\r\n") << false << '\t' << false << asIs;
    QTest::newRow("titles by field name")
        << QByteArray("NAME,CITY,X\r\na,b,c\r\n") << false << ',' << true << asIs;
    // Only Name is known among the three titles, so the first line counts as data.
    QTest::newRow("half the titles unknown")
        << QByteArray("Name,Owner,Tax code\r\na,b,c\r\n") << false << ',' << false << asIs;
    QTest::newRow("a spreadsheet's export: LF, quotes, UTF-8")
        << QByteArray("\xef\xbb\xbf\"Customer Name\",\"City\"\n\"M\xc3\xbcller, Jo\",Bonn\n")
        << true << ',' << true << utf8;
    // The byte 0xC4 followed by a plain letter is not valid UTF-8, so the text is read as 8-bit.
    // The decimal commas lose to the semicolons, and no title is a customer field, so there is no
    // header.
    QTest::newRow("European: semicolons, 8-bit")
        << QByteArray("Kategorie;Beschreibung;Preis\r\nObst;\xc4pfel;1,20\r\nObst;Birnen;2,50\r\n")
        << false << ';' << false << cp1252;
    QTest::newRow("vertical bars")
        << QByteArray("a|b|c\r\nd|e|f\r\n") << false << '|' << false << asIs;
  }
  void readingGuessed() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, spreadsheet);
    QFETCH(char, delimiter);
    QFETCH(bool, header);
    QFETCH(int, encoding);
    const SourceReading guess = GuessReading(bytes.toStdString(), CustomerProfile, kCustomerFields);
    QCOMPARE(guess.rules == LineRules::kCsv, spreadsheet);
    QCOMPARE(guess.delimiter, delimiter);
    QCOMPARE(guess.header, header);
    QCOMPARE(static_cast<int>(guess.encoding), encoding);
  }

  void mappingsSavedByNamePerPage() {
    TempDir dir;
    const QString file = QString::fromStdString(dir / "assistant.conf");
    {
      // These settings end with the block, and their destructor writes what is pending to the
      // file; the checks below then go through a second QSettings object.
      QSettings settings(file, QSettings::IniFormat);
      SavedMappings saved(settings);
      SourceReading spreadsheet;
      spreadsheet.rules = LineRules::kCsv;
      spreadsheet.delimiter = ';';
      spreadsheet.header = true;
      spreadsheet.encoding = TextEncoding::kLatin1;
      SourceReading tabs;
      tabs.delimiter = '\t';
      // QSettings takes a slash in a key for a group separator, so a name that holds one shows
      // that names come back whole and not as nested groups.
      saved.Save("customer", {"Acme / Supplies", "1,2,,4", tabs});
      saved.Save("customer", {"Zeta", "3", tabs});
      saved.Save("product", {"Acme / Supplies", ",1", SourceReading()});
      saved.Save("customer", {"Acme / Supplies", "2,1", spreadsheet});  // in place of the first
    }
    QSettings settings(file, QSettings::IniFormat);
    SavedMappings saved(settings);
    QCOMPARE(saved.Names("customer"), QStringList({"Acme / Supplies", "Zeta"}));
    QCOMPARE(saved.Names("product"), QStringList({"Acme / Supplies"}));
    const auto acme = saved.Find("customer", "Acme / Supplies");
    QVERIFY(acme.has_value());
    QCOMPARE(acme->columns, QString("2,1"));
    QVERIFY(acme->reading.rules == LineRules::kCsv);
    QCOMPARE(acme->reading.delimiter, ';');
    QCOMPARE(acme->reading.header, true);
    QVERIFY(acme->reading.encoding == TextEncoding::kLatin1);
    QCOMPARE(saved.Find("customer", "Zeta")->reading.delimiter, '\t');
    QVERIFY(saved.Find("customer", "Zeta")->reading.encoding == TextEncoding::kAsIs);
    // Names belong to a page: Zeta was saved for customer alone, so product does not find it.
    QCOMPARE(saved.Find("product", "Zeta").has_value(), false);
    saved.Remove("customer", "Acme / Supplies");
    QCOMPARE(saved.Names("customer"), QStringList({"Zeta"}));
    QCOMPARE(saved.Find("customer", "Zeta")->columns, QString("3"));
  }
};

// The class is registered as a side effect of initialising this constant; no other code here names
// it.
const bool registered = RegisterTestClass<MappingTest>();

}  // namespace
}  // namespace quorvane::testing

#include "MappingTest.moc"
