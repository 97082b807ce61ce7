// Every text.dat key the program shows, in one place, with what its caller
// has set when it shows it. The sysop's check looks for each key and holds
// its texts to these sets; a test keeps the list equal to the keys the code
// shows. A key shown from several places gets only what all of them set.
#include "sysop/textkeys.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned IN = SET_INUM, I2 = SET_INUM2, LG = SET_LG, TS = SET_TS, TF = SET_TFLOAT, TL = SET_TLONG,
                   OT = SET_OTHR, MR = SET_MODEM;

const ShownKey kSingleKeys[] = {
    // Main menu, greeting, leaving. 0011 also ends the sysop menu; the
    // prompts serve it too.
    {"0001", 0}, {"0002", 0}, {"0005", 0}, {"0009", 0}, {"0010", 0}, {"0011", NO_PLYR},
    // Virus scan.
    {"0020", 0}, {"0021", 0}, {"0022", 0}, {"0023", 0}, {"0024", 0}, {"0025", 0},
    {"0026", 0}, {"0027", 0}, {"0028", 0},
    // Command headings.
    {"0050", 0}, {"0051", 0}, {"0052", 0}, {"0053", 0}, {"0054", 0}, {"0055", 0}, {"0056", 0}, {"0057", 0},
    {"0058", 0}, {"0059", 0}, {"0060", 0}, {"0061", 0}, {"0062", 0}, {"0063", 0}, {"0064", 0}, {"0065", 0},
    {"0066", 0},
    {"0080", NO_PLYR}, {"0081", NO_PLYR}, {"0082", NO_PLYR},
    // Employees: inum2 is the number a hire brings, from the first line on.
    {"0090", I2}, {"0091", I2}, {"0092", I2}, {"0093", I2}, {"0094", I2}, {"0095", I2}, {"0096", I2},
    // Store and phone company.
    {"0100", 0}, {"0200", 0}, {"0202", 0}, {"0203", 0}, {"0204", 0}, {"0205", 0},
    {"0206", 0}, {"0207", 0}, {"0210", 0}, {"0211", 0}, {"0212", 0}, {"0213", 0}, {"0214", 0}, {"0215", 0},
    {"0216", 0}, {"0220", 0}, {"0221", 0}, {"0222", 0},
    {"0230", 0}, {"0231", 0}, {"0232", 0}, {"0233", 0}, {"0238", 0}, {"0239", 0}, {"0240", 0}, {"0241", 0},
    {"0251", 0},
    // Bank and charges.
    {"0260", 0}, {"0261", 0}, {"0262", 0},
    {"0270", 0}, {"0271", IN}, {"0272", 0}, {"0273", IN}, {"0274", IN},
    // Mail: 0291 to 0297 show while inum holds the problem's number.
    {"0280", 0}, {"0281", 0}, {"0282", 0}, {"0283", 0}, {"0284", 0}, {"0285", 0}, {"0286", IN},
    {"0287", 0}, {"0290", 0}, {"0291", IN}, {"0292", IN}, {"0293", IN}, {"0294", IN}, {"0295", IN}, {"0296", IN},
    {"0297", IN},
    {"0298", 0},
    // Status before the prompt.
    {"0300", IN}, {"0301", IN}, {"0302", 0}, {"0303", 0}, {"0304", 0}, {"0305", 0},
    // Chat.
    {"0310", 0}, {"0311", 0}, {"0312", 0}, {"0313", 0}, {"0314", 0}, {"0315", 0},
    // Names: the "taken" texts show while othr holds the board or handle's owner.
    {"0400", 0}, {"0401", 0}, {"0402", OT}, {"0404", 0}, {"0405", OT}, {"0407", 0},
    // Personal menu, insurance, education.
    {"0410", 0}, {"0411", 0}, {"0412", 0}, {"0413", 0}, {"0420", 0}, {"0421", 0}, {"0422", 0}, {"0430", 0},
    {"0435", 0}, {"0436", 0}, {"0437", 0}, {"0438", TF | IN}, {"0439", TF | IN}, {"0440", TF | IN},
    {"0450", 0},
    // The hacker: TFloat is the fee asked, from the offer on.
    {"0460", TF}, {"0461", TF}, {"0462", TF | TL}, {"0463", TF}, {"0464", TF},
    // A class: TLong is the price of one class from 0473 on; inum changes
    // figure by figure.
    {"0470", IN}, {"0471", IN}, {"0472", IN}, {"0473", TL | IN}, {"0474", TL | IN}, {"0475", TL | IN},
    {"0476", TL | IN}, {"0477", TL | IN}, {"0478", TL | IN}, {"0479", TL | IN | TF}, {"0480", TL | IN | TF},
    {"0481", TL | IN | TF | LG}, {"0482", TL | IN | TF | LG}, {"0483", TL | IN | TF | LG},
    {"0484", TL | IN | TF | LG}, {"0485", TL | IN | TF | LG}, {"0486", TL | IN | TF | LG},
    {"0487", TL | IN | TF | LG}, {"0488", TL | IN | TF},
    // Picking a board.
    {"0490", 0}, {"0491", 0}, {"0492", OT},
    // Skills and crimes: after findBBS, othr is the victim.
    {"0500", 0}, {"0510", 0}, {"0515", 0}, {"0516", 0}, {"0520", 0}, {"0521", 0}, {"0522", 0},
    {"0530", 0}, {"0531", TF | OT}, {"0535", 0}, {"0536", OT}, {"0537", 0},
    // Security: inum is the price (0541...) or the alarm figure (0545...).
    {"0540", 0}, {"0541", IN}, {"0542", IN}, {"0543", IN}, {"0544", IN}, {"0545", IN}, {"0546", IN},
    {"0547", IN}, {"0548", IN},
    // Bribe: TLong is the amount typed.
    {"0550", 0}, {"0551", 0}, {"0552", TL}, {"0553", TL}, {"0554", TL},
    {"0570", IN},
    // Hacking, inside the victim's system.
    {"0580", OT}, {"0581", OT}, {"0582", OT}, {"0583", OT}, {"0584", OT}, {"0585", OT}, {"0586", OT},
    {"0587", OT}, {"0588", OT}, {"0590", OT | IN}, {"0591", OT | IN},
    // The board report of othr.
    {"0700", OT}, {"0701", OT}, {"0702", OT}, {"0703", OT}, {"0704", OT}, {"0705", OT}, {"0706", OT},
    {"0707", OT}, {"0708", OT}, {"0709", OT}, {"0710", OT}, {"0711", OT},
    {"0712", OT}, {"0713", OT}, {"0714", OT}, {"0715", OT}, {"0716", OT}, {"0717", OT}, {"0718", OT},
    {"0719", OT}, {"0720", OT | TL}, {"0721", OT | TL}, {"0722", OT}, {"0723", OT},
    {"0724", OT | IN}, {"0725", OT | IN}, {"0726", OT},
    // Catalog departments: each line has its row's letter, name and price;
    // the prompt has the keys on offer.
    {"0730", 0}, {"0732", LG | TS | TL}, {"0733", LG | TS | TL}, {"0734", TS}, {"0735", LG | TS | TL},
    {"0736", 0}, {"0737", 0}, {"0740", 0}, {"0742", LG | TS | TL},
    {"0743", LG | TS | TL}, {"0744", LG | TS | TL}, {"0745", TS}, {"0746", 0}, {"0747", 0},
    // Modems: 0751 lists row inum; from the prompt on, LG is the last
    // letter on offer and inum the suggestion, then the count.
    {"0750", 0}, {"0751", IN | MR | LG},
    {"0752", 0}, {"0753", LG}, {"0754", LG | IN}, {"0755", LG | IN}, {"0756", LG | IN}, {"0757", LG | IN},
    {"0758", LG | IN}, {"0759", 0}, {"0760", 0}, {"0761", LG | TS | TL}, {"0762", LG | TS | TL},
    {"0764", LG | TS | TL}, {"0765", TS}, {"0766", 0}, {"0767", 0},
    // Welcome report.
    {"0800", IN}, {"0801", 0},
    {"0802", IN}, {"0810", 0}, {"0811", 0}, {"0812", 0}, {"0813", 0}, {"0814", 0}, {"0815", 0}, {"0816", 0},
    {"0817", 0}, {"0818", 0}, {"0819", 0}, {"0820", 0}, {"0821", 0}, {"0823", 0}, {"0824", 0}, {"0826", 0},
    {"0828", 0}, {"0829", 0}, {"0830", 0}, {"0831", 0}, {"0833", 0}, {"0834", IN}, {"0836", 0}, {"0837", 0},
    {"0838", 0}, {"0839", 0}, {"0840", 0}, {"0841", 0}, {"0842", 0},
    // Changes to the board: the user rows leave their count in inum.
    {"0850", IN}, {"0851", IN}, {"0852", IN}, {"0853", IN},
    {"0854", 0}, {"0855", 0}, {"0856", IN}, {"0857", 0}, {"0858", 0}, {"0859", 0}, {"0860", 0}, {"0861", 0},
    {"0862", 0}, {"0863", 0}, {"0865", 0},
    // Viruses.
    {"0870", 0}, {"0871", 0}, {"0875", TS},
    // Users online.
    {"0880", IN | I2}, {"0881", IN | I2},
    // Board list: inum is the 0-based place, inum2 the place from 1.
    {"0890", 0}, {"0892", OT | IN | I2}, {"0893", OT | IN | I2}, {"0894", OT | IN | I2},
    {"0895", OT | IN | I2}, {"0896", OT | IN | I2}, {"0897", OT | IN | I2},
    // Top ten: inum is the board's users, inum2 its place.
    {"0901", OT | IN | I2}, {"0902", OT | IN | I2}, {"0904", OT | IN | I2}, {"0905", OT | IN | I2},
    // Start-up: the caller is in the game on another node (no record loaded).
    {"0940", NO_PLYR},
    // No working line but some out of order; the staff's pool runs dry.
    {"0950", 0}, {"0951", 0},
    // The league table (N): TS holds the league's name for the heading and
    // the empty table, then each field of a row in turn; inum2 the rank.
    {"0970", TS}, {"0971", I2}, {"0972", I2 | TS}, {"0973", I2 | TS}, {"0974", I2 | TS},
    {"0975", I2 | TS}, {"0976", I2 | TS}, {"0977", TS}, {"0978", 0},
    // Player editor prompts.
    {"1030", OT | NO_PLYR}, {"1040", OT | NO_PLYR}, {"1041", OT | NO_PLYR},
    // News (D), the away report, netmail (N) and its notices; the news and
    // message lines (1110-1121, 1129, 1130, 1200-1216) take no codes, only @ fields.
    {"1100", 0}, {"1101", 0}, {"1102", 0}, {"1103", 0}, {"1104", 0}, {"1105", 0}, {"1106", 0},
    {"1108", IN}, {"1109", 0}, {"1110", 0}, {"1111", 0}, {"1112", 0}, {"1113", 0},
    {"1114", 0}, {"1115", 0}, {"1116", 0}, {"1117", 0}, {"1118", 0}, {"1119", 0}, {"1120", 0},
    {"1121", 0}, {"1125", IN}, {"1126", 0}, {"1127", 0}, {"1128", 0}, {"1129", 0}, {"1130", 0},
    {"1131", 0}, {"1132", 0}, {"1133", 0}, {"1134", 0}, {"1135", 0}, {"1136", 0}, {"1137", 0},
    {"1138", 0}, {"1139", 0}, {"1140", 0},
    // N when the league cannot run.
    {"1150", 0}, {"1151", 0}, {"1152", 0},
    // A board name, handle or search beyond ASCII; the editor shows it too.
    {"1470", TS | NO_PLYR},
    // Netmail's limits and list, the wall (1252, 1259, 1261, 1263-1265,
    // 1267 and 1269 take only @ fields).
    {"1250", IN}, {"1251", 0}, {"1252", 0}, {"1254", 0}, {"1255", 0}, {"1256", 0}, {"1257", 0},
    {"1258", 0}, {"1259", 0}, {"1260", 0}, {"1261", 0}, {"1262", IN}, {"1263", 0}, {"1264", 0},
    {"1265", 0}, {"1266", 0}, {"1267", 0}, {"1268", 0}, {"1269", 0}, {"1270", 0}, {"1271", 0},
    // Seasons and the hall of fame: @ fields only.
    {"1300", 0}, {"1301", 0}, {"1302", 0}, {"1303", 0}, {"1305", 0}, {"1306", 0}, {"1307", 0},
    {"1308", 0}, {"1309", 0}, {"1310", 0}, {"1311", 0}, {"1312", 0}, {"1313", 0}, {"1314", 0},
    {"1315", 0},
    // More news and away lines (@ fields only) and D's digest of yesterday.
    {"1200", 0}, {"1201", 0}, {"1202", 0}, {"1203", 0}, {"1204", 0}, {"1205", 0}, {"1206", 0},
    {"1207", 0}, {"1208", 0}, {"1209", 0}, {"1210", 0}, {"1211", 0}, {"1212", 0}, {"1213", 0},
    {"1214", 0}, {"1215", 0}, {"1216", 0}, {"1330", 0}, {"1331", 0}, {"1332", 0}, {"1333", IN}, {"1334", 0}, {"1335", 0},
    // The netmail editor's last line.
    {"1450", 0},
    // A store or players file that another node holds.
    {"1400", 0}, {"1401", 0},
};

