// File services on real files in a temporary folder: lines, texts, typed reads and writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include "temp_folder_fixture.h"
#include "kx_platform.h"

namespace {


class Files : public TempFolderFixture {
 protected:
  static int make_str(const std::string& text) { return make_string(text); }
  static std::string str(int s) { return text_of(s); }
  std::string path(const char* leaf) const { return dir_ + "/" + leaf; }
  int name(const char* leaf) const { return make_str(path(leaf)); }
  void put(const char* leaf, const std::string& bytes) const {
    std::ofstream(path(leaf), std::ios::binary) << bytes;
  }
  std::string get(const char* leaf) const {
    std::ifstream in(path(leaf), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(Files, ReadsLinesWithAndWithoutFinalEnding) {
  put("two.txt", "first\r\nsecond\r\n");
  int f = VM_FileRead(name("two.txt"));
  ASSERT_NE(f, 0);
  int s = VM_NewKXStr(0);
  EXPECT_EQ(VM_FileReadStr(f, -1, s), 0);
  EXPECT_EQ(str(s), "first");
  EXPECT_EQ(VM_FilePos(f), 7);
  EXPECT_EQ(VM_FileEOF(f), 0);
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), "second");
  EXPECT_EQ(VM_FilePos(f), 15);
  EXPECT_EQ(VM_FileEOF(f), 1);
  VM_FileReadStr(f, -1, s);  // past the end: empty, and the position still moves on by 2
  EXPECT_EQ(str(s), "");
  EXPECT_EQ(VM_FilePos(f), 17);
  EXPECT_EQ(VM_FileEOF(f), 1);
  VM_FileClose(f);

  put("open.txt", "one\r\ntail");
  f = VM_FileRead(name("open.txt"));
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), "one");
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), "tail");
  EXPECT_EQ(VM_FilePos(f), 5 + 4 + 2);  // just after where 13, 10 would be
  EXPECT_EQ(VM_FileEOF(f), 1);
  VM_FileClose(f);
}

TEST_F(Files, OnlyByteThirteenEndsALine) {
  put("mixed.txt", "a\nb\rXc\n\r\n\rZ");
  int f = VM_FileRead(name("mixed.txt"));
  int s = VM_NewKXStr(0);
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), "a\nb");  // the lone 10 stays; 13 ends it and the X after it is skipped
  EXPECT_EQ(VM_FilePos(f), 5);
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), "c\n");
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), "");  // 13 at once: empty line, the byte after (Z) skipped
  EXPECT_EQ(VM_FilePos(f), 11);
  VM_FileClose(f);
}

TEST_F(Files, LongLines) {
  std::string line49(49, 'x'), line96(96, 'y'), big(1 << 20, 'z');
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  put("long.txt", line49 + "\r\n" + line96 + "\r\n" + big + "\r\n" + big);
  int f = VM_FileRead(name("long.txt"));
  int s = VM_NewKXStr(0);
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), line49);
  EXPECT_EQ(VM_StrBufferSize(s), 192);  // two 48-byte chunks, each raising the capacity by 96
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), line96);
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), big);
  EXPECT_EQ(VM_FilePos(f), int(49 + 96 + big.size() + 6));
  VM_FileReadStr(f, -1, s);  // the same without a line ending
  EXPECT_EQ(str(s), big);
  EXPECT_EQ(VM_FileEOF(f), 1);
  VM_FileClose(f);
}

// The line algorithm written out plainly with 48-byte freads and a closing seek, on a second
// stream over the same file: text, capacity and position must agree after every call.
struct PlainLineReader {
  FILE* f;
  int capacity;
  std::string read(int pos) {
    long saved = -1;
    if (pos >= 0) {
      saved = std::ftell(f);
      std::fseek(f, pos, SEEK_SET);
    }
    long start = std::ftell(f);
    std::string kept;
    if (!std::feof(f)) {
      for (;;) {
        if (int(kept.size()) + 48 >= capacity) capacity += 96;
        char chunk[48];
        size_t got = std::fread(chunk, 1, sizeof chunk, f);
        const void* cr = std::memchr(chunk, 13, got);
        kept.append(chunk, cr ? size_t(static_cast<const char*>(cr) - chunk) : got);
        if (cr || got < sizeof chunk) break;
      }
    }
    std::fseek(f, saved >= 0 ? saved : start + long(kept.size()) + 2, SEEK_SET);
    return kept;
  }
};

