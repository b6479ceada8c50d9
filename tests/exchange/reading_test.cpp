// Reading vCard and CSV files as cards: each producer's sample, then each reading rule.
#include "exchange/csv_format.h"
#include "exchange_test_util.h"

namespace tessary::exchange::testing {
namespace {

// Reads each sample file and many small texts through Cards, which calls ReadAll and turns each
// contact into a card, then compares each card's name, mailing address and notes with expected
// values. The table-driven cases pass a label to SCOPED_TRACE, so a failure names its sample or
// rule. The damage tests pass a problems vector, which collects ReadProblem entries instead of
// failing the test, and check the card or row number, the line where it begins, and the message or
// its describe wording. Cards converts with the fixed time kNow, which a card with no creation
// date of its own receives.
struct ExpectedCard
{
    const char *name;
    const char *address;
    const char *notes;
};

void ExpectCards(const std::vector<CardValues> &cards, std::vector<ExpectedCard> expected)
{
    // ASSERT returns at once when the counts differ, so the loop never indexes past either vector.
    ASSERT_EQ(cards.size(), expected.size());
    for (std::size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE("card " + std::to_string(i + 1));
        EXPECT_EQ(cards[i].name, expected[i].name);
        EXPECT_EQ(cards[i].mailingAddress, expected[i].address);
        EXPECT_EQ(cards[i].notes, expected[i].notes);
    }
}

TEST(SampleFiles, EachProducerReadsAsCards)
{
    // Properties with no card field of their own go to the notes as "Label (types): value" lines
    // after any note text, joined by CRLF. When a contact has several addresses, one fills the
    // mailing address and the others become "Address (...)" lines in the notes.
    const struct
    {
        const char *file;
        Format format;
        std::vector<ExpectedCard> cards;
    } kCases[] = {
        {"desktop_mail_21.vcf",
         Format::VCard,
         {{"J\u00fcrgen M\u00fcller", "Hauptstra\u00dfe 5\r\n10115 Berlin\r\nDeutschland",
           "Met at the fair.\r\nAsk about the order; price in \u20ac.\r\n"
           "Phone (home): +49 30 1234567\r\nPhone (cell): +49 170 7654321\r\n"
           "E-mail: juergen@example.org"},
          {"Ren\u00e9 Dupont", "",
           "Organisation: Dupont & Fils, Ventes\r\nPhone (work, fax): +33 1 23 45 67 89"}}},
        {"phone_30.vcf",
         Format::VCard,
         {{"Aiko Nakamura", "Apt 4, Bldg B\r\n1-2-3 Sakura\r\nKita-ku\r\nTokyo 114-0001\r\nJapan",
           "Line one\r\nLine two with a comma, a semicolon; and a backslash \\ end continued "
           "after a fold\r\nPhone (cell): +81 90 1234 5678\r\nPhone (work): +81 3 1234 5678\r\n"
           "E-mail (home): aiko@example.jp\r\nBirthday: 1990-04-01"}}},
        {"webmail_30.vcf",
         Format::VCard,
         {{"Olivia Grant", "Grant Design\r\n1 Office Park, Suite 9\r\nLeeds LS1 4AP",
           "Address (Summer house): 12 Rose Lane, Bath BA1 1AA, United Kingdom\r\n"
           "Organisation: Grant Design\r\nTitle: Partner\r\n"
           "E-mail (Other): olivia@example.com\r\nWeb: https://example.com/olivia\r\n"
           "Categories: clients,design"}}},
        {"modern_40.vcf",
         Format::VCard,
         {{"Dr. Sam O'Neil", "Acme Labs\r\n42 Quantum Way\r\nSpringfield, IL 62701",
           "Prefers e-mail.\r\nAddress (home): 7 Elm St, Springfield\r\n"
           "Phone (cell): +1-555-555-0100"}}},
        {"webmail.csv",
         Format::Csv,
         {{"Lena Fischer", "Gartenweg 3\r\n80331 M\u00fcnchen\r\nGermany",
           "Call after 5pm.\r\nAllergic to cats.\r\nNickname: Lenny\r\nBirthday: 1985-07-14\r\n"
           "Group Membership: * myContacts\r\nE-mail (Home): lena@example.net\r\n"
           "Phone (Mobile): +49 151 2345678\r\nPhone (Work): +49 30 9876543\r\n"
           "Organisation: Fischer GmbH\r\nTitle: CEO\r\nWeb (Blog): https://example.net/lena"},
          {"Baker, Tom", "1 High St\r\nOxford OX1 1AA\r\nUK", "Group Membership: * myContacts"}}},
        {"desktop_mail.csv",
         Format::Csv,
         {{"Ana Silva", "Rua Augusta 10\r\n2\u00ba Esq\r\nLisboa 1100-048\r\nPortugal",
           "She said \"hi\", twice\r\n"
           "Address (work): Av. da Liberdade 1, Lisboa 1250-096, Portugal\r\n"
           "E-mail (primary): ana@example.pt\r\nE-mail (secondary): ana.silva@example.com\r\n"
           "Phone (home): +351 21 000 0000\r\nPhone (mobile): +351 91 000 0000\r\n"
           "Title: Engineer\r\nOrganisation: Ponte Lda"}}},
        {"spreadsheet_suite_1252.csv",
         Format::Csv,
         {{"Lef\u00e8vre, Mr. Fran\u00e7ois", "12 rue de la Paix\r\nParis 75002\r\nFrance",
           "Pr\u00e9f\u00e8re le caf\u00e9; pas de th\u00e9\r\nOrganisation: Caf\u00e9 "
           "Lef\u00e8vre\r\nPhone (mobile): +33 6 12 34 56 78\r\n"
           "E-mail: francois@example.fr"},
          {"Sm\u00f8rrebr\u00f8d A/S", "Vesterbro 1\r\nK\u00f8benhavn 1620\r\nDanmark",
           "Organisation: Sm\u00f8rrebr\u00f8d A/S"}}},
        {"tabs_utf16.csv",
         Format::Csv,
         {{"Zo\u00eb \u00c5ngstr\u00f6m", "Storgatan 1\r\nStockholm",
           "Tab\tinside\r\nE-mail: zoe@example.se"}}},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.file);
        ExpectCards(Cards(c.format, ReadSample(c.file)), c.cards);
    }
}

// One card's worth of vCard text for each reading rule, and the card it must become.
TEST(VCardRules, EachRuleReads)
{
    const struct
    {
        const char *rule;
        // N runs family;given;additional;prefix;suffix and reads as "Smith, Mr. John Q Jr.". ORG
        // parts are joined by ", ", and with no usable name ORG, then EMAIL, becomes the name
        // while still giving its notes line. 2.1 bare parameters and repeated or quoted TYPE
        // values are all gathered into the label, and a grouped X-ABLabel replaces the type.
        std::string text;
        // The pref ADR becomes the mailing address, and another ADR's grouped LABEL replaces its
        // parts in the notes line. Address parts stack as on an envelope: PO box, extended, each
        // comma part of the street, then "Town, ST 12345", then country. In a 4.0 LABEL parameter,
        // ^' gives a quote, ^^ a caret and ^n CRLF.
        ExpectedCard card;
    } kCases[] = {
        {"byte-order mark and LF",
         "\xEF\xBB\xBF"
         "BEGIN:VCARD\nVERSION:3.0\nFN:Ann\nEND:VCARD\n",
         {"Ann", "", ""}},
        {"lower-case names, no final line break",
         "begin:vcard\r\nversion:3.0\r\nfn:Ann\r\nnote:x\r\nend:vcard",
         {"Ann", "", "x"}},
        {"folded with a tab and a blank",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:An\r\n\tn\r\nNOTE:ab\r\n  c\r\nEND:VCARD\r\n",
         {"Ann", "", "ab c"}},
        {"2.1 folds keep their blank",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann\r\nNOTE:one\r\n two\r\nEND:VCARD\r\n",
         {"Ann", "", "one two"}},
        {"escapes in 3.0",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\\, B\\; C\\\\D\r\nNOTE:1\\n2\\N3\r\nEND:VCARD\r\n",
         {"A, B; C\\D", "", "1\r\n2\r\n3"}},
        {"2.1 escapes only the semicolon",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:C:\\new\r\nN:a\\;b;c\r\nEND:VCARD\r\n",
         {"C:\\new", "", ""}},
        {"N when there is no FN",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;Q;Mr.;Jr.\r\nEND:VCARD\r\n",
         {"Smith, Mr. John Q Jr.", "", ""}},
        {"organisation when there is no name",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nORG:Acme;Sales\r\nEND:VCARD\r\n",
         {"Acme, Sales", "", "Organisation: Acme, Sales"}},
        {"e-mail when there is nothing else",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:a@example.org\r\nEND:VCARD\r\n",
         {"a@example.org", "", "E-mail: a@example.org"}},
        {"2.1 bare parameters",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann\r\nTEL;WORK;PREF;VOICE:1\r\nEND:VCARD\r\n",
         {"Ann", "", "Phone (work): 1"}},
        {"repeated and quoted TYPE parameters",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nTEL;TYPE=home;TYPE=\"fax,x-own\":1\r\nEND:"
         "VCARD\r\n",
         {"Ann", "", "Phone (home, fax, x-own): 1"}},
        {"quoted-printable with soft breaks and CHARSET",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Ren=E9=\r\n"
         " Dupont=\r\n\r\nEND:VCARD\r\n",
         {"Ren\u00e9 Dupont", "", ""}},
        {"quoted-printable as a bare parameter, UTF-8 assumed",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;QUOTED-PRINTABLE:Zo=C3=AB\r\nEND:VCARD\r\n",
         {"Zo\u00eb", "", ""}},
        {"Windows-1252 bytes without CHARSET",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ren\xE9\r\nEND:VCARD\r\n",
         {"Ren\u00e9", "", ""}},
        {"group label names the kind",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nitem1.TEL:1\r\nitem1.X-ABLabel:Boat\r\n"
         "END:VCARD\r\n",
         {"Ann", "", "Phone (Boat): 1"}},
        {"grouped LABEL goes with its ADR",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nitem1.ADR:;;1 A St;X;;;\r\n"
         "item2.ADR;TYPE=pref:;;2 B St;Y;;;\r\nitem1.LABEL:One A Street\r\nEND:VCARD\r\n",
         {"Ann", "2 B St\r\nY", "Address: One A Street"}},
        {"address parts laid out as on an envelope",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nADR:PO Box 1;Floor 2;3 Main St,Rear;Town;"
         "ST;12345;Land\r\nEND:VCARD\r\n",
         {"Ann", "PO Box 1\r\nFloor 2\r\n3 Main St\r\nRear\r\nTown, ST 12345\r\nLand", ""}},
        {"4.0 LABEL with carets",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\n"
         "ADR;LABEL=\"a ^'b^' ^^c^nd\":;;x;;;;\r\nEND:VCARD\r\n",
         {"Ann", "a \"b\" ^c\r\nd", ""}},
        {"2.1 picture in unfolded base64 ending with a blank line",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann\r\nPHOTO;ENCODING=BASE64;TYPE=GIF:\r\n"
         "R0lGODlhAQABAIAAAAUEBAAAACwAAAAAAQABAAACAkQBADs=\r\nAAAA\r\n\r\nNOTE:after\r\n"
         "END:VCARD\r\n",
         {"Ann", "", "after"}},
        {"3.0 picture folded, 4.0 picture as a data URI",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nPHOTO;ENCODING=b:AAAA\r\n BBBB\r\n"
         "LOGO;VALUE=uri:data:image/png;base64,AAAA\r\nEND:VCARD\r\n",
         {"Ann", "", ""}},
        {"our own creation date is no note",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\nX-TESSARY-CREATED:2009-06-19T12:00:00\r\n"
         "X-OTHER:kept\r\nEND:VCARD\r\n",
         {"Ann", "", "X-OTHER: kept"}},
    };

    // Picture data is skipped. A 2.1 base64 value runs unfolded until a blank line, so "AAAA" is
    // not read as a property. X-TESSARY-CREATED goes to the creation date, while other X-
    // properties stay as notes lines.
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.rule);
        // Each text must give one card, and Cards fails the test on any read problem.
        ExpectCards(Cards(Format::VCard, c.text), {c.card});
    }
}

