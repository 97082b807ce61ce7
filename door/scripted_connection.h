// A connection that plays a fixed script of keys and records what the kit
// sent: the game's tests run on it instead of a terminal.
#pragma once

#include <memory>
#include <string>

#include "door/connection.h"

class ScriptedConnection : public Connection {
 public:
  // What happens when the script has run out: the line drops (closed) or
  // the caller just sits there (every wait times out, after sleeping for it).
  enum class AtEnd { hang_up, go_idle };

  explicit ScriptedConnection(std::string keys, AtEnd at_end = AtEnd::hang_up);

  // The bytes the kit has sent so far; stays valid after the kit drops the
  // connection.
  std::shared_ptr<std::string> output() const { return output_; }

  bool send(std::string_view bytes) override;
  Status receive(std::string& out, int timeout_ms) override;
  void restore() override { ++restores_; }
  int restores() const { return restores_; }

 private:
  std::string keys_;
  size_t next_ = 0;
  AtEnd at_end_;
  std::shared_ptr<std::string> output_ = std::make_shared<std::string>();
  int restores_ = 0;
};
