// A caller's connection: bytes out, bytes in, and a way to tell that the
// line is gone. The kit (door/od.cpp) is the only user; each kind of link
// (local console, stdio, telnet socket, raw socket, scripted test link) is
// one implementation.
#pragma once

#include <string>
#include <string_view>

class Connection {
 public:
  enum class Status { data, timeout, closed };

  virtual ~Connection() = default;

  // Sends the bytes as the caller must receive them (the connection adds
  // its own escaping, such as doubled 0xFF on telnet). Returns false when the
  // line is gone; nothing is retried.
  virtual bool send(std::string_view bytes) = 0;

  // Waits at most `timeout_ms` milliseconds (-1: no limit) for input and
  // appends what arrived to `out`. Returns data when bytes were appended,
  // timeout when none came in time, closed when the line is gone. Telnet
  // negotiation never reaches `out`. A signal interrupts the wait and gives
  // timeout, so the kit can look at what the signal asked for.
  virtual Status receive(std::string& out, int timeout_ms) = 0;

  // Puts the terminal back as it was found (raw mode off). Safe to call
  // more than once; called by od_exit and on fatal signals.
  virtual void restore() {}

  // Called once, just before the door exits, after the last send: waits at
  // most `bound_ms` until the other end has taken what was sent, as far as
  // the link lets the door see that. Some BBSes stop reading the door's
  // output the moment it exits; without this they lose its last screen.
  // Gives up silently at the bound or when the line is gone.
  virtual void drain(int bound_ms) {}

  // Screen size when the link knows it (a tty, telnet NAWS); 0 otherwise.
  virtual int rows() const { return 0; }
  virtual int cols() const { return 0; }
};