// Keys the code picks by number: the nine repair stories of a service
// call, and the player editor's screen of fields.
const KeyRange kRanges[] = {{242, 250, 0}, {1000, 1026, OT | NO_PLYR}};

}  // namespace

std::vector<std::string> shown_text_keys() {
  std::vector<std::string> keys = single_text_keys();
  for (const KeyRange& r : kRanges)
    for (int k = r.first; k <= r.last; ++k) {
      char key[8];
      std::snprintf(key, sizeof key, "%04d", k);
      keys.push_back(key);
    }
  return keys;
}

std::vector<std::string> single_text_keys() {
  std::vector<std::string> keys;
  for (const ShownKey& k : kSingleKeys) keys.push_back(k.key);
  return keys;
}

std::vector<KeyRange> text_key_ranges() { return {std::begin(kRanges), std::end(kRanges)}; }

bool key_sets(const std::string& key, unsigned& sets) {
  for (const ShownKey& k : kSingleKeys)
    if (key == k.key) {
      sets = k.sets;
      return true;
    }
  int n = 0;
  if (key.size() != 4 || std::sscanf(key.c_str(), "%4d", &n) != 1) return false;
  for (const KeyRange& r : kRanges)
    if (n >= r.first && n <= r.last) {
      sets = r.sets;
      return true;
    }
  return false;
}