TEST_F(Files, LinesMatchThePlainAlgorithmOnRandomFiles) {
  std::mt19937 rng(29);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(rng() % 400, 'a');
    for (char& c : bytes) {
      unsigned r = rng() % 16;
      c = r == 0 ? '\r' : r == 1 ? '\n' : r == 2 ? '\0' : char('a' + r);
    }
    put("random.txt", bytes);
    int f = VM_FileRead(name("random.txt"));
    PlainLineReader plain{std::fopen(path("random.txt").c_str(), "rb"), int(rng() % 3) * 40};
    ASSERT_NE(plain.f, nullptr);
    int s = VM_NewKXStr(plain.capacity);
    for (int call = 0; call < 12; ++call) {
      int pos = rng() % 4 == 0 ? int(rng() % (bytes.size() + 4)) : -1;
      std::string expect = plain.read(pos);
      ASSERT_EQ(VM_FileReadStr(f, pos, s), 0);
      ASSERT_EQ(str(s), expect) << "round " << round << " call " << call << " at " << pos;
      ASSERT_EQ(VM_StrBufferSize(s), plain.capacity) << "round " << round << " call " << call;
      ASSERT_EQ(VM_FilePos(f), std::ftell(plain.f)) << "round " << round << " call " << call;
      ASSERT_EQ(VM_FileEOF(f), std::ftell(plain.f) >= long(bytes.size()) ? 1 : 0);
    }
    std::fclose(plain.f);
    VM_FileClose(f);
  }
}

TEST_F(Files, OffsetReadsLeaveThePosition) {
  put("data.bin", std::string("\x02\x01\xFF\xFF\xFF\xFF" "ab\r\ncd", 12));
  int f = VM_FileRead(name("data.bin"));
  VM_FileSetPos(f, 3);
  int s = VM_NewKXStr(0);
  EXPECT_EQ(VM_FileReadW(f, 0), 258);
  EXPECT_EQ(VM_FileReadL(f, 2), -1);
  EXPECT_EQ(VM_FileReadB(f, 1), 1);
  VM_FileReadStr(f, 6, s);
  EXPECT_EQ(str(s), "ab");
  VM_FileReadCHR(f, 8, s, 2);
  EXPECT_EQ(str(s), "\r\n");
  unsigned char mem[4] = {};
  EXPECT_EQ(VM_FileReadMem(f, 10, mem, 4), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mem), 2), "cd");
  EXPECT_EQ(VM_FilePos(f), 3);
  // At the current position the same reads advance it.
  EXPECT_EQ(VM_FileReadB(f, -1), 0xFF);
  EXPECT_EQ(VM_FileReadW(f, -1), 0xFFFF);
  EXPECT_EQ(VM_FilePos(f), 6);
  VM_FileClose(f);
}

TEST_F(Files, ReadsPastTheEndGiveZeros) {
  put("short.bin", std::string("\x34\x12\x7F", 3));
  int f = VM_FileRead(name("short.bin"));
  EXPECT_EQ(VM_FileReadL(f, 0), 0x7F1234);  // the missing fourth byte reads as 0
  EXPECT_EQ(VM_FileReadW(f, 2), 0x7F);
  EXPECT_EQ(VM_FileReadB(f, 3), 0);
  EXPECT_EQ(VM_FileReadB(f, 100), 0);
  EXPECT_EQ(VM_FileReadF(f, 3), 0.0f);
  VM_FileSetPos(f, 3);
  EXPECT_EQ(VM_FileReadL(f, -1), 0);
  int s = make_str("old");
  VM_FileReadCHR(f, -1, s, 5);
  EXPECT_EQ(str(s), "");
  unsigned char mem[4] = {9, 9, 9, 9};
  EXPECT_EQ(VM_FileReadMem(f, -1, mem, 4), 0);
  EXPECT_EQ(mem[0], 9);
  EXPECT_EQ(VM_FileEOF(f), 1);
  VM_FileClose(f);
}

TEST_F(Files, ZeroTerminatedTexts) {
  put("texts.bin", std::string("abc\0def", 7));
  int f = VM_FileRead(name("texts.bin"));
  int s = VM_NewKXStr(0);  // capacity 0 must grow before the first byte
  VM_FileReadCHR(f, -1, s, 0);
  EXPECT_EQ(str(s), "abc");
  EXPECT_EQ(VM_FilePos(f), 4);
  VM_FileReadCHR(f, -1, s, -1);
  EXPECT_EQ(str(s), "def");  // ended by the end of the file
  VM_FileReadCHR(f, 0, s, 0);
  EXPECT_EQ(str(s), "abc");
  EXPECT_EQ(VM_FilePos(f), 7);
  VM_FileClose(f);

  std::string text(1000, 'q');
  put("grow.bin", text + std::string(1, '\0'));
  f = VM_FileRead(name("grow.bin"));
  int t = VM_NewKXStr(0);
  VM_FileReadCHR(f, -1, t, 0);
  EXPECT_EQ(str(t), text);
  EXPECT_EQ(VM_StrBufferSize(t), 1024);  // 16 doubled until it held 1000 bytes
  VM_FileClose(f);
}

