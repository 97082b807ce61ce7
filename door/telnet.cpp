// The telnet filter on libtelnet. libtelnet answers each WILL/DO from the
// table below (RFC 1143, so no negotiation loops); every byte it wants on
// the wire arrives through one callback, which is routed to the escape()
// result or to the queued replies.
#include "door/telnet.h"

#include <cstddef>  // libtelnet.h uses size_t without it

#include <libtelnet.h>

namespace {

// Options the door agrees to if the caller asks again; whatever else is
// asked is refused, as the protocol expects.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetFilter::TelnetFilter(bool wait_for_peer) : telnet_on_(!wait_for_peer) {
  telnet_ = telnet_init(kOptions, &TelnetFilter::on_event, 0, this);
}

TelnetFilter::~TelnetFilter() {
  if (telnet_) telnet_free(telnet_);
}

void TelnetFilter::on_event(telnet_t*, telnet_event_t* ev, void* self_ptr) {
  auto* self = static_cast<TelnetFilter*>(self_ptr);
  switch (ev->type) {
    case TELNET_EV_DATA:
      if (self->data_) self->data_->append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SEND:
      (self->sent_ ? *self->sent_ : self->replies_).append(ev->data.buffer, ev->data.size);
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (ev->sub.telopt == TELNET_TELOPT_NAWS && ev->sub.size == 4) {
        auto b = reinterpret_cast<const unsigned char*>(ev->sub.buffer);
        int cols = (b[0] << 8) | b[1];
        int rows = (b[2] << 8) | b[3];
        // 0 means "unknown" in NAWS; keep what was known before.
        if (cols > 0) self->cols_ = cols;
        if (rows > 0) self->rows_ = rows;
      }
      break;
    case TELNET_EV_COMPRESS:
      if (ev->compress.state) self->compression_started_ = true;
      break;
    default:
      // Errors and warnings: libtelnet has already dropped the bad sequence.
      break;
  }
}

std::string TelnetFilter::greeting() {
  std::string out;
  sent_ = &out;
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
  sent_ = nullptr;
  return out;
}

void TelnetFilter::receive(std::string_view wire, std::string& keys) {
  data_ = &keys;
  // One byte at a time: given a whole buffer, libtelnet loses the data that
  // follows a malformed sequence inside a subnegotiation (IAC WILL inside SB)
  // up to the end of that buffer; byte by byte it drops only the sequence.
  // A caller's reads are a few bytes, so the cost does not matter.
  for (char c : wire) {
    if (!telnet_on_) {
      auto u = static_cast<unsigned char>(c);
      if (after_iac_) {
        after_iac_ = false;
        if (u >= 0xf0 && u != 0xff) {
          telnet_on_ = true;
          char iac = '\xff';
          telnet_recv(telnet_, &iac, 1);
          telnet_recv(telnet_, &c, 1);
          continue;
        }
        keys += '\xff';  // no command followed: it was the caller's byte
      }
      if (u == 0xff) after_iac_ = true;
      else keys += c;
      continue;
    }
    telnet_recv(telnet_, &c, 1);
    if (compression_started_) restart();
  }
  data_ = nullptr;
}

void TelnetFilter::restart() {
  // libtelnet starts inflating whatever follows a client's SB COMPRESS2,
  // although compression only ever runs from server to client: such a
  // client would lose every key after it. A fresh parser reads on in plain
  // text; only the options' negotiation state is forgotten.
  telnet_free(telnet_);
  telnet_ = telnet_init(kOptions, &TelnetFilter::on_event, 0, this);
  compression_started_ = false;
}

std::string TelnetFilter::take_replies() {
  std::string r;
  r.swap(replies_);
  return r;
}

std::string TelnetFilter::escape(std::string_view bytes) {
  std::string out;
  sent_ = &out;
  telnet_send(telnet_, bytes.data(), bytes.size());
  sent_ = nullptr;
  return out;
}
