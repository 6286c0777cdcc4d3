// Korvex BASIC's parser: one statement per line, blocks closed by their own words.
#include "parser.h"

namespace kx::basic {
namespace {

// Builds the Program by recursive descent over a token list. block() reads lines up to a closer,
// line() reads one line with its optional label, statement() picks the form by the first word, and
// the expression methods call down from the loosest binding to the tightest. They share the token
// position, the function being read and the stack of open blocks, against which closers are
// matched. fail() reports and throws Bail, which line() catches so that parsing goes on with the
// next line. An INCLUDE swaps in another token list until that list ends.
struct Parser {
  Parser(const std::vector<Token>* tokens, Program& p, Diagnostics& d, const IncludeLoader& l)
      : t(tokens), program(p), diag(d), include(l) {}
  const std::vector<Token>* t;
  size_t i = 0;
  Program& program;
  Diagnostics& diag;
  const IncludeLoader& include;
  Function* function = nullptr;  // the function being parsed
  // Holds bare pointers, which the callers fill with string literals. The position is that of the
  // opening statement, where a missing closer is reported.
  struct Open { const char* word; const char* closer; Pos pos; };
  std::vector<Open> open;        // blocks open around the current line
  int include_depth = 0;

  struct Bail {};  // the rest of the line is skipped after a reported fault

  // Looking past the end gives the last token, which has to be End. The list must not be empty,
  // since size() - 1 would wrap.
  const Token& peek(size_t k = 0) const { return (*t)[std::min(i + k, t->size() - 1)]; }
  // End is not consumed, so repeated calls stay on it. The reference points into the current token
  // list and is good only as long as that list lives.
  const Token& next() { const Token& x = peek(); if (x.kind != Tok::End) ++i; return x; }
  bool punct(const char* p, size_t k = 0) const { return peek(k).kind == Tok::Punct && peek(k).text == p; }
  bool word(const char* w, size_t k = 0) const { return is_word(peek(k), w); }
  bool line_end() const { return peek().kind == Tok::Newline || peek().kind == Tok::End; }

  [[noreturn]] void fail(Pos at, const std::string& what) {
    diag.error(at, what);
    throw Bail{};
  }
  [[noreturn]] void fail_here(const std::string& what) {
    const Token& x = peek();
    // Newline and End tokens carry no text, so the message names them in words.
    const std::string found = x.kind == Tok::Newline || x.kind == Tok::End ? "the end of the line"
                              : x.kind == Tok::String                     ? "a string"
                                                                          : "'" + x.text + "'";
    fail(x.pos, what + ", found " + found);
  }
  void expect(const char* p) {
    if (!punct(p)) fail_here(std::string("expected '") + p + "'");
    next();
  }
  void expect_word(const char* w) {
    if (!word(w)) fail_here(std::string("expected ") + w);
    next();
  }
  void end_of_line() {
    if (!line_end()) fail_here("expected the end of the statement");
  }
  void skip_line() {
    while (!line_end()) next();
  }

  // ---- expressions, loosest binding first -------------------------------------------------
  ExprP node(Expr::Kind k, Pos at, std::string text = {}) {
    auto e = std::make_unique<Expr>();
    e->kind = k;
    e->pos = at;
    e->text = std::move(text);
    return e;
  }
  ExprP binary(const std::string& op, Pos at, ExprP a, ExprP b) {
    ExprP e = node(Expr::Binary, at, op);
    e->args.push_back(std::move(a));
    e->args.push_back(std::move(b));
    return e;
  }

  // Nesting is bounded so that the recursive layers after the parser stay within the stack.
  static constexpr int kMaxDepth = 200;
  // One count serves expressions, prefix operators and open blocks, so an expression inside ten
  // nested blocks is already the eleventh level.
  int depth = 0;
  struct Deeper {
    Parser& p;
    explicit Deeper(Parser& q, Pos at) : p(q) {
      if (++p.depth > kMaxDepth) {
        // A constructor that throws gets no destructor call, so the level is given back here.
        --p.depth;
        p.fail(at, "nested too deeply");
      }
    }
    ~Deeper() { --p.depth; }
  };

