// What a caller whose terminal has no ANSI sees of a text: the text without
// its escape sequences. Nothing here fails; an unfinished sequence at the
// end of a text is dropped.
#pragma once

#include <string>
#include <string_view>

// A caller whose terminal has no ANSI gets the text without its escape
// sequences. Texts line up columns with the cursor (ESC[s, ESC[u, ESC[nC:
// the hard-drive list puts every price in one column whatever the drive's
// name), so the column those would reach is kept, and the next character
// that shows is preceded by the blanks that take the cursor there. A move
// back (ESC[u after the text it saved, ESC[nD) cannot be shown on such a
// terminal: the text goes on where the cursor is.
class PlainTerminal {
 public:
  // `text` as such a terminal should get it: escape sequences out, blanks
  // where a cursor move would have taken the next character. The columns
  // go on from one call to the next, as the caller's cursor does.
  std::string strip(std::string_view text);

 private:
  // The column the cursor is in, the one the text's cursor moves have asked
  // for, and the one ESC[s saved.
  int col = 0, target = 0, saved = 0;
};