TEST(VCardRules, SeveralCardsJoinedAndTheirCreationDates)
{
    // A blank line and a second byte-order mark between joined files are skipped. The first card
    // keeps its own stamp down to milliseconds, and the second has none, so it gets kNow.
    const std::string text =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nX-TESSARY-CREATED:2009-06-19T12:00:00.250\r\n"
        "END:VCARD\r\n\r\n"
        "\xEF\xBB\xBF"  // files joined end to end: the second one's byte-order mark
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:B\r\nEND:VCARD\r\n";
    const auto cards = Cards(Format::VCard, text);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(FormatCreated(cards[0].dateCreated), "2009-06-19T12:00:00.250");
    EXPECT_EQ(cards[1].dateCreated, kNow);
}

// A card that cannot be read is reported where it begins; the cards around it are read.
TEST(VCardRules, DamagedCardsAreReportedAndTheOthersRead)
{
    const struct
    {
        const char *damage;
        std::string middle;
        std::size_t entry, line;
        const char *message;
    } kCases[] = {
        {"a line that is no property",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:B\r\nno colon here\r\nEND:VCARD\r\n", 2, 5,
         "line 8 is not a property: no colon here"},
        {"a quote left open in a parameter",
         "BEGIN:VCARD\r\nVERSION:4.0\r\nADR;LABEL=\"open:;;x;;;;\r\nEND:VCARD\r\n", 2, 5,
         "line 7 is not a property: ADR;LABEL=\"open:;;x;;;;"},
        {"no END before the next card", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:B\r\n", 2, 5,
         "no END:VCARD before the next card at line 8"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.damage);
        const std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n" + c.middle +
                                 "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:C\r\nEND:VCARD\r\n";
        std::vector<ReadProblem> problems;
        const auto cards = Cards(Format::VCard, text, &problems);
        // The damaged card is dropped whole, and the cards before and after it are read.
        ASSERT_EQ(cards.size(), 2u);
        EXPECT_EQ(cards[0].name, "A");
        EXPECT_EQ(cards[1].name, "C");
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].entry, c.entry);
        EXPECT_EQ(problems[0].line, c.line);
        EXPECT_EQ(problems[0].message, c.message);
    }
}

