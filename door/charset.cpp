// The CP437 table and its UTF-8 encoding.
#include "door/charset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Unicode code point of every CP437 byte, the PC's glyphs for the control
// bytes included (they are sent unchanged, see cp437_to_utf8).
constexpr uint16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

uint32_t cp437_code_point(unsigned char byte) { return kCp437[byte]; }

int cp437_from_code_point(uint32_t cp) {
  // Every character of a UTF-8 text.dat is looked up at every text shown:
  // the upper half's code points sorted once (with their bytes, so an equal
  // code point gives the lowest byte, as a walk up the table would).
  struct Glyph {
    uint32_t cp;
    int byte;
  };
  static const auto glyphs = [] {
    std::array<Glyph, 128> g{};
    for (int b = 128; b < 256; ++b) g[b - 128] = {kCp437[b], b};
    std::sort(g.begin(), g.end(), [](const Glyph& x, const Glyph& y) {
      return x.cp != y.cp ? x.cp < y.cp : x.byte < y.byte;
    });
    return g;
  }();
  auto at = std::lower_bound(glyphs.begin(), glyphs.end(), cp, [](const Glyph& g, uint32_t c) { return g.cp < c; });
  return at != glyphs.end() && at->cp == cp ? at->byte : 0;
}

Utf8Seq utf8_sequence(std::string_view seq, uint32_t& cp) {
  if (seq.empty()) return Utf8Seq::more;
  auto at = [&](size_t i) { return static_cast<unsigned char>(seq[i]); };
  unsigned char lead = at(0);
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range (the others are 80..BF)
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return Utf8Seq::broken;
  }
  if (seq.size() > need) return Utf8Seq::broken;
  for (size_t i = 1; i < seq.size(); ++i) {
    unsigned char b = at(i);
    if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return Utf8Seq::broken;
  }
  if (seq.size() < need) return Utf8Seq::more;
  cp = lead & (need == 2 ? 0x1Fu : need == 3 ? 0x0Fu : 0x07u);
  for (size_t i = 1; i < need; ++i) cp = (cp << 6) | (at(i) & 0x3Fu);
  return Utf8Seq::whole;
}

char cp437_ascii_char(unsigned char byte) {
  if (byte < 0x80) return static_cast<char>(byte);
  switch (byte) {
    case 0xC4:  // ─
      return '-';
    case 0xCD:  // ═
      return '=';
    case 0xB3:  // │
    case 0xBA:  // ║
      return '|';
    case 0xB0: case 0xB1: case 0xB2:  // ░ ▒ ▓
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:  // █ ▄ ▌ ▐ ▀
    case 0xFE:  // ■
      return '#';
    case 0xF9: case 0xFA:  // ∙ ·
      return '.';
    case 0xFB:  // √
      return 'v';
    default:
      break;
  }
  // Corners, tees and crosses of single and double lines: B4 to DA, all but
  // the two straight lines handled above.
  if (byte >= 0xB4 && byte <= 0xDA) return '+';
  return '?';
}

std::string cp437_to_ascii(std::string_view cp437) {
  std::string out(cp437);
  for (char& c : out) c = cp437_ascii_char(static_cast<unsigned char>(c));
  return out;
}

std::string cp437_to_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char c : cp437) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20)
      out += c;
    else
      put_utf8(out, kCp437[b]);
  }
  return out;
}

namespace {

// Where the run of ASCII bytes from `s[i]` ends (s.size() at the end):
// text.dat is looked at for every text shown, so eight bytes a step.
size_t ascii_run_end(std::string_view s, size_t i) {
  for (uint64_t word; i + sizeof word <= s.size(); i += sizeof word) {
    std::memcpy(&word, s.data() + i, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

// The code point of the UTF-8 sequence at `s[i]` and its length; 0 for a
// sequence that is broken, over-long or a surrogate. Files and typing are
// told apart by the same rule.
size_t utf8_at(std::string_view s, size_t i, uint32_t& cp) {
  for (size_t n = 1; n <= 4 && i + n <= s.size(); ++n) {
    switch (::utf8_sequence(s.substr(i, n), cp)) {
      case Utf8Seq::whole: return n;
      case Utf8Seq::broken: return 0;
      case Utf8Seq::more: break;
    }
  }
  return 0;
}

}  // namespace

bool is_utf8_text(std::string_view bytes) {
  bool multi = false;
  for (size_t i = 0; (i = ascii_run_end(bytes, i)) < bytes.size();) {
    uint32_t cp;
    size_t n = utf8_at(bytes, i, cp);
    if (n == 0) return false;
    multi = true;
    i += n;
  }
  return multi;
}

std::string utf8_to_cp437(std::string_view utf8, std::vector<Utf8Lost>* lost) {
  if (utf8.substr(0, 3) == "\xEF\xBB\xBF") utf8.remove_prefix(3);
  std::string out;
  out.reserve(utf8.size());
  int line = 1;
  for (size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      // A UTF-8 text.dat is translated at every text shown, and is nearly
      // all ASCII: a run of it goes over in one append (its lines counted
      // only for a caller that asks what was lost where).
      size_t run = ascii_run_end(utf8, i);
      if (lost) line += static_cast<int>(std::count(utf8.begin() + i, utf8.begin() + run, '\n'));
      out.append(utf8.substr(i, run - i));
      i = run;
      continue;
    }
    uint32_t cp = 0xFFFD;
    size_t n = utf8_at(utf8, i, cp);
    int byte = 0;
    if (n == 0) {
      n = 1;
      cp = 0xFFFD;
    } else if (cp == 0x2302) {
      byte = 0x7F;
    } else {
      byte = cp437_from_code_point(cp);
    }
    if (byte == 0) {
      out += '?';
      if (lost) lost->push_back({line, cp});
    } else {
      out += static_cast<char>(byte);
    }
    i += n;
  }
  return out;
}

std::string file_to_cp437(std::string_view bytes) {
  return is_utf8_text(bytes) ? utf8_to_cp437(bytes) : std::string(bytes);
}
