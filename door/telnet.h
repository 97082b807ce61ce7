// The telnet protocol on a socket the door owns, on Debian's libtelnet:
// negotiation and subnegotiation are taken out of what the caller typed,
// the window size (NAWS) is kept, and 0xFF is doubled on the way out.
// Bytes only: the socket itself is in door/fd_connection.h.
#pragma once

#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

class TelnetFilter {
 public:
  // `wait_for_peer`: until the peer sends a telnet command (IAC and a
  // command byte), what arrives is passed through unchanged, IAC included;
  // from that IAC on it is telnet. Otherwise telnet from the first byte.
  explicit TelnetFilter(bool wait_for_peer = false);
  ~TelnetFilter();
  TelnetFilter(const TelnetFilter&) = delete;
  TelnetFilter& operator=(const TelnetFilter&) = delete;

  // What the door says first: it asks for the caller's window size. The
  // BBS has already negotiated echo and binary, so nothing else is asked.
  std::string greeting();

  // Feeds bytes as read from the socket; the protocol keeps its state
  // between calls, so a sequence may be split anywhere. Appends the
  // caller's own bytes to `keys`. A malformed sequence is dropped; the
  // stream goes on after it.
  void receive(std::string_view wire, std::string& keys);

  // Answers that negotiation asked for (taken: the next call is empty
  // until more arrives).
  std::string take_replies();

  // `bytes` as they go on the wire (0xFF doubled).
  std::string escape(std::string_view bytes);

  // Whether the link is telnet: from the start, or since the peer sent its
  // first telnet command. A raw passthru never sends one, so until then
  // the door keeps its own negotiation to itself.
  bool speaks_telnet() const { return telnet_on_; }

  // The last window size the caller reported; 0 until one came.
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  static void on_event(telnet_t* t, union telnet_event_t* ev, void* self);
  void restart();

  telnet_t* telnet_ = nullptr;
  std::string* data_ = nullptr;  // where received data goes during receive()
  std::string* sent_ = nullptr;  // where escape() collects its bytes
  std::string replies_;
  int rows_ = 0;
  int cols_ = 0;
  bool compression_started_ = false;
  bool telnet_on_ = true;
  bool after_iac_ = false;  // waiting for the peer: the last byte was an IAC
};
