// SCORES, STANDINGS and MAIL: what the writers put on the wire, the
// authenticator, and the bodies the parser refuses whole.
#include <gtest/gtest.h>

#include <cstdio>

#include "league/body.h"

namespace {

// The sender is point 0 of 21:1/101, which the writer puts on the wire as plain "21:1/101". A
// higher score comes first and the names contain spaces, so a reader has to split board from
// handle at the bar.
LeagueBody scores_body() {
  LeagueBody b;
  b.kind = BodyKind::scores;
  b.league = "TORVAL01";
  b.from = FtnAddress{21, 1, 101, 0};
  b.sequence = 7;
  b.scores = {{900, "Pixel Palace", "Zed"}, {40, "The NET Zone", "Net Nanny"}};
  b.date = "2026-12-22";
  return b;
}

// Rows run from rank 1 upwards without a gap, because the parser refuses a table whose first row
// has rank 2. Every address in the rows also has a member line giving its BBS name.
LeagueBody standings_body() {
  LeagueBody b;
  b.kind = BodyKind::standings;
  b.league = "TORVAL01";
  b.from = FtnAddress{21, 1, 100, 0};
  b.sequence = 3;
  b.boards = {{1, 900, {21, 1, 101, 0}, "Pixel Palace", "Zed"}, {2, 12, {21, 1, 100, 0}, "Hub Castle", "Hubby"}};
  b.members = {{{21, 1, 100, 0}, "The Hub BBS"}, {{21, 1, 101, 0}, "Member Board"}};
  return b;
}

// The bytes climb in steps of 7 (1, 8, 15 and so on), so neighbours differ and a key read in the
// wrong order or cut short gives another authenticator.
const LeagueKey kKey = [] {
  LeagueKey k;
  for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<unsigned char>(i * 7 + 1);
  return k;
}();

// Text lines with the END line their CRC calls for, and no AUTH line.
std::string unsigned_text(const std::string& lines) {
  // "END ", eight hex digits, the CR and the terminating NUL take 14 bytes, so 24 leaves room.
  char end[24];
  // The CRC covers all that stands before END, and %08x keeps its leading zeros, so the field is
  // eight digits for every value.
  std::snprintf(end, sizeof end, "END %08x\r", crc32(lines));
  return lines + end;
}

// Text lines with the AUTH line under kKey and the END line.
std::string signed_text(const std::string& lines) {
  // The order matters: the authenticator is taken over the lines alone, and the CRC then covers
  // those lines and the AUTH line too.
  return unsigned_text(lines + "AUTH " + authenticate(lines, kKey) + "\r");
}

// A letter from 21:1/101 passed on by 21:1/100, so both from and relayed_from are set. The subject
// and the text hold a '|', which is refused only in names; the empty line and the leading blanks
// must survive the trip.
LeagueBody mail_body() {
  LeagueBody b;
  b.kind = BodyKind::mail;
  b.league = "TORVAL01";
  b.from = FtnAddress{21, 1, 100, 0};
  b.sequence = 9;
  b.relayed_from = FtnAddress{21, 1, 101, 0};
  b.from_board = "Pixel Palace";
  b.from_handle = "Zed";
  b.to = FtnAddress{21, 1, 102, 0};
  b.to_board = "The NET Zone";
  b.to_handle = "Net Nanny";
  b.subject = "Truce | or war?";
  b.text = {"Your modems are mine.", "", "  -- Zed |07 ~UF"};
  return b;
}

// 0xCBF43926 is the standard check value for "123456789". The second argument is the CRC so far,
// so text taken in pieces gives the same result as in one go, and no text at all gives 0.
TEST(LeagueCrc, IsZlibsCrc32) {
  EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(crc32("56789", crc32("1234")), 0xCBF43926u);
  EXPECT_EQ(crc32(""), 0u);
  // Longer than a step of eight, and continued from any point.
  const std::string fox = "The quick brown fox jumps over the lazy dog";
  // The text is 43 characters long, so cuts 0 and 43 leave one piece empty, while 7, 8 and 9 fall
  // on either side of a step of eight.
  for (size_t cut : {0, 1, 7, 8, 9, 16, 43}) EXPECT_EQ(crc32(fox.substr(cut), crc32(fox.substr(0, cut))), 0x414FA339u) << cut;
}

// The header gives the format, league, kind, sender and sequence. The S lines follow in the order
// of the vector, and the date closes the body before AUTH and END.
TEST(LeagueBodies, ScoresAsTheyTravel) {
  EXPECT_EQ(write_body(scores_body(), kKey), signed_text("TORVAL 2 TORVAL01 SCORES 21:1/101 7\r"
                                                   "S 900 Pixel Palace|Zed\r"
                                                   "S 40 The NET Zone|Net Nanny\r"
                                                   "D 2026-12-22\r"));
}

// The O line stands before F and T. An empty text line travels as a bare "L" without a blank after
// it; otherwise one blank follows the L, and any more belong to the text, as in the last line.
TEST(LeagueBodies, MailAsItTravels) {
  EXPECT_EQ(write_body(mail_body(), kKey), signed_text("TORVAL 2 TORVAL01 MAIL 21:1/100 9\r"
                                                       "O 21:1/101\r"
                                                       "F Pixel Palace|Zed\r"
                                                       "T 21:1/102 The NET Zone|Net Nanny\r"
                                                       "J Truce | or war?\r"
                                                       "L Your modems are mine.\r"
                                                       "L\r"
                                                       "L   -- Zed |07 ~UF\r"));
}

// The authenticator covers every line before it, under the one key.
TEST(LeagueBodies, AuthenticatorProvesTheKey) {
  // parse_body takes no key: it hands back the signed lines and the AUTH value, and the caller
  // must pass them to authentic() with the sender's key. A body that parses is therefore not yet
  // proven.
  LeagueBody got;
  std::string why;
  ASSERT_TRUE(parse_body(write_body(scores_body(), kKey), got, why)) << why;
  EXPECT_TRUE(authentic(got.signed_text, got.auth, kKey));
  LeagueKey other = kKey;
  // One flipped bit in the last byte must be enough, which shows that the key is used to its end.
  other[31] ^= 1;
  EXPECT_FALSE(authentic(got.signed_text, got.auth, other));
  EXPECT_FALSE(authentic(got.signed_text + "S 1 B|h\r", got.auth, kKey));
  // The value keeps its length of 64, but its last character is no hex digit.
  EXPECT_FALSE(authentic(got.signed_text, got.auth.substr(0, 63) + "x", kKey));
  // RFC 4231, test case 2: "Jefe" over "what do ya want for nothing?", padded to 32 bytes.
  LeagueKey jefe{'J', 'e', 'f', 'e'};
  // HMAC fills a short key with zeros up to the hash's block size, so the four letters followed by
  // zeros give the digest published for the four letters alone.
  EXPECT_EQ(authenticate("what do ya want for nothing?", jefe),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(LeagueBodies, EveryKindReadsBackWhatWasWritten) {
  // Fields a kind does not carry are compared too: they must come back as a fresh LeagueBody has
  // them, so a SCORES body yields no boards and no mail text.
  for (const LeagueBody& b : {scores_body(), standings_body(), mail_body()}) {
    LeagueBody got;
    std::string why;
    ASSERT_TRUE(parse_body(write_body(b, kKey), got, why)) << why;
    EXPECT_EQ(got.kind, b.kind);
    EXPECT_EQ(got.league, b.league);
    EXPECT_EQ(got.from, b.from);
    EXPECT_EQ(got.sequence, b.sequence);
    EXPECT_EQ(got.scores, b.scores);
    EXPECT_EQ(got.date, b.date);
    EXPECT_EQ(got.boards, b.boards);
    EXPECT_EQ(got.members, b.members);
    EXPECT_EQ(got.relayed_from, b.relayed_from);
    EXPECT_EQ(got.from_board + got.from_handle + got.to_board + got.to_handle, b.from_board + b.from_handle + b.to_board + b.to_handle);
    EXPECT_EQ(got.to, b.to);
    EXPECT_EQ(got.subject, b.subject);
    EXPECT_EQ(got.text, b.text);
  }
}

// Kludges stand anywhere and count for nothing, a tosser's ^AVia lines
// follow END, and CR LF line ends are read as CR.
TEST(LeagueBodies, KludgesAndLineEndsFromTossers) {
  std::string text = write_body(scores_body(), kKey);
  std::string with = "\x01INTL 21:1/100 21:1/101\r" + text.substr(0, 40) + "\r\x01PID: x\r";
  with = "\x01INTL 21:1/100 21:1/101\r" + text;
  // The kludge goes between two score lines after the CRC was worked out, so the parser must leave
  // it out of the sum or refuse the body.
  with.insert(with.find("S 40"), "\x01PID: Torval\r");
  // Ordinary text in this place is refused as "text after END"; only a kludge may stand here.
  with += "\x01Via 21:1/101 @20261222.064225 CrashMail II/Linux 1.7\r";
  LeagueBody got;
  std::string why;
  EXPECT_TRUE(parse_body(with, got, why)) << why;
  EXPECT_EQ(got.scores.size(), 2u);
  std::string crlf;
  // The CRC was taken over lines ending in CR alone, so the parser has to drop each LF before it
  // checks the sum. An LF without a CR before it is refused as a control byte.
  for (char c : text) crlf += c == '\r' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(parse_body(crlf, got, why)) << why;
}

// Names the parser would refuse are mended by the writer instead: a control byte becomes a blank,
// a '|' becomes '!', an empty name becomes "?", and what is too long is cut. Otherwise one odd
// name would cost the league the whole body.
TEST(LeagueBodies, WritersCleanAndCutNames) {
  LeagueBody b = scores_body();
  b.scores = {{1, "Evil\x1b[2J|Board", std::string(35, 'h')}, {4000000000u, std::string(35, 'B'), std::string(35, 'h')}, {3, "", "x"}};
  std::string text = write_body(b, kKey);
  LeagueBody got;
  std::string why;
  ASSERT_TRUE(parse_body(text, got, why)) << why << "\n" << text;
  EXPECT_EQ(got.scores[0].board, "Evil [2J!Board");
  EXPECT_EQ(got.scores[0].handle, std::string(35, 'h'));
  // 35 + 35 characters of names do not fit a line of 79 beside "S 4000000000 ".
  EXPECT_EQ(got.scores[1].board, std::string(35, 'B'));
  // "S 4000000000 " takes 13 characters, the board 35 and the bar 1, which leaves 79 - 13 - 35 - 1
  // = 30 for the handle. The handle gives way and the board stays whole.
  EXPECT_EQ(got.scores[1].handle, std::string(79 - 13 - 35 - 1, 'h'));
  EXPECT_EQ(got.scores[2].board, "?");
  // The length is counted from line start to CR, leaving the CR out, and the AUTH and END lines
  // are measured as well.
  for (size_t at = 0, end; (end = text.find('\r', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, LEAGUE_LINE_MAX);
  // The caps hold on the way out too.
  b.scores.assign(60, ScoreLine{5, "B", "h"});
  // Sixty scores go in and the writer drops those past the cap; the parser would refuse the body
  // at 51.
  ASSERT_TRUE(parse_body(write_body(b, kKey), got, why)) << why;
  EXPECT_EQ(got.scores.size(), LEAGUE_SCORES_MAX);
}

// The last field is a piece of the parser's reason, not the whole message, so wording around it
// may change without breaking the test.
struct Refused {
  const char* name;
  std::string body;
  const char* why;
};

// Header, date, AUTH and CRC are all in order, so the lines passed in are the only cause for a
// refusal.
std::string scores_with(const std::string& lines) {
  return signed_text("TORVAL 2 TORVAL01 SCORES 21:1/101 7\r" + lines + "D 2026-12-22\r");
}

// Sender and recipient are already given, so the lines passed in start at the subject, J, with the
// L lines after it.
std::string mail_with(const std::string& lines) {
  return signed_text("TORVAL 2 TORVAL01 MAIL 21:1/101 7\rF B|h\rT 21:1/102 C|i\r" + lines);
}

std::vector<Refused> refused_bodies() {
  std::string forty_one;
  for (int i = 0; i < 41; ++i) forty_one += "L line\r";
  std::string good = write_body(scores_body(), kKey);
  // The changed body still reads as a proper score line, so only the sum can give it away.
  std::string bad_crc = good;
  bad_crc[bad_crc.find("900")] = '9' + 0 - 1;  // 800: the CRC no longer matches
  std::string many;
  for (int i = 0; i < 51; ++i) many += "S 1 Board|Handle\r";
  std::string big = "TORVAL 2 TORVAL01 SCORES 21:1/101 7\r";
  while (big.size() < 100 * 1024) big += "\x01PAD " + std::string(70, 'x') + "\r";
  // Bodies testing content carry a matching CRC, since a wrong one could be refused for that
  // instead. Those about AUTH itself use unsigned_text. Limits are passed by one where it counts:
  // 4294967296 is one more than 32 bits hold, a name has 36 characters, and "L " with 79
  // characters makes a line of 81. The bell's string is split because "ed" would otherwise be read
  // as more hex digits of the escape.
  return {
      {"BadCrc", bad_crc, "bad CRC"},
      {"EscapeInAName", scores_with("S 1 Evil\x1b[2JBoard|Zed\r"), "control byte 27"},
      {"BellInAHandle", scores_with("S 1 Board|Z\x07" "ed\r"), "control byte 7"},
      {"LoneLineFeed", scores_with("S 1 Board|Zed\nS 2 Other|Z\r"), "control byte 10"},
      {"BarInAName", scores_with("S 1 Board|Z|ed\r"), "'|' in a name"},
      {"NoBar", scores_with("S 1 Board Zed\r"), "no '|'"},
      {"NameTooLong", scores_with("S 1 " + std::string(36, 'B') + "|Zed\r"), "longer than 35"},
      {"LineTooLong", scores_with("S 1 " + std::string(30, 'B') + "|" + std::string(50, 'h') + "\r"), "line longer"},
      {"TooManyScores", scores_with(many), "more than 50 scores"},
      {"ScoreOutOfRange", scores_with("S 4294967296 Board|Zed\r"), "bad score"},
      {"NegativeScore", scores_with("S -1 Board|Zed\r"), "bad score"},
      {"UnknownLine", scores_with("X 1\r"), "unknown line"},
      {"StandingsLineInScores", scores_with("B 1 5 21:1/101 Board|Zed\r"), "unknown line"},
      {"NoDate", signed_text("TORVAL 2 TORVAL01 SCORES 21:1/101 7\rS 1 B|h\r"), "no date"},
      {"BadDate", signed_text("TORVAL 2 TORVAL01 SCORES 21:1/101 7\rD 2026-13-01\r"), "date"},
      {"NoEnd", "TORVAL 2 TORVAL01 SCORES 21:1/101 7\rD 2026-12-22\r", "no END"},
      {"TextAfterEnd", good + "S 1 Late|Entry\r", "text after END"},
      {"Empty", "", "empty body"},
      {"FormatOne", signed_text("TORVAL 1 TORVAL01 SCORES 21:1/101 7\rD 2026-12-22\r"), "format 2"},
      {"NoAuth", unsigned_text("TORVAL 2 TORVAL01 SCORES 21:1/101 7\rD 2026-12-22\r"), "no AUTH line"},
      {"ShortAuth", unsigned_text("TORVAL 2 TORVAL01 SCORES 21:1/101 7\rD 2026-12-22\rAUTH 00\r"), "bad AUTH"},
      {"LinesAfterAuth", unsigned_text("TORVAL 2 TORVAL01 SCORES 21:1/101 7\rAUTH " + std::string(64, 'a') +
                                       "\rD 2026-12-22\r"), "text after AUTH"},
      {"MailWithoutRecipient", signed_text("TORVAL 2 TORVAL01 MAIL 21:1/101 7\rF B|h\rJ Hi\r"), "misplaced J"},
      {"MailWithoutSubject", signed_text("TORVAL 2 TORVAL01 MAIL 21:1/101 7\rF B|h\rT 21:1/102 C|i\r"), "without"},
      {"MailRelayLineLate", signed_text("TORVAL 2 TORVAL01 MAIL 21:1/100 7\rF B|h\rO 21:1/101\r"), "misplaced O"},
      {"MailLineOfLetterFirst", signed_text("TORVAL 2 TORVAL01 MAIL 21:1/101 7\rL hello\r"), "misplaced L"},
      {"MailSubjectTooLong", mail_with("J " + std::string(41, 's') + "\r"), "subject longer"},
      {"MailTextTooLong", mail_with("J s\rL " + std::string(79, 't') + "\r"), "line longer than 80"},
      {"MailTooManyLines", mail_with("J s\r" + forty_one), "more than 40 lines"},
      {"MailEscapeInText", mail_with("J s\rL \x1b[2J\r"), "control byte 27"},
      {"MailBarInSender", signed_text("TORVAL 2 TORVAL01 MAIL 21:1/101 7\rF B|h|x\rT 21:1/102 C|i\rJ s\r"), "'|' in a name"},
      {"MailBadRecipient", signed_text("TORVAL 2 TORVAL01 MAIL 21:1/101 7\rF B|h\rT 21:1 C|i\rJ s\r"), "recipient"},
      {"BadLeagueName", signed_text("TORVAL 2 torval01 SCORES 21:1/101 7\rD 2026-12-22\r"), "league name"},
      {"SequenceZero", signed_text("TORVAL 2 TORVAL01 SCORES 21:1/101 0\rD 2026-12-22\r"), "sequence"},
      {"BadSender", signed_text("TORVAL 2 TORVAL01 SCORES 21:1 7\rD 2026-12-22\r"), "sender"},
      {"RanksOutOfOrder", signed_text("TORVAL 2 TORVAL01 STANDINGS 21:1/100 3\rB 2 5 21:1/101 B|h\r"), "bad rank"},
      {"WordsAfterTheSequence", signed_text("TORVAL 2 TORVAL01 SCORES 21:1/101 7 extra\rD 2026-12-22\r"), "sequence"},
      {"MailDelInText", mail_with("J s\rL rub\x7fout\r"), "control byte 127"},
      {"MemberNameWithBar", signed_text("TORVAL 2 TORVAL01 STANDINGS 21:1/100 3\rM 21:1/101 A|B\r"), "member line"},
      {"HundredKilobytes", signed_text(big), "larger than 65536"},
  };
}

TEST(LeagueBodies, RefusedWhole) {
  for (const Refused& r : refused_bodies()) {
    LeagueBody got;
    std::string why;
    EXPECT_FALSE(parse_body(r.body, got, why)) << r.name;
    // The reason is checked as well, so a body refused for some other fault than the one it was
    // built for fails the test.
    EXPECT_NE(why.find(r.why), std::string::npos) << r.name << ": " << why;
  }
}

TEST(LeagueNames, Cleaned) {
  EXPECT_EQ(clean_name("A\x01|B\x7f" "C", 35), "A !B C");
  // Bytes from 0x80 up are CP437 characters and must stay. Where char is signed they are negative,
  // so a plain "less than 32" test would blank them.
  EXPECT_EQ(clean_name("\xb0\xb1 CP437 art", 35), "\xb0\xb1 CP437 art");
  EXPECT_EQ(clean_name(std::string(40, 'x'), 35).size(), 35u);
  EXPECT_TRUE(valid_league_name("TORVAL01"));
  // Eight characters are taken and nine are not; the hyphen and the empty name fail too, and
  // RefusedWhole has the lower-case one.
  EXPECT_FALSE(valid_league_name("TORVAL012"));
  EXPECT_FALSE(valid_league_name("TOR-1"));
  EXPECT_FALSE(valid_league_name(""));
}

}  // namespace
