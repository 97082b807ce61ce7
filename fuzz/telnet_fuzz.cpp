// The telnet filter on any byte stream: no crash, the same keys however
// the stream is split into reads (also while it waits for the peer's telnet), and negotiation put between escaped keys
// never changes the keys.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/telnet.h"

namespace {

// Well-formed sequences a client may send at any moment.
const std::string_view kNegotiation[] = {
    std::string_view("\xff\xfb\x1f", 3),                          // WILL NAWS
    std::string_view("\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0", 9),  // SB NAWS 80x25
    std::string_view("\xff\xfd\x01", 3),                          // DO ECHO
    std::string_view("\xff\xf1", 2),                              // NOP
    std::string_view("\xff\xfa\x18\x00" "AN\xff\xffSI\xff\xf0", 12),  // SB TTYPE IS "AN\xffSI"
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks where the stream is cut and what is put in it.
  size_t step = 1 + data[0] % 7;
  std::string_view noise = kNegotiation[(data[0] >> 3) % std::size(kNegotiation)];
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  TelnetFilter whole;
  std::string keys_whole;
  whole.receive(bytes, keys_whole);
  whole.take_replies();
  TelnetFilter split;
  std::string keys_split;
  for (size_t at = 0; at < bytes.size(); at += step) split.receive(bytes.substr(at, step), keys_split);
  if (keys_split != keys_whole) std::abort();
  if (split.rows() != whole.rows() || split.cols() != whole.cols()) std::abort();

  // Waiting for the peer's first telnet command: the switch falls on the
  // same byte however the stream is split.
  TelnetFilter wait_whole(true), wait_split(true);
  std::string waited_whole, waited_split;
  wait_whole.receive(bytes, waited_whole);
  for (size_t at = 0; at < bytes.size(); at += step) wait_split.receive(bytes.substr(at, step), waited_split);
  if (waited_whole != waited_split || wait_whole.speaks_telnet() != wait_split.speaks_telnet()) std::abort();

  // The same bytes as keys: escaped, with negotiation every `step` keys.
  TelnetFilter out, in;
  std::string wire;
  for (size_t at = 0; at < bytes.size(); at += step) {
    wire += out.escape(bytes.substr(at, step));
    wire += noise;
  }
  std::string back;
  in.receive(wire, back);
  if (back != bytes) std::abort();
  return 0;
}
