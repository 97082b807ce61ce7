// The display path of every text the game shows, and the text database.
//
// A text is formatted (printf style), its substitution codes are expanded
// (mci), and the kit displays it. Numbered texts live in text.dat, read
// afresh at every call so a sysop's edit shows at once.
//
// A text.dat that cannot be opened shows "Unable to open text.dat" in the
// text's place; nothing here ends the visit.
#pragma once

#include <string>
#include <string_view>

// The name of the text database ("text.dat" in the current folder).
extern const char* TEXT_FILE;

// Shows every line of key `lnum`, in file order, each through the display
// path. A key text.dat lacks shows nothing, or its built-in English when it
// is one the door added (builtin_texts.h); a text.dat that cannot be opened
// shows "Unable to open text.dat" between line breaks.
void text(const char* lnum);
// Copies the text of the first line of key `lnum` into `outtext` (at least
// 161 bytes), with no formatting, expansion or display. When no line has the
// key, `outtext` gets the key's first built-in row, or is left as it was; when text.dat cannot be opened, it is
// left as it was too and the open-failure message is shown.
void gettext(const char* lnum, char* outtext);

// Formats `fmt` (a program literal) with the values, expands the codes and
// displays the result. Results beyond 511 characters are cut.
void runmci(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The display path for a line that is not a format (a text.dat line): "%%"
// shows one "%", any other "%" shows as typed, and no value is read.
void show_line(const char* line);

void nl();
// Shows "0080" and waits for any key.
void paws();
// Show "0081"/"0082" and wait for Y, N or Enter; Enter gives Y (yesno) or
// N (noyes). Returns 'Y', 'N' or '\n'.
char yesno();
char noyes();

// Puts a value from outside (another BBS's board name) into TS so that the
// display path shows it as it stands: where ~TS puts it in, no code is
// looked for inside it. A later set_TS (or any other change of TS) makes
// TS an ordinary value again.
void set_TS_plain(std::string_view s);

// Expands the carets and the 68 substitution codes of `strng` (at most 511
// characters). The result lives in a buffer of mci's own and stays valid
// until the next call.
const char* mci(const char* strng);

// Replaces the first `OldStr` in `Str` by `NewStr` when the result fits
// `BufSiz` bytes. Returns `Str` when `OldStr` does not occur, nullptr when it
// would not fit (`Str` unchanged), else the position just after the
// inserted text.
char* strrepl(char* Str, unsigned BufSiz, const char* OldStr, const char* NewStr);

// The 68 codes in the order they are expanded (for the sysop's check).
extern const char* const MCI_CODES[68];