TEST_F(Files, EveryWriteFormReadsBackByteForByte) {
  int f = VM_FileWrite(name("out.bin"));
  ASSERT_NE(f, 0);
  EXPECT_EQ(VM_FileWriteB(f, -1, 0x1FF), 0);
  EXPECT_EQ(VM_FileWriteW(f, -1, 0x12345678), 0);
  EXPECT_EQ(VM_FileWriteL(f, -1, -2), 0);
  EXPECT_EQ(VM_FileWriteF(f, -1, 1.5f), 0);
  EXPECT_EQ(VM_FileWriteStr(f, -1, make_str("line")), 0);
  EXPECT_EQ(VM_FileWriteStr(f, -1, 0), 0);  // an empty line is just 13, 10
  EXPECT_EQ(VM_FileWriteCHR(f, -1, make_str("zt"), 0), 0);
  EXPECT_EQ(VM_FileWriteCHR(f, -1, make_str("hello"), 3), 0);
  EXPECT_EQ(VM_FileWriteCHR(f, -1, make_str("hi"), 10), 0);
  const char mem[] = "MEMORY";
  EXPECT_EQ(VM_FileWriteMem(f, -1, mem, mem + 3), 1);
  EXPECT_EQ(VM_FileWriteMem(f, -1, mem + 3, mem), 1);  // end before start: nothing
  EXPECT_EQ(VM_FileWriteMem(f, -1, nullptr, mem), 1);
  EXPECT_EQ(VM_FilePos(f), 1 + 2 + 4 + 4 + 6 + 2 + 3 + 3 + 2 + 3);
  EXPECT_EQ(VM_FileWriteB(f, 0, 'X'), 0);  // at an offset: the position stays
  EXPECT_EQ(VM_FilePos(f), 30);
  VM_FileClose(f);
  const std::string expect("X\x78\x56\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F" "line\r\n\r\nzt\0helhiMEM", 30);
  EXPECT_EQ(get("out.bin"), expect);
  EXPECT_EQ(VM_FileSize(name("out.bin")), 30);

  f = VM_FileRead(name("out.bin"));
  EXPECT_EQ(VM_FileReadF(f, 7), 1.5f);
  EXPECT_EQ(VM_FileReadL(f, 3), -2);
  VM_FileClose(f);
}

TEST_F(Files, UpdateInPlaceMixingReadsAndWrites) {
  put("rw.bin", "0123456789");
  int f = VM_FileOpen(name("rw.bin"));
  ASSERT_NE(f, 0);
  EXPECT_EQ(VM_FileReadB(f, -1), '0');
  VM_FileWriteB(f, -1, 'a');       // write straight after a read
  EXPECT_EQ(VM_FileReadB(f, -1), '2');  // and read straight after a write
  VM_FileWriteL(f, 8, 0x44434241);  // past the end at an offset
  EXPECT_EQ(VM_FilePos(f), 3);
  VM_FileClose(f);
  EXPECT_EQ(get("rw.bin"), "0a234567ABCD");
  EXPECT_EQ(VM_FileOpen(name("missing.bin")), 0) << "rb+ needs an existing file";
}

// Line reads take bytes straight from the stream's buffer: they must see what writes, seeks and
// pushed-back bytes have left there, the way byte-by-byte reads would.
TEST_F(Files, LinesAfterWritesSeeksAndPushedBackBytes) {
  put("rw.txt", "line1\r\nline2\r\nline3\r\n");
  int f = VM_FileOpen(name("rw.txt"));
  int s = VM_NewKXStr(0);
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), "line1");
  VM_FileWriteStr(f, -1, make_str("LINE2"));  // over the second line, straight after a read
  EXPECT_EQ(VM_FilePos(f), 14);
  VM_FileReadStr(f, -1, s);                   // and a read straight after the write
  EXPECT_EQ(str(s), "line3");
  VM_FileReadStr(f, 7, s);
  EXPECT_EQ(str(s), "LINE2");
  VM_FileWriteB(f, 0, 'X');                   // a write at an offset, inside the read buffer
  VM_FileReadStr(f, 0, s);
  EXPECT_EQ(str(s), "Xine1");
  EXPECT_EQ(VM_FilePos(f), 21);
  VM_FileSetPos(f, 9);                        // a seek into the middle of a line
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), "NE2");
  FILE* stream = reinterpret_cast<FILE*>(static_cast<uintptr_t>(uint32_t(f)));
  ASSERT_EQ(ungetc('Z', stream), 'Z');        // a byte the file does not hold there
  EXPECT_EQ(VM_FilePos(f), 13);
  VM_FileReadStr(f, -1, s);
  EXPECT_EQ(str(s), "Zline3");
  EXPECT_EQ(VM_FilePos(f), 13 + 6 + 2);
  EXPECT_EQ(VM_FileEOF(f), 1);
  VM_FileClose(f);
  EXPECT_EQ(get("rw.txt"), "Xine1\r\nLINE2\r\nline3\r\n");
}

