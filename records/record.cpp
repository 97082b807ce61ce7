// The record codec and the merge rules of a save.
#include "records/record.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "records/io.h"

namespace {

enum class Kind { chars, i16, f32, u32 };

// How a save merges a field this copy changed with what another process
// wrote meanwhile: a choice takes this copy's value as a whole; an amount
// moves by this copy's change, element by element; a count is an amount
// that stops at 0.
enum class Merge { choice, amount, count };

struct FieldCodec {
  RecordField where;
  Kind kind;
  size_t member;  // where the field lies in tUserRecord
  Merge merge = Merge::choice;
};

// A field whose array in tUserRecord is not its size in the file does not
// compile.
constexpr size_t sized(size_t member_size, size_t file_size) {
  return member_size == file_size ? file_size : throw "field size differs from its member";
}

#define FIELD(member, off, size, kind, ...) \
  FieldCodec{{#member, off, sized(sizeof(tUserRecord::member), size)}, kind, offsetof(tUserRecord, member) \
                 __VA_OPT__(, ) __VA_ARGS__}

constexpr FieldCodec kCodecs[] = {
    FIELD(realname, 0, 36, Kind::chars),
    FIELD(sysopname, 36, 36, Kind::chars),
    FIELD(bbsname, 72, 36, Kind::chars),
    FIELD(reserved_char, 108, 256, Kind::chars),
    FIELD(actions, 364, 2, Kind::i16, Merge::amount),
    FIELD(plyrnum, 366, 2, Kind::i16),
    FIELD(status, 368, 2, Kind::i16),
    FIELD(expert, 370, 2, Kind::i16),
    FIELD(users_p, 372, 2, Kind::i16, Merge::count),
    FIELD(users_f, 374, 2, Kind::i16, Merge::count),
    FIELD(callid, 376, 2, Kind::i16),
    FIELD(lastbill, 378, 2, Kind::i16, Merge::amount),
    FIELD(cpu, 380, 2, Kind::i16),
    FIELD(hd_size, 382, 2, Kind::i16),
    FIELD(msgs_waiting, 384, 2, Kind::i16, Merge::count),
    FIELD(skill_lev, 386, 2, Kind::i16),
    FIELD(insurance, 388, 2, Kind::i16, Merge::count),
    FIELD(rapsheet, 390, 2, Kind::i16, Merge::amount),
    FIELD(bbs_sw, 392, 2, Kind::i16),
    FIELD(net_lev, 394, 2, Kind::i16),
    FIELD(charge_lev, 396, 2, Kind::i16),
    FIELD(hacktoday, 398, 2, Kind::i16),
    // An amount, not a count: hackin[1] holds -1, the mark of a rude ANSI.
    FIELD(hackin, 400, 10, Kind::i16, Merge::amount),
    FIELD(breakincnt, 410, 2, Kind::i16),
    FIELD(damagedby, 412, 2, Kind::i16),
    FIELD(employee_actions, 414, 2, Kind::i16, Merge::amount),
    FIELD(employees, 416, 2, Kind::i16, Merge::count),
    FIELD(pacbell_ordered, 418, 2, Kind::i16, Merge::count),
    FIELD(pacbell_installed, 420, 2, Kind::i16, Merge::count),
    FIELD(pacbell_broke, 422, 2, Kind::i16, Merge::count),
    FIELD(security, 424, 2, Kind::i16, Merge::count),
    FIELD(reserved_int, 426, 24, Kind::i16),
    FIELD(education, 450, 8, Kind::f32, Merge::amount),
    FIELD(funds, 458, 4, Kind::f32, Merge::amount),
    FIELD(reserved_fl, 462, 12, Kind::f32),
    FIELD(skore_before, 474, 4, Kind::u32),
    FIELD(fundsx, 478, 4, Kind::u32, Merge::count),
    FIELD(skore_now, 482, 4, Kind::u32, Merge::count),
    FIELD(reserved_long, 486, 16, Kind::u32),
    FIELD(mspeed, 502, 6, Kind::i16, Merge::count),
    FIELD(laston, 508, 6, Kind::i16),
};
#undef FIELD

// The file's numbers are little-endian 16- and 32-bit integers and IEEE
// floats, which is what a little-endian host holds in memory: there fields
// are copied as they stand, and fields that follow each other both in the
// file and in tUserRecord are copied as one piece. A big-endian host turns
// each number round.
struct Piece {
  size_t file, member, size;
  Kind kind;
};

const std::vector<Piece>& pieces() {
  static const std::vector<Piece> list = [] {
    constexpr bool whole_runs = std::endian::native == std::endian::little;
    std::vector<Piece> p;
    for (const FieldCodec& c : kCodecs) {
      if (whole_runs && !p.empty() && p.back().file + p.back().size == c.where.offset &&
          p.back().member + p.back().size == c.member) {
        p.back().size += c.where.size;
        continue;
      }
      p.push_back({c.where.offset, c.member, c.where.size, c.kind});
    }
    return p;
  }();
  return list;
}

void copy_piece(unsigned char* to, const unsigned char* from, const Piece& p) {
  if (p.kind == Kind::chars || std::endian::native == std::endian::little) {
    std::memcpy(to, from, p.size);
    return;
  }
  size_t width = p.kind == Kind::i16 ? 2 : 4;
  for (size_t i = 0; i < p.size; i += width)
    for (size_t j = 0; j < width; ++j) to[i + j] = from[i + width - 1 - j];
}

// One element of an amount: this copy's change laid onto the disk's value.
void merge_element(Kind kind, Merge rule, const unsigned char* base, const unsigned char* mine,
                   const unsigned char* disk, unsigned char* out) {
  switch (kind) {
    case Kind::i16: {
      // The change as the game's own 16-bit arithmetic made it, even when
      // it wrapped.
      auto delta = static_cast<int16_t>(get_le(mine, 2) - get_le(base, 2));
      int v = static_cast<int16_t>(get_le(disk, 2)) + delta;
      if (rule == Merge::count)
        v = std::clamp(v, 0, static_cast<int>(INT16_MAX));
      else
        v = static_cast<int16_t>(static_cast<uint16_t>(v));
      put_le(out, static_cast<uint16_t>(static_cast<int16_t>(v)), 2);
      break;
    }
    case Kind::u32: {
      int64_t delta = static_cast<int64_t>(get_le(mine, 4)) - static_cast<int64_t>(get_le(base, 4));
      int64_t v = std::clamp<int64_t>(static_cast<int64_t>(get_le(disk, 4)) + delta, 0, UINT32_MAX);
      put_le(out, static_cast<uint32_t>(v), 4);
      break;
    }
    case Kind::f32: {
      double delta = static_cast<double>(std::bit_cast<float>(get_le(mine, 4))) -
                     static_cast<double>(std::bit_cast<float>(get_le(base, 4)));
      auto v = static_cast<float>(static_cast<double>(std::bit_cast<float>(get_le(disk, 4))) + delta);
      put_le(out, std::bit_cast<uint32_t>(v), 4);
      break;
    }
    case Kind::chars:
      break;
  }
}

}  // namespace

const std::vector<RecordField>& record_fields() {
  static const std::vector<RecordField> fields = [] {
    std::vector<RecordField> f;
    for (const FieldCodec& c : kCodecs) f.push_back(c.where);
    return f;
  }();
  return fields;
}

std::string encode_record(const tUserRecord& rec) {
  std::string out(RECORD_SIZE, '\0');
  auto* base = reinterpret_cast<unsigned char*>(out.data());
  const auto* from = reinterpret_cast<const unsigned char*>(&rec);
  for (const Piece& p : pieces()) copy_piece(base + p.file, from + p.member, p);
  return out;
}

bool decode_record(std::string_view bytes, tUserRecord& rec) {
  if (bytes.size() < RECORD_SIZE) return false;
  const auto* base = reinterpret_cast<const unsigned char*>(bytes.data());
  auto* to = reinterpret_cast<unsigned char*>(&rec);
  for (const Piece& p : pieces()) copy_piece(to + p.member, base + p.file, p);
  rec.realname[35] = rec.sysopname[35] = rec.bbsname[35] = '\0';
  return true;
}


std::string merge_record(std::string_view base, std::string_view mine, std::string_view disk) {
  std::string out(disk.substr(0, RECORD_SIZE));
  out.resize(RECORD_SIZE, '\0');
  const auto* b = reinterpret_cast<const unsigned char*>(base.data());
  const auto* m = reinterpret_cast<const unsigned char*>(mine.data());
  const auto* d = reinterpret_cast<const unsigned char*>(disk.data());
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  for (const FieldCodec& c : kCodecs) {
    const size_t at = c.where.offset;
    if (c.merge == Merge::choice || c.kind == Kind::chars) {
      if (std::memcmp(m + at, b + at, c.where.size) != 0) std::memcpy(o + at, m + at, c.where.size);
      continue;
    }
    const size_t step = c.kind == Kind::i16 ? 2 : 4;
    for (size_t e = at; e < at + c.where.size; e += step) {
      if (std::memcmp(m + e, b + e, step) == 0) continue;  // not changed here: the disk's stays
      if (std::memcmp(d + e, b + e, step) == 0) {
        std::memcpy(o + e, m + e, step);  // nobody else changed it: exactly this copy's value
        continue;
      }
      merge_element(c.kind, c.merge, b + e, m + e, d + e, o + e);
    }
  }
  return out;
}


bool counts_as_player(const tUserRecord& r) { return r.status != STATUS_DELETED; }

std::vector<const tUserRecord*> ranked_boards(const std::vector<tUserRecord>& players) {
  std::vector<const tUserRecord*> ranked;
  ranked.reserve(players.size());
  for (const tUserRecord& p : players)
    if (counts_as_player(p)) ranked.push_back(&p);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const tUserRecord* a, const tUserRecord* b) { return a->skore_now > b->skore_now; });
  return ranked;
}

void set_record_string(char (&field)[36], std::string_view value) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, value.data(), std::min<size_t>(value.size(), sizeof field - 1));
}

uint32_t new_player_id() {
  uint32_t id = 0;
  for (int tries = 0; id == 0 && tries < 8; ++tries)
    if (::getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) id = 0;
  if (id == 0) {
    // No random source: the clock and the process still part two nodes.
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    id = static_cast<uint32_t>(ts.tv_nsec) ^ (static_cast<uint32_t>(ts.tv_sec) << 7) ^
         (static_cast<uint32_t>(::getpid()) << 16);
    if (id == 0) id = 1;
  }
  return id;
}