TEST(VCardRules, ACardCutOffByTheEndOfTheFileIsReported)
{
    std::vector<ReadProblem> problems;
    const auto cards =
        Cards(Format::VCard, "BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\n", &problems);
    ASSERT_EQ(cards.size(), 1u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].describe(Format::VCard),
              "card 2 at line 4: the file ends before END:VCARD");
}

TEST(CsvRules, EachRuleReads)
{
    // The header row picks the columns, and the separator may be a comma, semicolon or tab, with
    // the other two kept as text. FIRST_NAME and last-name give "Li, Jo". Bytes that are not UTF-8
    // are read as Windows-1252, so E9 is é and 80 is €. A field with no header gets "Column N",
    // and an unknown header labels its line.
    const struct
    {
        const char *rule;
        std::string text;
        std::vector<ExpectedCard> cards;
    } kCases[] = {
        {"quotes doubled, separators and line breaks inside quotes",
         "Name,Notes\r\n\"Doe, \"\"JD\"\" J\",\"a,b\r\nc\"\r\n",
         {{"Doe, \"JD\" J", "", "a,b\r\nc"}}},
        {"semicolons", "Name;Notes\nA;x,y\nB;z\n", {{"A", "", "x,y"}, {"B", "", "z"}}},
        {"tabs", "Name\tNotes\nA\tx;y,z\n", {{"A", "", "x;y,z"}}},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBFName\n\xC3\xA9t\xC3\xA9\n",
         {{"\u00e9t\u00e9", "", ""}}},
        {"Windows-1252 when the bytes are not UTF-8",
         "Name\n\xE9t\xE9 \x80\n",
         {{"\u00e9t\u00e9 \u20ac", "", ""}}},
        {"blank lines are no rows, a missing last line break is no fault",
         "Name\n\nA\n\n\nB",
         {{"A", "", ""}, {"B", "", ""}}},
        {"header names in any case and punctuation",
         "FIRST_NAME,last-name,E-Mail Address\nJo,Li,j@x\n",
         {{"Li, Jo", "", "E-mail: j@x"}}},
        {"fields past the header are kept", "Name\nA,extra\n", {{"A", "", "Column 2: extra"}}},
        {"unknown columns become labelled lines",
         "Name,Shoe Size\nA,44\n",
         {{"A", "", "Shoe Size: 44"}}},
        {"our own columns",
         "Name,Mailing Address,Notes,Created\nA,\"1 St\r\nTown\",n,2009-06-19T12:00:00\n",
         {{"A", "1 St\r\nTown", "n"}}},
        {"a quote inside an unquoted field is text", "Name\nO\"Neil\n", {{"O\"Neil", "", ""}}},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.rule);
        ExpectCards(Cards(Format::Csv, c.text), c.cards);
    }
}

TEST(CsvRules, AQuoteNeverClosedIsReportedWithItsRow)
{
    std::vector<ReadProblem> problems;
    const auto cards = Cards(Format::Csv, "Name,Notes\nA,x\nB,\"open\nC,y\n", &problems);
    ASSERT_EQ(cards.size(), 1u);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].describe(Format::Csv),
              "row 2 at line 3: a quoted field that begins at line 3 is never closed");
}

}  // namespace
}  // namespace tessary::exchange::testing