TEST_F(Files, ValuesFromLines) {
  put("values.txt", "  $ff\r\n-2.5e1\r\n12abc");
  int f = VM_FileRead(name("values.txt"));
  EXPECT_EQ(VM_FileReadValueL(f, -1), 255);
  EXPECT_EQ(VM_FileReadValueF(f, -1), -25.0f);
  EXPECT_EQ(VM_FileReadValueL(f, -1), 12);
  EXPECT_EQ(VM_FileReadValueL(f, 0), 255);
  EXPECT_EQ(VM_FilePos(f), 22);
  VM_FileClose(f);
}

TEST_F(Files, EndOfFileAndSize) {
  put("empty.bin", "");
  int f = VM_FileOpen(name("empty.bin"));
  EXPECT_EQ(VM_FileEOF(f), 1);
  VM_FileWriteB(f, -1, 7);  // still buffered: the answer must count it
  EXPECT_EQ(VM_FileEOF(f), 1);
  VM_FileSetPos(f, 0);
  EXPECT_EQ(VM_FileEOF(f), 0);
  VM_FileClose(f);
  EXPECT_EQ(VM_FileSize(name("empty.bin")), 1);
  EXPECT_EQ(VM_FileExist(name("empty.bin")), 1);
  put("ten.bin", "0123456789");
  EXPECT_EQ(VM_FileSize(name("ten.bin")), 10);
}

// Asking for the end moves to the end and back, as any seek does: a reader that ran into the
// end sees what another handle has added since, and writes still buffered reach the file.
TEST_F(Files, EndOfFileQuestionActsLikeASeek) {
  put("grow.bin", "ab");
  int r = VM_FileRead(name("grow.bin"));
  int s = VM_NewKXStr(0);
  EXPECT_EQ(VM_FileReadL(r, -1), 'a' | 'b' << 8);  // runs into the end
  int w = VM_FileOpen(name("grow.bin"));
  VM_FileWriteStr(w, 2, make_str("cd"));
  VM_FileClose(w);
  EXPECT_EQ(VM_FileEOF(r), 0);
  EXPECT_EQ(VM_FileReadB(r, -1), 'c');
  VM_FileReadStr(r, -1, s);
  EXPECT_EQ(str(s), "d");
  VM_FileClose(r);

  w = VM_FileWrite(name("fresh.bin"));
  VM_FileWriteStr(w, -1, make_str("xyz"));
  EXPECT_EQ(VM_FileEOF(w), 1);
  EXPECT_EQ(VM_FileSize(name("fresh.bin")), 5);
  VM_FileClose(w);
}

