// Program files: encoding, checked decoding and verification of program images.
#include "program_file.h"
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include "byte_reader.h"
#include "kx_vm.h"

namespace kx::host {
namespace {

// Turns program images into bytes and back, and checks that what an image refers to exists. A file
// is a nine-word header, then the initial ints and floats, the padded strings, the string
// variables and the code, with each word stored low byte first. decode_program checks this layout
// alone; what the code words mean is left to verify_program, which splits them up with
// decode_instruction and then tests variables, jump targets, lists and exports. The first failure
// fills the error text and ends the work.
void put(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
}

// snprintf cuts the text at 255 characters plus terminator, so a long name in a message is
// shortened instead of running over the buffer.
std::string fmt(const char* f, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, f, args...);
  return buf;
}

bool is_reference_tag(int32_t tag) { return tag == VT_INT || tag == VT_FLOAT || tag == VT_PLACEHOLDER; }

}  // namespace

// Four bytes are counted for each argument: "KX_Box" with 5 arguments becomes "_KX_Box@20".
std::string decorated_name(const std::string& plain, int args) { return "_" + plain + "@" + std::to_string(4 * args); }

std::vector<uint8_t> encode_program(const ProgramImage& im) {
  std::vector<uint8_t> out;
  put(out, kProgramMagic);
  put(out, uint32_t(kProgramVersion));
  put(out, uint32_t(im.code.size()));
  put(out, uint32_t(im.instruction_words));
  put(out, uint32_t(im.ints.size()));
  put(out, uint32_t(im.floats.size()));
  put(out, uint32_t(im.stack_size));
  put(out, uint32_t(im.strings.size()));
  put(out, uint32_t(im.string_variables.size()));
  for (int32_t v : im.ints) put(out, uint32_t(v));
  for (uint32_t v : im.floats) put(out, v);
  for (const std::string& s : im.strings) {
    // The stored length leaves out the padding. All that comes before is whole words, so filling
    // out to a multiple of four aligns the next item: 5 bytes of text take 4 + 8 bytes in the
    // file.
    put(out, uint32_t(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    while (out.size() % 4) out.push_back(0);
  }
  for (const StringVariable& sv : im.string_variables) {
    put(out, uint32_t(sv.variable));
    put(out, uint32_t(sv.string));
  }
  for (int32_t w : im.code) put(out, uint32_t(w));
  return out;
}

// Reads the sections in file order, each after a need() check, so the reads that follow cannot run
// out of data. im is reset only once the header is accepted; a later failure leaves it partly
// filled.
bool decode_program(const uint8_t* data, size_t size, ProgramImage& im, std::string& error) {
  ByteReader r(data, size);
  uint32_t h[kHeaderWords] = {};
  if (size < 4 * kHeaderWords) {
    // In a file shorter than the header the magic picks the message: a foreign file is named as
    // such, while a cut-off program file, or one under 4 bytes, is called truncated.
    if (size >= 4 && (r.u32(h[0]), h[0] != kProgramMagic))
      error = "bad magic: not a Korvex program file (expected \"KXPG\")";
    else
      error = fmt("truncated: the header needs %d bytes, the file has %zu", 4 * kHeaderWords, size);
    return false;
  }
  for (uint32_t& w : h) r.u32(w);
  if (h[0] != kProgramMagic) {
    error = "bad magic: not a Korvex program file (expected \"KXPG\")";
    return false;
  }
  if (int32_t(h[1]) != kProgramVersion) {
    error = fmt("unsupported format version %d (this host reads version %d)", int32_t(h[1]), kProgramVersion);
    return false;
  }
  // Read as signed, so a word of 0x80000000 or more turns negative and fails the range test below.
  const int32_t code_words = int32_t(h[2]), instr = int32_t(h[3]), ints = int32_t(h[4]), floats = int32_t(h[5]);
  const int32_t stack = int32_t(h[6]), strings = int32_t(h[7]), string_vars = int32_t(h[8]);
  auto range = [&](const char* what, int32_t v, int32_t max) {
    if (v >= 0 && v <= max) return true;
    error = fmt("header: %s %d outside 0..%d", what, v, max);
    return false;
  };
  // The code size is tested first because it is the upper limit for the instruction words.
  if (!range("code size", code_words, kMaxCodeWords) || !range("instruction words", instr, code_words) ||
      !range("int variable count", ints, kMaxVariables) || !range("float variable count", floats, kMaxVariables) ||
      !range("stack size", stack, kMaxStack) || !range("string count", strings, kMaxStrings) ||
      !range("string variable count", string_vars, kMaxVariables))
    return false;
  auto need = [&](const char* what, uint64_t words) {
    // Compared in 64 bits, so 4 * words does not wrap around for counts within the header's
    // limits.
    if (uint64_t(r.left()) >= 4 * words) return true;
    error = fmt("truncated: the file ends inside %s (%llu bytes needed at byte %zu, %zu left)", what,
                (unsigned long long)(4 * words), r.at(), r.left());
    return false;
  };
  im = ProgramImage{};
  im.instruction_words = instr;
  im.stack_size = stack;
  // Tested before the resize: a short file that claims many variables is refused without
  // allocating room for them.
  if (!need("the initial variables", uint64_t(ints) + floats)) return false;
  im.ints.resize(ints);
  im.floats.resize(floats);
  uint32_t w;
  for (int32_t& v : im.ints) r.u32(w), v = int32_t(w);
  // Floats stay raw 32-bit patterns, so a NaN or a negative zero survives reading and rewriting
  // unchanged.
  for (uint32_t& v : im.floats) r.u32(v);
  im.strings.resize(strings);
  for (int32_t i = 0; i < strings; ++i) {
    if (!need("the strings", 1)) return false;
    r.u32(w);
    if (w > uint32_t(kMaxStringBytes)) {
      error = fmt("string %d: length %u over the limit of %d bytes", i, w, kMaxStringBytes);
      return false;
    }
    // Rounded up to whole words: 5 bytes give (5 + 3) / 4 = 2 words, whose last 3 bytes are
    // padding.
    const uint64_t padded = (uint64_t(w) + 3) / 4;
    if (!need("the strings", padded)) return false;
    // Text and padding are taken from data directly while r stands still at the start of the text;
    // skip() then passes over both at once.
    im.strings[i].assign(reinterpret_cast<const char*>(data + r.at()), w);
    // Code that takes the text as a C string would stop at a zero byte and see a shorter string.
    if (im.strings[i].find('\0') != std::string::npos) {
      error = fmt("string %d holds a zero byte", i);
      return false;
    }
    // The writer pads with zeros; anything else there would not survive a rewrite.
    for (size_t k = w; k < 4 * padded; ++k)
      if (data[r.at() + k] != 0) {
        error = fmt("string %d: padding byte %zu is not zero", i, k - w);
        return false;
      }
    r.skip(4 * padded);
  }
  if (!need("the string variables", 2 * uint64_t(string_vars))) return false;
  im.string_variables.resize(string_vars);
  for (StringVariable& sv : im.string_variables) {
    r.u32(w), sv.variable = int32_t(w);
    r.u32(w), sv.string = int32_t(w);
  }
  if (!need("the code", uint64_t(code_words))) return false;
  im.code.resize(code_words);
  for (int32_t& c : im.code) r.u32(w), c = int32_t(w);
  // The code is the last section, so bytes left here mean that the header's counts and the file
  // disagree.
  if (r.left()) {
    error = fmt("%zu bytes after the end of the code", r.left());
    return false;
  }
  return true;
}

// Splits the instruction at pos, which must be below end, into operands, each with the word its
// value or pair starts at. Only the number and the space for the operands are checked here; their
// values are for the verifier. On failure length is not set, so the caller must not step on with
// it.
bool decode_instruction(const int32_t* code, int32_t end, int32_t pos, Decoded& out, std::string& error) {
  out.operands.clear();
  out.position = pos;
  const int32_t number = code[pos];
  out.instruction = find_instruction(number);
  if (!out.instruction) {
    if (number >= KX_OPCODE_FIRST && number <= KX_OPCODE_LAST)
      error = fmt("word %d: unknown opcode %d", pos, number);
    else
      error = fmt("word %d: unknown host command %d", pos, number);
    return false;
  }
  const Instruction& ins = *out.instruction;
  const int count_at = list_count_position(ins.operands);
  // list stays 0 until the layout's count has been read, and then sizes the V, P or T that
  // follows.
  int32_t at = pos + 1, list = 0;
  auto fail = [&] {
    error = fmt("word %d (%s): the operands run past the end of the instructions (word %d)", pos, ins.name, end);
    return false;
  };
  for (int k = 0; ins.operands[k]; ++k) {
    const char c = ins.operands[k];
    switch (c) {
      case 'v': case 'd':
        if (end - at < 2) return fail();
        out.operands.push_back({c, code[at], code[at + 1], at});
        at += 2;
        break;
      case 'V': case 'P':
        // The space is halved instead of doubling list, because 2 * list could overflow with a
        // large count from the file.
        if ((end - at) / 2 < list) return fail();
        for (int32_t i = 0; i < list; ++i, at += 2) out.operands.push_back({c, code[at], code[at + 1], at});
        break;
      case 'T':
        if (end - at < list) return fail();
        for (int32_t i = 0; i < list; ++i, ++at) out.operands.push_back({c, 0, code[at], at});
        break;
      case 'R':  // as many references as follow: no opcode number equals a type tag
        // There is no fail() for this letter: the list may be empty, and it stops at the first
        // word that is no reference tag or when fewer than two words are left.
        while (end - at >= 2 && is_reference_tag(code[at])) {
          out.operands.push_back({c, code[at], code[at + 1], at});
          at += 2;
        }
        break;
      default:  // t n x a e: one word
        if (end - at < 1) return fail();
        // A count of zero or less gives an empty list, though the operand below keeps the word as
        // it was read.
        if (c == 'n' && k == count_at) list = code[at] > 0 ? code[at] : 0;
        out.operands.push_back({c, 0, code[at], at});
        ++at;
        break;
    }
  }
  out.length = at - pos;
  return true;
}

namespace {

// The verifier's walk: one pass over the instructions collecting boundaries, then the checks
// that need them.
struct Verifier {
  Verifier(const ProgramImage& i, const ExportQuery* q, std::string& e) : im(i), exports(q), error(e) {}
  const ProgramImage& im;
  const ExportQuery* exports;
  std::string& error;
  // Stays -1 for a fault that belongs to no single instruction, such as a malformed list or a bad
  // string variable.
  int32_t fault_at = -1;
  std::vector<uint8_t> boundary;   // 1 at each instruction start
  std::vector<uint8_t> list_start; // 1 at each list start in the data area
  int32_t ints() const { return int32_t(im.ints.size()); }
  int32_t floats() const { return int32_t(im.floats.size()); }

  bool refuse(const Decoded& d, const std::string& what) {
    fault_at = d.position;
    error = fmt("word %d (%s): ", d.position, d.instruction->name) + what;
    return false;
  }

  // Tests a tag with its index against the declared variables. A placeholder passes only where the
  // caller allows one, and its value is then not looked at.
  bool reference(const Decoded& d, const Operand& o, bool placeholder_ok) {
    if (o.tag == VT_INT) {
      if (o.value >= 0 && o.value < ints()) return true;
      return refuse(d, fmt("int variable index %d outside the declared table (%d int variables)", o.value, ints()));
    }
    if (o.tag == VT_FLOAT) {
      if (o.value >= 0 && o.value < floats()) return true;
      return refuse(d, fmt("float variable index %d outside the declared table (%d float variables)", o.value, floats()));
    }
    if (o.tag == VT_PLACEHOLDER && placeholder_ok) return true;
    return refuse(d, fmt("variable type tag %d at word %d is not an int or float variable", o.tag, o.word));
  }

  // Without a query this passes unseen, so a program can be verified with no libraries at hand.
  // kinds has one character for each argument, so its length is the count to match, and the result
  // kind 'v' means that nothing is returned.
  bool export_exists(const Decoded& d, const std::string& name, int args, bool wants_result) {
    if (!exports) return true;
    std::string kinds;
    char result = 'v';
    if (!(*exports)(name, kinds, result))
      return refuse(d, "no library exports " + name);
    if (int(kinds.size()) != args)
      return refuse(d, fmt("%s takes %d arguments, the instruction passes %d", name.c_str(), int(kinds.size()), args));
    if (wants_result && result == 'v')
      return refuse(d, name + " returns nothing, yet the instruction names a result variable");
    return true;
  }

  // Checks each operand by its layout letter, and on the way counts the arguments and notes
  // whether a result is wanted, for the export check at the end. boundary and list_start must be
  // complete before the first call, since a jump may lead forward.
  bool operands(const Decoded& d) {
    const Instruction& ins = *d.instruction;
    const bool stack_transfer = !ins.host && (ins.flags & KX_OP_STACK);
    int args = 0;
    bool result = false;
    const std::string* export_name = nullptr;
    for (size_t k = 0; k < d.operands.size(); ++k) {
      const Operand& o = d.operands[k];
      switch (o.letter) {
        case 'v':
          // Operand 1 is the source. This must come before reference(), which lets a placeholder
          // through for opcodes flagged KX_OP_STACK.
          if (ins.number == OP_MOVE && k == 1 && o.tag != VT_INT && o.tag != VT_FLOAT)
            return refuse(d, fmt("move source tag %d is not an int or float variable", o.tag));
          if (!reference(d, o, stack_transfer)) return false;
          ++args;
          break;
        case 'V': case 'R':  // the interpreter never reads a placeholder of a list; the host would
          if (!reference(d, o, !ins.host)) return false;
          ++args;
          break;
        case 'd':
          if (!reference(d, o, true)) return false;
          // A placeholder means that no variable takes the result, so an export that returns
          // nothing is then accepted.
          result = o.tag != VT_PLACEHOLDER;
          break;
        case 'x':
          if (o.value < 0 || o.value >= ints())
            return refuse(d, fmt("int variable index %d outside the declared table (%d int variables)", o.value, ints()));
          break;
        case 't': case 'T':
          if (o.value < 0 || o.value >= im.instruction_words)
            return refuse(d, fmt("jump target %d outside the image (%d instruction words)", o.value, im.instruction_words));
          if (!boundary[o.value]) return refuse(d, fmt("jump target %d is not the start of an instruction", o.value));
          // When the loop variable is not an int, NEXT continues one word past its target, so that
          // word must start an instruction too: target 10 needs both boundary[10] and
          // boundary[11].
          if (ins.number == OP_NEXT && !ins.host && d.operands[0].tag != VT_INT &&
              (o.value + 1 >= im.instruction_words || !boundary[o.value + 1]))
            return refuse(d, fmt("a float loop continues at target + 1 = %d, which is not an instruction", o.value + 1));
          break;
        case 'a':
          // The two range tests come first, as they keep list_start from being indexed outside the
          // image.
          if (o.value < im.instruction_words || o.value >= int32_t(im.code.size()) || !list_start[o.value])
            return refuse(d, fmt("list address %d is not a variable list after the instructions", o.value));
          break;
        case 'e':
          if (o.value < 0 || o.value >= int32_t(im.strings.size()))
            return refuse(d, fmt("export name %d outside the string table (%zu strings)", o.value, im.strings.size()));
          export_name = &im.strings[o.value];
          break;
        case 'P':
          if (o.tag == KX_ITEM_TEXT) {
            if (o.value < 0 || o.value >= int32_t(im.strings.size()))
              return refuse(d, fmt("text %d outside the string table (%zu strings)", o.value, im.strings.size()));
          } else if (o.tag == KX_ITEM_STRING) {
            // A string variable lives in an int variable, so its index is held against the ints
            // and not against the string table.
            if (o.value < 0 || o.value >= ints())
              return refuse(d, fmt("string variable index %d outside the declared table (%d int variables)", o.value, ints()));
          } else if (!reference(d, o, false)) {
            return false;
          }
          break;
        default:
          break;
      }
    }
    // A host command's row gives a plain name, which is decorated with the arguments just counted;
    // a name from the string table is looked up as it stands.
    if (ins.host && *ins.export_name) return export_exists(d, decorated_name(ins.export_name, args), args, result);
    if (export_name) return export_exists(d, *export_name, args, result);
    return true;
  }

  // Walks the words after the instructions, where lists stand back to back: a count n, then n
  // pairs of tag and index. A list of 2 entries at word 100 has its pairs at 101 and 103, and the
  // next list starts at 105.
  bool lists() {
    const int32_t size = int32_t(im.code.size());
    for (int32_t at = im.instruction_words; at < size;) {
      const int32_t n = im.code[at];
      // Dividing the space left, rather than doubling n, avoids overflow and also makes sure that
      // the step to the next list stays within size.
      if (n < 0 || (size - at - 1) / 2 < n) {
        error = fmt("word %d: variable list of %d entries does not fit the image", at, n);
        return false;
      }
      list_start[at] = 1;
      for (int32_t i = 0; i < n; ++i) {
        const int32_t tag = im.code[at + 1 + 2 * i], index = im.code[at + 2 + 2 * i];
        const bool ok = tag == VT_INT ? index >= 0 && index < ints()
                        : tag == VT_FLOAT ? index >= 0 && index < floats() : tag == VT_PLACEHOLDER;
        if (!ok) {
          error = fmt("word %d: list entry %d (tag %d, index %d) names no declared variable", at, i, tag, index);
          return false;
        }
      }
      at += 1 + 2 * n;
    }
    return true;
  }

  bool run() {
    const int32_t end = im.instruction_words;
    boundary.assign(size_t(end) + 1, 0);
    list_start.assign(im.code.size() + 1, 0);
    for (const StringVariable& sv : im.string_variables)
      if (sv.variable < 0 || sv.variable >= ints() || sv.string < 0 || sv.string >= int32_t(im.strings.size())) {
        error = fmt("string variable (int %d, string %d) outside the declared tables", sv.variable, sv.string);
        return false;
      }
    // Must run before the operands are checked, because it marks the starts that 'a' operands are
    // compared with.
    if (!lists()) return false;
    std::vector<Decoded> all;
    Decoded d;
    // length includes the command word and is thus at least 1, so the walk moves forward each
    // time. Decoding stops at end, which keeps an instruction from taking list words as operands.
    for (int32_t pos = 0; pos < end; pos += d.length) {
      if (!decode_instruction(im.code.data(), end, pos, d, error)) {
        fault_at = pos;
        return false;
      }
      boundary[pos] = 1;
      all.push_back(d);
    }
    if (end < int32_t(im.code.size())) {
      // With lists behind the instructions, the last one must end the flow, or running would carry
      // on into list data. When nothing follows, this is not demanded.
      if (all.empty() || !all.back().instruction->ends()) {
        error = fmt("word %d: the instructions run on into the variable lists", end);
        return false;
      }
    }
    for (const Decoded& i : all)
      if (!operands(i)) return false;
    return true;
  }
};

}  // namespace

// Null exports leaves out the library checks. fault_at may be null too; otherwise it receives the
// word of the faulty instruction, or -1 on success and for faults outside an instruction.
bool verify_program(const ProgramImage& image, const ExportQuery* exports, std::string& error, int32_t* fault_at) {
  Verifier v(image, exports, error);
  const bool ok = v.run();
  if (fault_at) *fault_at = ok ? -1 : v.fault_at;
  return ok;
}

bool read_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // A folder opens like a file and then fails (or throws) on the first read: refuse it first.
  struct stat st{};
  // A failing stat() is passed over here, so a missing file gets its message from the open below.
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the file";
    return false;
  }
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (...) {
    // An exception is turned into the stream's bad state, so the test below reports it just like
    // an ordinary read error.
    in.setstate(std::ios::badbit);
  }
  if (in.bad()) {
    error = "cannot read the file";
    return false;
  }
  return true;
}

}  // namespace kx::host
