// Connections on file descriptors: the caller on a terminal or on pipes
// (local console, stdio), on an inherited telnet socket, or on a raw socket.
// All wait in poll() on the caller's descriptor and on the kit's signal
// wake-up, so a hang-up signal ends a wait at once.
#pragma once

#include <termios.h>

#include <memory>
#include <string>

#include "door/connection.h"
#include "door/telnet.h"

// Reads `in_fd`, writes `out_fd`. When `in_fd` is a terminal it is put in
// raw mode (BBS software hands doors a cooked, echoing pty) and restore()
// puts it back. `keep_signals`: Ctrl-C still interrupts (the sysop's own
// console) instead of arriving as a key.
class StdioConnection : public Connection {
 public:
  StdioConnection(int in_fd, int out_fd, bool keep_signals);
  ~StdioConnection() override;

  bool send(std::string_view bytes) override;
  Status receive(std::string& out, int timeout_ms) override;
  void restore() override;
  // A pipe or a socket says how much of the output is still unread, and
  // is waited on until none is; a serial terminal is drained (tcdrain). A
  // pty tells the writer nothing of its reader (its output queue always
  // reads 0 and tcdrain returns at once), so the door stays on the line
  // for a while after its last write: the BBS reads it meanwhile.
  void drain(int bound_ms) override;
  int rows() const override;
  int cols() const override;
  // Whether raw mode was set (in_fd is a terminal).
  bool is_tty() const { return raw_set_; }

 private:
  int in_fd_;
  int out_fd_;
  bool raw_set_ = false;
  termios saved_{};
  long long last_send_ms_ = 0;  // monotonic time of the last write
};

// How a socket speaks:
// - telnet: the door negotiates at once, strips negotiation from what
//   arrives and doubles 0xFF on what leaves;
// - raw: bytes pass unchanged both ways (rlogin door networks, Synchronet's
//   socket passthru, ENiGMA's connect-back link);
// - detect: raw both ways until the peer sends a telnet command (IAC and a
//   command byte; no raw passthru does), then telnet from that command on:
//   the door asks for the window size and doubles 0xFF. Before the switch
//   a 0xFF from the door goes out as a blank, which it is in CP437 (a
//   no-break space): so a raw passthru never sees an IAC from the door, and
//   a telnet peer never an unpaired one.
enum class SocketProtocol { telnet, raw, detect };

// A socket: inherited from the BBS, or one the door connected itself
// (connect_to; `owned`). An inherited socket is never shut down: the BBS
// still owns the call and goes on with it after the door; the door only
// closes its own copy when it ends.
class SocketConnection : public Connection {
 public:
  SocketConnection(int fd, SocketProtocol protocol, bool owned = false);

  bool send(std::string_view bytes) override;
  Status receive(std::string& out, int timeout_ms) override;
  // Inherited: waits until the socket's send queue is empty (the peer has
  // taken every byte). Owned: shuts down the door's side, then waits for
  // the peer to end the link or signal the door, which it does only after
  // reading everything before the end.
  void drain(int bound_ms) override;
  int rows() const override { return telnet_ ? telnet_->rows() : 0; }
  int cols() const override { return telnet_ ? telnet_->cols() : 0; }

 private:
  int fd_;
  bool owned_;
  std::unique_ptr<TelnetFilter> telnet_;
  bool negotiating_ = false;  // the door speaks telnet on the way out
};

// Connects a TCP socket to `host`:`port`, waiting at most `timeout_ms`.
// Returns the descriptor, or -1 with `error` saying why ("Connection
// refused", the host not found, ...).
int connect_to(const std::string& host, int port, int timeout_ms, std::string& error);

// Whether `fd` is an open socket (fstat, S_ISSOCK).
bool fd_is_socket(int fd);
// Whether `fd` is open at all.
bool fd_is_open(int fd);
