// The kit's line editor: a message typed line by line, for netmail.
// Nothing here fails: a line drop ends the visit inside od_get_key, as
// every input of the kit does.
#pragma once

#include <string>
#include <vector>

// send: "/s" ended the text; full: Enter on the last line did (the caller
// is to be told it went); abort: nothing to send.
enum class EditResult { send, full, abort };

// Takes up to `max_lines` lines of up to `max_cols` characters, at most
// 75 so that the line's prompt of its number and the line fit 79 columns
// (bytes 32 to 255 but 127; backspace and DEL rub out, and never past the
// line's start). Enter starts a new line; a character that would pass `max_cols`
// wraps the word being typed onto the next line (a word as long as the line
// is broken where it is), but on the last line it is refused with a beep.
// "/s" alone on a line sends, "/a" alone aborts, and so does an empty first
// line; the line holding "/s" or "/a" is not kept. Enter on the last line
// sends. `lines` receives the text (no trailing empty lines) and each line
// is echoed as typed, after a prompt of its number.
EditResult od_edit_lines(std::vector<std::string>& lines, int max_lines, int max_cols);