  ExprP expression() {
    Deeper d(*this, peek().pos);
    return logical_or();
  }
  ExprP logical_or() {
    ExprP a = logical_and();
    // OR and XOR share a level and group to the left: a OR b XOR c is (a OR b) XOR c.
    while (word("OR") || word("XOR")) {
      const Token& op = next();
      a = binary(word_of(op), op.pos, std::move(a), logical_and());
    }
    return a;
  }
  ExprP logical_and() {
    ExprP a = logical_not();
    while (word("AND")) {
      const Pos at = next().pos;
      a = binary("AND", at, std::move(a), logical_not());
    }
    return a;
  }
  // A prefix operator at the current token, applied to what `operand` reads after it.
  ExprP prefix(const char* op, ExprP (Parser::*operand)()) {
    Deeper d(*this, peek().pos);
    ExprP e = node(Expr::Unary, next().pos, op);
    e->args.push_back((this->*operand)());
    return e;
  }
  // NOT reaches over a whole comparison but not past AND: NOT a = b is NOT (a = b), while NOT a
  // AND b is (NOT a) AND b.
  ExprP logical_not() { return word("NOT") ? prefix("NOT", &Parser::logical_not) : comparison(); }
  ExprP comparison() {
    ExprP a = sum();
    // The order of this list does not matter, because punct() compares the whole token and so <
    // does not match a <= token.
    for (const char* op : {"=", "<>", "<", ">", "<=", ">="})
      if (punct(op)) {
        const Pos at = next().pos;
        return binary(op, at, std::move(a), sum());  // a < b < c is not chained
      }
    return a;
  }
  // Each operand is a finished product, so 1 + 2 * 3 adds 1 to 2 * 3. The loop groups to the left:
  // 9 - 4 - 2 is (9 - 4) - 2.
  ExprP sum() {
    ExprP a = product();
    while (punct("+") || punct("-")) {
      const Token& op = next();
      a = binary(op.text, op.pos, std::move(a), product());
    }
    return a;
  }
  ExprP product() {
    ExprP a = unary();
    while (punct("*") || punct("/") || word("MOD")) {
      const Token& op = next();
      a = binary(word_of(op), op.pos, std::move(a), unary());
    }
    return a;
  }
  ExprP unary() {
    // The minus covers only the next unary, so -a * b is (-a) * b.
    if (punct("-")) return prefix("-", &Parser::unary);
    // A plus sign leaves no node in the tree.
    if (punct("+")) {
      next();
      return unary();
    }
    return primary();
  }
  // Operator words are stored in upper case, so mod and MOD give nodes with the same text.
  static std::string word_of(const Token& x) {
    std::string s = x.text;
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  ExprP primary() {
    const Token& x = peek();
    switch (x.kind) {
      case Tok::Int: {
        next();
        ExprP e = node(Expr::Int, x.pos, x.text);
        e->int_value = x.int_value;
        return e;
      }
      case Tok::Float: {
        next();
        ExprP e = node(Expr::Float, x.pos, x.text);
        e->float_bits = x.float_bits;
        return e;
      }
      case Tok::String: next(); return node(Expr::Text, x.pos, x.text);
      case Tok::Name: {
        if (reserved(x)) fail_here("expected a value");
        next();
        // An array element and a function call look alike here: both become a Call holding the
        // name and whatever stands in the parentheses.
        if (!punct("(")) return node(Expr::Name, x.pos, x.text);
        ExprP e = node(Expr::Call, x.pos, x.text);
        next();
        arguments(*e, ")");
        return e;
      }
      default:
        if (punct("(")) {
          next();
          ExprP e = expression();
          expect(")");
          return e;
        }
        fail_here("expected a value");
    }
  }
  // Comma-separated expressions up to `close` ("" for the end of the line or a single-line ELSE).
  void arguments(Expr& call, const char* close) {
    const bool bare = !*close;
    // An empty list is accepted, but after a comma another expression must follow, so f(a,) is
    // reported at the closing parenthesis.
    if (bare ? (line_end() || word("ELSE")) : punct(close)) {
      if (!bare) next();
      return;
    }
    for (;;) {
      call.args.push_back(expression());
      if (punct(",")) { next(); continue; }
      if (!bare) expect(close);
      return;
    }
  }

  // Words refused as variable, array, parameter and function names. A suffix makes a different
  // word, so end$ is not reserved.
  static bool reserved(const Token& x) {
    static const char* const words[] = {"IF", "THEN", "ELSE", "ELSEIF", "END", "FOR", "TO", "STEP", "NEXT", "WHILE",
                                        "WEND", "REPEAT", "UNTIL", "EXIT", "GOTO", "GOSUB", "RETURN", "FUNCTION",
                                        "VAR", "CONST", "DIM", "AND", "OR", "XOR", "NOT", "MOD", "LET", "INCLUDE",
                                        "PRINT", "WRITE"};
    for (const char* w : words)
      if (is_word(x, w)) return true;
    return false;
  }

  // ---- statements -----------------------------------------------------------------------------
  std::unique_ptr<Stmt> stmt(Stmt::Kind k, Pos at) {
    auto s = std::make_unique<Stmt>();
    s->kind = k;
    s->pos = at;
    // Null for a statement outside every function.
    s->function = function;
    return s;
  }

  // Whether the line starts with a word that closes a block (and so ends the block being read).
  const char* closer_here() const {
    // END by itself is a statement for statement() to read, so only END IF and END FUNCTION count
    // as closers.
    if (word("END") && (word("IF", 1) || word("FUNCTION", 1))) return word("IF", 1) ? "END IF" : "END FUNCTION";
    for (const char* w : {"ELSEIF", "ELSE", "NEXT", "WEND", "UNTIL"})
      if (word(w)) return w;
    return nullptr;
  }
  static bool closes(const Open& o, const char* closer) {
    const std::string c = closer;
    // ELSEIF and ELSE end the current branch of an IF; if_statement() then opens the next branch.
    if (c == "ELSEIF" || c == "ELSE") return std::string(o.word) == "IF";
    return c == o.closer;
  }

  // Statements up to the closer of the innermost open block (not consumed), or the end of input.
  void block(Block& out) {
    for (;;) {
      while (peek().kind == Tok::Newline) next();
      if (peek().kind == Tok::End) {
        // Only the innermost block is reported here. As the calls unwind, each enclosing block()
        // meets the same End token and reports its own.
        if (!open.empty()) {
          const Open& o = open.back();
          diag.error(o.pos, std::string(o.word) + " is never closed (no " + o.closer + ")");
        }
        return;
      }
      if (const char* c = closer_here()) {
        // The closer is left for the code that opened the block, which may have more to read after
        // it, as in NEXT i or UNTIL x > 3.
        if (!open.empty() && closes(open.back(), c)) return;
        bool outer = false;
        // For a WHILE inside a FOR where NEXT comes before any WEND, the WHILE is reported and its
        // block returns. The block() of the FOR then meets the same NEXT and takes it as its own.
        for (const Open& o : open) outer = outer || closes(o, c);
        if (outer) {  // the inner block was left open; let the outer one take its closer
          const Open& o = open.back();
          diag.error(o.pos, std::string(o.word) + " is never closed (no " + o.closer + " before " + c + ")");
          return;
        }
        const char* opener = std::string(c) == "NEXT" ? "FOR" : std::string(c) == "WEND" ? "WHILE"
                           : std::string(c) == "UNTIL" ? "REPEAT" : std::string(c) == "END FUNCTION" ? "FUNCTION" : "IF";
        // No open block fits this closer, so its line is dropped and the current block goes on.
        diag.error(peek().pos, std::string(c) + " without " + opener);
        skip_line();
        continue;
      }
      line(out);
    }
  }

  void line(Block& out) {
    try {
      // A label may stand alone on its line or before a statement: again: PRINT 1 gives a Label
      // and then a Print.
      if (peek().kind == Tok::Name && punct(":", 1) && !reserved(peek())) {
        auto s = stmt(Stmt::Label, peek().pos);
        s->text = next().text;
        next();
        out.push_back(std::move(s));
        if (line_end()) return;
      }
      statement(out, false);
      // A block whose closer was missing stops at the start of another line: nothing to skip.
      if (i > 0 && (*t)[i - 1].kind == Tok::Newline) return;
      end_of_line();
    } catch (Bail&) {
      // The statement being read is lost, and the position stops before the Newline, where block()
      // picks up again.
      skip_line();
    }
  }

  void open_block(const char* w, const char* closer, Pos at, Block& body) {
    // Comes before the push because it can throw. After the push no Bail gets out, since line()
    // catches those of the body, so push and pop stay paired.
    Deeper d(*this, at);
    open.push_back({w, closer, at});
    block(body);
    open.pop_back();
  }
  // Consumes the closer of a block just read, if it is there (block() reported it when not).
  bool take_closer(const char* w1, const char* w2 = nullptr) {
    if (!word(w1) || (w2 && !word(w2, 1))) return false;
    next();
    if (w2) next();
    return true;
  }

  // single_line is set for a statement after THEN or ELSE on the same line, where FUNCTION and
  // INCLUDE are refused. Simple forms stop at the first token they cannot use, leaving it to the
  // caller's ELSE test or to end_of_line().
  void statement(Block& out, bool single_line) {
    const Token& x = peek();
    if (x.kind != Tok::Name) fail_here("expected a statement");
    const Pos at = x.pos;
    if (word("IF")) return if_statement(out);
    if (word("FOR")) {
      next();
      auto s = stmt(Stmt::For, at);
      if (peek().kind != Tok::Name || reserved(peek())) fail_here("expected the FOR counter");
      const Token& counter = next();
      // The expressions are stored in the order counter, start, limit and step; without STEP there
      // are only three.
      s->exprs.push_back(node(Expr::Name, counter.pos, counter.text));
      expect("=");
      s->exprs.push_back(expression());
      expect_word("TO");
      s->exprs.push_back(expression());
      if (word("STEP")) {
        next();
        s->exprs.push_back(expression());
      }
      end_of_line();
      s->blocks.emplace_back();
      open_block("FOR", "NEXT", at, s->blocks[0]);
      if (take_closer("NEXT") && peek().kind == Tok::Name) {
        const Token& n = next();
        if (lower(n.text) != lower(s->exprs[0]->text))
          diag.error(n.pos, "NEXT " + n.text + " closes the FOR of " + s->exprs[0]->text);
      }
      out.push_back(std::move(s));
      return;
    }
    if (word("WHILE")) {
      next();
      auto s = stmt(Stmt::While, at);
      s->exprs.push_back(expression());
      end_of_line();
      s->blocks.emplace_back();
      open_block("WHILE", "WEND", at, s->blocks[0]);
      take_closer("WEND");
      out.push_back(std::move(s));
      return;
    }
    if (word("REPEAT")) {
      next();
      end_of_line();
      auto s = stmt(Stmt::Repeat, at);
      s->blocks.emplace_back();
      open_block("REPEAT", "UNTIL", at, s->blocks[0]);
      // Without UNTIL the statement has no condition and exprs stays empty; block() has reported
      // the missing closer by then.
      if (take_closer("UNTIL")) s->exprs.push_back(expression());
      out.push_back(std::move(s));
      return;
    }
    if (word("EXIT")) {
      next();
      auto s = stmt(Stmt::Exit, at);
      // The text stays empty for an EXIT that names no kind of loop.
      if (word("FOR") || word("WHILE") || word("REPEAT")) s->text = word_of(next());
      out.push_back(std::move(s));
      return;
    }
    if (word("GOTO") || word("GOSUB")) {
      auto s = stmt(word("GOTO") ? Stmt::Goto : Stmt::Gosub, at);
      next();
      if (peek().kind != Tok::Name) fail_here("expected a label");
      // Only the name is kept; whether such a label exists is not checked while parsing.
      s->text = next().text;
      out.push_back(std::move(s));
      return;
    }
    if (word("RETURN")) {
      next();
      auto s = stmt(Stmt::Return, at);
      // In IF c THEN RETURN ELSE ..., the ELSE must not be read as the returned value.
      if (!line_end() && !word("ELSE")) s->exprs.push_back(expression());
      out.push_back(std::move(s));
      return;
    }
    if (word("VAR") || word("CONST")) {
      const bool is_const = word("CONST");
      next();
      auto s = stmt(is_const ? Stmt::Const : Stmt::Var, at);
      for (;;) {
        if (peek().kind != Tok::Name || reserved(peek())) fail_here("expected a variable name");
        s->name_pos.push_back(peek().pos);
        s->names.push_back(next().text);
        if (punct("=")) {
          next();
          s->exprs.push_back(expression());
        } else {
          if (is_const) fail_here("expected '=' and the constant's value");
          // A null entry keeps exprs in step with names: VAR a, b = 2 stores null and then 2.
          s->exprs.push_back(nullptr);
        }
        if (!punct(",")) break;
        next();
      }
      out.push_back(std::move(s));
      return;
    }
    if (word("DIM")) {
      next();
      auto s = stmt(Stmt::Dim, at);
      for (;;) {
        if (peek().kind != Tok::Name || reserved(peek())) fail_here("expected an array name");
        s->name_pos.push_back(peek().pos);
        s->names.push_back(next().text);
        expect("(");
        s->exprs.push_back(expression());
        expect(")");
        if (!punct(",")) break;
        next();
      }
      out.push_back(std::move(s));
      return;
    }
    if (word("PRINT") || word("WRITE")) {
      auto s = stmt(Stmt::Print, at);
      s->text = word_of(next());
      // PRINT with nothing after it is accepted and has no expressions.
      if (!line_end() && !word("ELSE"))
        for (;;) {
          s->exprs.push_back(expression());
          if (!punct(",")) break;
          next();
        }
      out.push_back(std::move(s));
      return;
    }
    if (word("END")) {
      // block() takes these closers at the start of a line, so they get here only after a label or
      // in a single-line IF.
      if (word("IF", 1) || word("FUNCTION", 1)) fail(at, "END " + peek(1).text + " without " + peek(1).text);
      next();
      out.push_back(stmt(Stmt::End, at));
      return;
    }
    if (word("FUNCTION")) {
      if (single_line || function || !open.empty()) fail(at, "a FUNCTION is defined outside every other block");
      return function_definition();
    }
    if (word("INCLUDE")) {
      next();
      if (peek().kind != Tok::String) fail_here("expected the file name in quotes");
      const Token& name = next();
      // Checked while this file's tokens are still current, so the position restored after the
      // include is already at the end of the line.
      end_of_line();
      if (single_line || function || !open.empty()) fail(at, "INCLUDE stands outside every block");
      return include_file(name, out);
    }
    if (word("LET")) next();
    if (peek().kind != Tok::Name) fail_here("expected a variable after LET");
    if (reserved(peek())) fail_here("expected a statement");
    const Token& name = next();
    // The first = assigns and a later one compares: a = b = c stores the result of b = c in a.
    if (punct("=")) {
      next();
      auto s = stmt(Stmt::Assign, at);
      s->exprs.push_back(node(Expr::Name, name.pos, name.text));
      s->exprs.push_back(expression());
      out.push_back(std::move(s));
      return;
    }
    // name(index) = value, name(arguments), or name arguments
    ExprP call = node(Expr::Call, name.pos, name.text);
    // PLOT (1, 2) holds its whole list in the parentheses. PLOT (1 + 2) * 3, 4 goes on after them,
    // so it is read as a bare list of two arguments.
    if (punct("(") && parenthesised_whole()) {
      next();
      arguments(*call, ")");
      if (punct("=")) {
        next();
        auto s = stmt(Stmt::Assign, at);
        s->exprs.push_back(std::move(call));
        s->exprs.push_back(expression());
        out.push_back(std::move(s));
        return;
      }
    } else {
      arguments(*call, "");
    }
    auto s = stmt(Stmt::Call, at);
    s->exprs.push_back(std::move(call));
    out.push_back(std::move(s));
  }

  // At '(' after a statement's name: whether the parentheses hold all the arguments (followed by
  // the end of the statement or '='), rather than opening the first argument.
  bool parenthesised_whole() const {
    int depth = 0;
    for (size_t k = 0;; ++k) {
      const Token& x = peek(k);
      // An unclosed parenthesis answers false, and reading the bare arguments then reports it.
      if (x.kind == Tok::Newline || x.kind == Tok::End) return false;
      if (x.kind != Tok::Punct) continue;
      if (x.text == "(") ++depth;
      if (x.text == ")" && --depth == 0) {
        const Token& after = peek(k + 1);
        return after.kind == Tok::Newline || after.kind == Tok::End || is_word(after, "ELSE") ||
               (after.kind == Tok::Punct && after.text == "=");
      }
    }
  }

  void if_statement(Block& out) {
    const Pos at = next().pos;
    auto s = stmt(Stmt::If, at);
    s->exprs.push_back(expression());
    expect_word("THEN");
    if (!line_end()) {  // IF c THEN statement [ELSE statement]
      // The first block is the THEN part and the second, if present, the ELSE part. A nested IF
      // takes the first ELSE it meets, so in IF a THEN IF b THEN x ELSE y the ELSE belongs to b.
      s->blocks.emplace_back();
      statement(s->blocks.back(), true);
      if (word("ELSE")) {
        next();
        s->blocks.emplace_back();
        statement(s->blocks.back(), true);
      }
      out.push_back(std::move(s));
      return;
    }
    bool had_else = false;
    for (;;) {
      // There is one block per condition and one more for ELSE: an IF with one ELSEIF and an ELSE
      // ends with two expressions and three blocks. Every branch is opened with the position of
      // the IF, so a missing END IF is reported there.
      s->blocks.emplace_back();
      open_block("IF", "END IF", at, s->blocks.back());
      const bool elseif = word("ELSEIF");
      if (elseif || word("ELSE")) {
        // Reported but still read as a branch, so the END IF that follows finds its IF open.
        if (had_else) diag.error(peek().pos, elseif ? "ELSEIF after ELSE" : "a second ELSE");
        had_else = had_else || !elseif;
        next();
        // Caught here because line() would drop the whole IF. Only the bad header's line is
        // skipped, and the later branches and the END IF still belong to this statement.
        try {
          if (elseif) {
            s->exprs.push_back(expression());
            expect_word("THEN");
          }
          end_of_line();
        } catch (Bail&) {
          skip_line();
        }
        continue;
      }
      take_closer("END", "IF");
      break;
    }
    out.push_back(std::move(s));
  }

  void function_definition() {
    auto f = std::make_unique<Function>();
    f->pos = next().pos;
    if (peek().kind != Tok::Name || reserved(peek())) fail_here("expected the function's name");
    f->name = next().text;
    f->type = suffix_type(f->name);
    expect("(");
    if (!punct(")"))
      for (;;) {
        if (peek().kind != Tok::Name || reserved(peek())) fail_here("expected a parameter name");
        f->param_pos.push_back(peek().pos);
        f->params.push_back(next().text);
        if (!punct(",")) break;
        next();
      }
    expect(")");
    end_of_line();
    // Taken before f is moved from, which leaves it null. The statements of the body get this
    // pointer through stmt().
    Function* fn = f.get();
    // The index is the function's place in program.functions, so the size is read before the push.
    f->index = int(program.functions.size());
    program.functions.push_back(std::move(f));
    function = fn;
    open_block("FUNCTION", "END FUNCTION", fn->pos, fn->body);
    take_closer("END", "FUNCTION");
    // Reached even when the body has faults, since line() catches them; without the reset, later
    // main statements would be marked as part of this function.
    function = nullptr;
  }

  void include_file(const Token& name, Block& out) {
    std::vector<Token> tokens;
    std::string why;
    // The main file is at depth 0, so sixteen includes can be open at once and a seventeenth is
    // refused. This also stops a file that keeps including itself.
    if (include_depth >= 16) fail(name.pos, "INCLUDE nested too deeply");
    if (!include(name.text, name.pos.file, tokens, why)) fail(name.pos, why);
    // An empty list has no End token for peek() to stop at, so it must not become the current one.
    if (tokens.empty()) return;
    const std::vector<Token>* saved = t;
    const size_t saved_i = i;
    t = &tokens;
    i = 0;
    ++include_depth;
    // The open stack is empty on entry, so a closer in the included file cannot match a block of
    // the including one, and this returns only at that file's End. The statements join the
    // including file's at this point.
    block(out);
    --include_depth;
    // Needs no guard against Bail, because block() lets none out. It must happen before tokens
    // goes out of scope, as t points to it.
    t = saved;
    i = saved_i;
  }
};

}  // namespace

// The tokens must end with End, as those from lex() do. No block is open at the start, so block()
// returns only there, having reported and skipped stray closers on the way.
void parse(const std::vector<Token>& tokens, Program& program, Diagnostics& diag, const IncludeLoader& include) {
  Parser p(&tokens, program, diag, include);
  p.block(program.main);
}

}  // namespace kx::basic
