// String library and file services against straightforward std::string and iostream code.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "kx_vm.h"

namespace {

// Opens the memory manager only if none is open, so each benchmark can call it whatever order or
// filter is used.
void open_banks() {
  if (VM_MMCacheSize() == 0) VM_OpenMemoryManager(1024);
}

// Copies the bytes straight into a new string of that size and then sets its length, since the
// copy bypasses the string functions. The caller frees the result with VM_Free.
int make_string(const std::string& text) {
  int s = VM_NewKXStr(int(text.size()));
  std::memcpy(VM_StrFirstChrPtr(s), text.data(), text.size());
  VM_StrRefreshLen(s, int(text.size()));
  return s;
}

// ---- 20 MB of text lines (lengths 0 to 120, 13 10 endings) ----------------------------------

struct TextFile {
  // Stays empty if no directory could be made; the destructor then has nothing to remove.
  std::string path;
  size_t bytes = 0;
  size_t lines = 0;
  TextFile() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/kx_bench_XXXXXX";
    if (!mkdtemp(dir)) return;
    path = std::string(dir) + "/lines.txt";
    std::mt19937 rng(3);
    std::string text;
    // One MB more than the target size: the last line can overshoot by at most 122 bytes, so the
    // text never reallocates.
    text.reserve(21 << 20);
    while (text.size() < (20u << 20)) {
      size_t n = rng() % 121;
      // Codes 32 to 126 only, so no line holds a 13 or 10 of its own and the line count is exact.
      for (size_t i = 0; i < n; ++i) text += char(' ' + rng() % 95);
      text += "\r\n";
      ++lines;
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // anyone reads it.
    std::ofstream(path, std::ios::binary) << text;
    bytes = text.size();
  }
  ~TextFile() {
    if (path.empty()) return;
    // The file goes first, as rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
  }
};

const TextFile& text_file() {
  // Written once, on first use, and shared by both readers; removed at program exit.
  static TextFile file;
  return file;
}

void LinesRead20MB_ours(benchmark::State& state) {
  open_banks();
  const TextFile& file = text_file();
  int name = make_string(file.path);
  int line = VM_NewKXStr(0);
  for (auto _ : state) {
    int f = VM_FileRead(name);
    size_t chars = 0, lines = 0;
    // The end is tested before each read, so the counts agree only if it is reported straight
    // after the last line, with no extra empty one.
    while (!VM_FileEOF(f)) {
      VM_FileReadStr(f, -1, line);
      chars += size_t(VM_StrLen(line));
      ++lines;
    }
    VM_FileClose(f);
    if (lines != file.lines) state.SkipWithError("line count differs");
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
  VM_Free(line);
  VM_Free(name);
}
BENCHMARK(LinesRead20MB_ours)->Name("Lines.Read20MB/ours")->Unit(benchmark::kMillisecond);

void LinesRead20MB_getline(benchmark::State& state) {
  const TextFile& file = text_file();
  std::string line;
  for (auto _ : state) {
    std::ifstream in(file.path, std::ios::binary);
    size_t chars = 0, lines = 0;
    // getline splits at 10 and leaves the 13 in the string, so chars includes one more per line;
    // only the line counts are checked.
    while (std::getline(in, line)) {
      chars += line.size();
      ++lines;
    }
    if (lines != file.lines) state.SkipWithError("line count differs");
    benchmark::DoNotOptimize(chars);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.bytes));
}
BENCHMARK(LinesRead20MB_getline)->Name("Lines.Read20MB/getline")->Unit(benchmark::kMillisecond);

// ---- VM_StrReplace: 1 MB with 10^4 matches ---------------------------------------------------

std::string replace_source() {
  std::mt19937 rng(5);
  std::string s;
  // 1048576 / 10000 is 104, less the 6 letters of the match: 98 filler letters. The blocks come to
  // 1040000 bytes, and the resize below pads the rest.
  const size_t gap = (1u << 20) / 10000 - 6;
  for (int i = 0; i < 10000; ++i) {
    for (size_t k = 0; k < gap; ++k) s += char('a' + rng() % 20);  // no 'x', so no stray match
    s += "xneedl";
  }
  s.resize(1u << 20, 'a');
  return s;
}

void Replace1MB_ours(benchmark::State& state) {
  open_banks();
  std::string text = replace_source();
  int src = make_string(text), f = make_string("xneedl"), r = make_string("<pin>"), dst = VM_NewKXStr(0);
  for (auto _ : state) benchmark::DoNotOptimize(VM_StrReplace(src, f, r, 1, 0, 0, dst));
  // Each match shrinks from 6 to 5 characters, so 1048576 becomes 1038576.
  if (VM_StrLen(dst) != int(text.size()) - 10000) state.SkipWithError("wrong length");
  for (int s : {src, f, r, dst}) VM_Free(s);
}
BENCHMARK(Replace1MB_ours)->Name("Replace.1MB_1e4/ours")->Unit(benchmark::kMicrosecond);

void Replace1MB_string(benchmark::State& state) {
  std::string text = replace_source();
  const std::string f = "xneedl", r = "<pin>";
  std::string out;
  for (auto _ : state) {
    // Empties the string but in practice keeps its capacity, so later passes need not allocate
    // again.
    out.clear();
    size_t from = 0, at;
    while ((at = text.find(f, from)) != std::string::npos) {
      out.append(text, from, at - from);
      out += r;
      // Goes on after the match in the source, so replaced text is never searched again.
      from = at + f.size();
    }
    out.append(text, from, std::string::npos);
    benchmark::DoNotOptimize(out.data());
  }
  if (out.size() != text.size() - 10000) state.SkipWithError("wrong length");
}
BENCHMARK(Replace1MB_string)->Name("Replace.1MB_1e4/std_string")->Unit(benchmark::kMicrosecond);

// ---- VM_StrSplit: a 1 MB comma list, every fragment read out ---------------------------------

std::string comma_list() {
  // Numbers of one to five digits, each followed by a comma: no piece is empty, and the text ends
  // in a separator.
  std::mt19937 rng(9);
  std::string s;
  while (s.size() < (1u << 20)) s += std::to_string(rng() % 100000) + ",";
  return s;
}

void Split1MB_ours(benchmark::State& state) {
  open_banks();
  std::string text = comma_list();
  int src = make_string(text), set = make_string(","), frag = VM_NewKXStr(16);
  for (auto _ : state) {
    // The count bounds the index used to fetch fragments; frag is reused for every one of them.
    int n = VM_StrSplit(src, set);
    size_t chars = 0;
    for (int i = 0; i < n; ++i) chars += size_t(VM_StrSplit_FragStr(i, frag));
    benchmark::DoNotOptimize(chars);
  }
  for (int s : {src, set, frag}) VM_Free(s);
}
BENCHMARK(Split1MB_ours)->Name("Split.1MB_commas/ours")->Unit(benchmark::kMicrosecond);

void Split1MB_string(benchmark::State& state) {
  std::string text = comma_list();
  std::vector<std::string> parts;
  for (auto _ : state) {
    parts.clear();
    size_t from = 0, at;
    while ((at = text.find(',', from)) != std::string::npos) {
      // Leaves out empty pieces, such as one between two adjacent commas.
      if (at > from) parts.emplace_back(text, from, at - from);
      from = at + 1;
    }
    // Takes a last piece with no comma after it; comma_list ends in a comma, so here there is
    // none.
    if (from < text.size()) parts.emplace_back(text, from, std::string::npos);
    size_t chars = 0;
    for (const std::string& p : parts) chars += p.size();
    benchmark::DoNotOptimize(chars);
  }
}
BENCHMARK(Split1MB_string)->Name("Split.1MB_commas/std_string")->Unit(benchmark::kMicrosecond);

}  // namespace
