// The key search of text.dat against a plain model of it: every line read
// in the 160-character pieces fgets with a 161-byte buffer makes, over files
// whose lines fall on every offset of the search's 64-byte blocks, long
// lines with the key where a piece begins, keys of either case, and files
// past the first read's 64 KiB.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/harness.h"
#include "text/text.h"

namespace {

class TextScanTest : public GameTest {};

// The pieces of `file` that begin with `key` (case folded), each as text()
// shows it: line end, key and separator dropped.
std::vector<std::string> model_pieces(const std::string& file, const std::string& key) {
  std::vector<std::string> out;
  size_t pos = 0;
  auto same = [&](size_t at) {
    for (size_t i = 0; i < key.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(file[at + i])) !=
          std::tolower(static_cast<unsigned char>(key[i])))
        return false;
    return true;
  };
  while (pos < file.size()) {
    size_t len = 0;
    while (len < 160 && pos + len < file.size()) {
      ++len;
      if (file[pos + len - 1] == '\n') break;
    }
    if (key.size() <= len && same(pos)) {
      std::string piece = file.substr(pos, len);
      if (!piece.empty() && piece.back() == '\n') piece.pop_back();
      out.push_back(piece.size() < 5 ? "" : piece.substr(5));
    }
    pos += len;
  }
  return out;
}

// A text.dat of about `size` bytes from a fixed generator: keyed lines of
// 0 to 400 characters among plain ones (letters, digits and blanks only,
// so nothing in them is a code), some long ones with a key at 160.
std::string generated(uint32_t seed, size_t size, bool final_line_end) {
  const char* keys[] = {"0050", "0051", "0005", "AbCd", "abcd", "005"};
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xffff;
  };
  std::string file;
  while (file.size() < size) {
    std::string line = next() % 4 ? std::string(keys[next() % 6]) + " " : "";
    size_t len = next() % (next() % 8 ? 70 : 400);
    for (size_t i = 0; i < len; ++i) line += "abcdefghij0123456789 "[next() % 21];
    if (line.size() > 170 && next() % 2) line.replace(160, 4, keys[next() % 4]);
    file += line + "\n";
  }
  if (!final_line_end) file.pop_back();
  return file;
}

TEST_F(TextScanTest, FindsWhatThePiecesOfTheFileHold) {
  struct Case {
    uint32_t seed;
    size_t size;
    bool final_line_end;
  };
  for (Case c : {Case{1, 3000, true}, Case{2, 3000, false}, Case{3, 40000, true}, Case{4, 150000, false},
                 Case{5, 65536, true}}) {
    std::string file = generated(c.seed, c.size, c.final_line_end);
    write_file("text.dat", file);
    for (const char* key : {"0050", "0005", "ABCD", "005", "0051"}) {
      std::vector<std::string> pieces = model_pieces(file, key);
      std::string shown;
      for (const std::string& p : pieces) shown += p;
      clear_output();
      text(key);
      EXPECT_EQ(output(), shown) << "seed " << c.seed << ", key " << key;
      char got[161] = "unchanged";
      gettext(key, got);
      EXPECT_EQ(std::string(got), pieces.empty() ? std::string("unchanged") : pieces.front())
          << "seed " << c.seed << ", key " << key;
    }
  }
}

TEST_F(TextScanTest, FileOfExactlyTheFirstReadAndPast) {
  // A file that fills the first read to the byte is read on to its end,
  // and the key on its last line is found.
  for (size_t size : {size_t{65536}, size_t{65537}, size_t{131073}}) {
    std::string last = "0050 last\n";
    std::string file(size - last.size(), 'x');
    for (size_t at = 99; at < file.size(); at += 100) file[at] = '\n';
    file.back() = '\n';
    write_file("text.dat", file + last);
    clear_output();
    text("0050");
    EXPECT_EQ(output(), "last") << size << " bytes";
  }
}

// Every call reads text.dat as it is then, however it was changed since the
// call before: written over in place, replaced through a rename (as an
// editor saves), removed, made again.
TEST_F(TextScanTest, EachCallReadsTheFileAsItIsNow) {
  auto shown = [this] {
    clear_output();
    text("0050");
    return output();
  };
  write_file("text.dat", "0050 first\n");
  EXPECT_EQ(shown(), "first");
  write_file("text.dat", "0050 second, longer than the first\n");
  EXPECT_EQ(shown(), "second, longer than the first");
  write_file("text.dat", "0050 3\n");  // shorter: nothing of the old text stays
  EXPECT_EQ(shown(), "3");
  write_file("text.new", "0050 renamed over\n");
  ASSERT_EQ(std::rename("text.new", "text.dat"), 0);
  EXPECT_EQ(shown(), "renamed over");
  ASSERT_EQ(std::remove("text.dat"), 0);
  EXPECT_NE(shown().find("Unable to open text.dat"), std::string::npos);
  write_file("text.dat", "0050 made again\n");
  EXPECT_EQ(shown(), "made again");
}

// What the bytes are like (where a Ctrl-Z ends them, CR LF line ends,
// UTF-8) is judged again when the file is written over in place with as
// many bytes and its mtime set back, as a tool that keeps times does.
TEST_F(TextScanTest, RewriteOfTheSameSizeAndMtimeIsJudgedAgain) {
  auto shown = [this] {
    clear_output();
    text("0050");
    return output();
  };
  write_file("text.dat", "0050 one\n0050 two\n");
  struct stat first {};
  ASSERT_EQ(::stat("text.dat", &first), 0);
  EXPECT_EQ(shown(), "onetwo");
  auto rewrite = [&](const std::string& bytes) {
    ASSERT_EQ(bytes.size(), static_cast<size_t>(first.st_size));
    struct stat before {};
    ASSERT_EQ(::stat("text.dat", &before), 0);
    // Written until the change time moves: a write within one tick of a
    // coarse clock may keep it.
    for (int tries = 0; tries < 1000; ++tries) {
      write_file("text.dat", bytes);
      const struct timespec times[2] = {first.st_atim, first.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, "text.dat", times, 0), 0);
      struct stat now {};
      ASSERT_EQ(::stat("text.dat", &now), 0);
      ASSERT_EQ(now.st_ino, first.st_ino);
      if (now.st_ctim.tv_sec != before.st_ctim.tv_sec || now.st_ctim.tv_nsec != before.st_ctim.tv_nsec) return;
      ::usleep(1000);
    }
    FAIL() << "the change time never moved";
  };
  rewrite("0050 one\x1a""0050 two\n");
  EXPECT_EQ(shown(), "one");
  rewrite("0050 on\r\n0050 two\n");
  EXPECT_EQ(shown(), "ontwo");
  rewrite("0050 \xc3\xa9n\n0050 two\n");
  EXPECT_EQ(shown(), "\x82ntwo");
  rewrite("0050 one\n0050 two\n");
  EXPECT_EQ(shown(), "onetwo");
}

}  // namespace