// Handle 0 and every kind of bad name: the documented result and no side effect.
// Handle 0, a closed handle, one never opened and a made-up one: every operation does nothing
// and gives 0, closing again included (the services keep the set of open streams).
TEST_F(Files, BadInput) {
  int s = make_str("keep");
  int v = 0;
  put("closed.bin", "data");
  const int closed = VM_FileRead(name("closed.bin"));
  ASSERT_NE(closed, 0);
  EXPECT_EQ(VM_FileClose(closed), 0);
  FILE* foreign = std::fopen(path("closed.bin").c_str(), "rb");  // a real stream these services did not open
  ASSERT_NE(foreign, nullptr);
  const int bad_handles[] = {0, closed, int(reinterpret_cast<uintptr_t>(foreign)), int(reinterpret_cast<uintptr_t>(&v)),
                             0x12345678, -1};
  for (int h : bad_handles) {
    SCOPED_TRACE(h);
    EXPECT_EQ(VM_FileClose(h), 0);
    EXPECT_EQ(VM_FileEOF(h), 0);
    EXPECT_EQ(VM_FilePos(h), 0);
    EXPECT_EQ(VM_FileSetPos(h, 5), 0);
    EXPECT_EQ(VM_FileReadB(h, -1), 0);
    EXPECT_EQ(VM_FileReadW(h, 0), 0);
    EXPECT_EQ(VM_FileReadL(h, -1), 0);
    EXPECT_EQ(VM_FileReadF(h, -1), 0.0f);
    EXPECT_EQ(VM_FileReadStr(h, -1, s), 0);
    EXPECT_EQ(VM_FileReadCHR(h, -1, s, 0), 0);
    EXPECT_EQ(VM_FileReadCHR(h, -1, s, 3), 0);
    EXPECT_EQ(VM_FileReadMem(h, -1, &v, 4), 0);
    EXPECT_EQ(VM_FileReadValueL(h, -1), 0);
    EXPECT_EQ(VM_FileReadValueF(h, -1), 0.0f);
    EXPECT_EQ(VM_FileWriteB(h, -1, 1), 0);
    EXPECT_EQ(VM_FileWriteW(h, -1, 1), 0);
    EXPECT_EQ(VM_FileWriteL(h, -1, 1), 0);
    EXPECT_EQ(VM_FileWriteF(h, -1, 1.0f), 0);
    EXPECT_EQ(VM_FileWriteStr(h, -1, s), 0);
    EXPECT_EQ(VM_FileWriteCHR(h, -1, s, 0), 0);
    EXPECT_EQ(VM_FileWriteMem(h, -1, &v, &v + 1), 0);
    EXPECT_EQ(str(s), "keep");
    EXPECT_EQ(v, 0);
  }
  EXPECT_EQ(std::fgetc(foreign), 'd');  // untouched by the refused calls
  std::fclose(foreign);
  // Of two open files, closing one leaves the other working.
  const int a = VM_FileRead(name("closed.bin")), b = VM_FileRead(name("closed.bin"));
  EXPECT_EQ(VM_FileReadB(a, -1), 'd');
  EXPECT_EQ(VM_FileClose(a), 0);
  EXPECT_EQ(VM_FileReadB(a, -1), 0);
  EXPECT_EQ(VM_FileReadB(b, 1), 'a');
  EXPECT_EQ(VM_FileClose(b), 0);
  EXPECT_EQ(VM_FileReadB(b, 1), 0);

  int not_a_string = VM_Alloc(32);
  std::strcpy(static_cast<char*>(static_cast<void*>(VM_BankPtr(not_a_string))), path("x.bin").c_str());
  put("x.bin", "data");
  int folder = make_str(dir_);
  const int bad_names[] = {0, name("missing.bin"), not_a_string, folder, make_str("")};
  for (int n : bad_names) {
    EXPECT_EQ(VM_FileOpen(n), 0) << n;
    EXPECT_EQ(VM_FileRead(n), 0) << n;
    EXPECT_EQ(VM_FileExist(n), 0) << n;
    EXPECT_EQ(VM_FileSize(n), 0) << n;
    if (n != bad_names[1]) {
      EXPECT_EQ(VM_FileWrite(n), 0) << n;
    }
  }
  EXPECT_EQ(get("x.bin"), "data");

  // A handle with a destination that is not a string reads nothing and stays put.
  int f = VM_FileRead(name("x.bin"));
  EXPECT_EQ(VM_FileReadStr(f, -1, not_a_string), 0);
  EXPECT_EQ(VM_FileReadCHR(f, -1, 0, 0), 0);
  EXPECT_EQ(VM_FilePos(f), 0);
  VM_FileClose(f);
}

TEST_F(Files, FoldersTimerAndInstance) {
  int s = VM_NewKXStr(0);
  VM_FileTempFolder(s);
  char expect[1024];
  GetTempPathA(sizeof expect, expect);
  EXPECT_EQ(str(s), expect);
  EXPECT_EQ(str(s).back(), '/');
  EXPECT_GE(VM_StrBufferSize(s), 1024);

  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/data/home", 1);
  int a = VM_NewKXStr(0);
  VM_FileApplicationDataFolder(a);
  EXPECT_EQ(str(a), "/data/home/");
  EXPECT_GE(VM_StrBufferSize(a), 1024);
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");

  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  EXPECT_EQ(VM_CHDIR(dir_.c_str()), 0);
  int rel = make_str("here.txt");
  int f = VM_FileWrite(rel);
  VM_FileClose(f);
  struct stat st{};
  EXPECT_EQ(stat(path("here.txt").c_str(), &st), 0);
  EXPECT_EQ(VM_CHDIR(nullptr), 0);
  EXPECT_EQ(VM_CHDIR(before), 0);

  int t0 = Timer();
  usleep(20000);
  EXPECT_GE(int(unsigned(Timer()) - unsigned(t0)), 15);
  EXPECT_EQ(VM_GethInstance(nullptr), nullptr);
  int window = 0;
  EXPECT_NE(VM_GethInstance(&window), nullptr);
}

}  // namespace
