/*
 * Hands out the scripted keys one byte per receive() and collects everything sent in a shared
 * string.
 */
#include "door/scripted_connection.h"

#include <chrono>
#include <thread>

ScriptedConnection::ScriptedConnection(std::string keys, AtEnd at_end)
    : keys_(std::move(keys)), at_end_(at_end) {}

bool ScriptedConnection::send(std::string_view bytes) {
  output_->append(bytes);
  return true;
}

Connection::Status ScriptedConnection::receive(std::string& out, int timeout_ms) {
  if (next_ < keys_.size()) {
    // One key per read, as a caller types them.
    out += keys_[next_++];
    return Status::data;
  }
  // With keys "ab" the third call is the first to get here; an empty script gets here at once.
  if (at_end_ == AtEnd::hang_up) return Status::closed;
  if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
  return Status::timeout;
}
