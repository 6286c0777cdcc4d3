/* The interpreter's instruction set: one list behind the interpreter, the assembler and the
   disassembler. Operand layout letters, one per operand in word order:
     v  variable reference (two words: type tag, index)
     t  target (a program position)
     n  count (signed; <= 0 is an empty list)
     x  plain integer-variable index
     a  list address (a count word followed by that many variable references)
   Lists follow their count: "nV" is a count then that many references, "nT" a count then that
   many targets; only the first count of a layout sizes a list. OP_CALL is "nnVt": count, result
   count (a plain signed word), references, target. OP_RETURN_VALUES takes its count from the
   stack at run time: "R" (references, as many as the program needs).
   counted: 1 when the instruction uses one unit of the cycle budget.
   flags: what the verifier, the assembler and the host need to know beyond the layout (KX_OP_*).

   X(number, name, operands, counted, flags, effect) */
#ifndef KX_OPCODES_H
#define KX_OPCODES_H

/* Instruction flags, for the opcodes and the host commands alike. */
enum {
  KX_OP_ENDS = 1,         /* never continues at the next word: code may end after it */
  KX_OP_STACK = 2,        /* moves references to or from the stack: a placeholder may stand in */
  KX_OP_WRITES_0 = 4,     /* stores into its first operand */
  KX_OP_WRITES_2 = 8,     /* stores into its third operand */
  KX_OP_WRITES_LIST = 16  /* stores into every reference of its list */
};

#define KX_OPCODES(X)                                                                                          \
  X(1003, OP_MOVE, "vv", 0, KX_OP_WRITES_0, "D := S (hands off on a source tag other than int or float)")       \
  X(1034, OP_GOTO, "t", 1, KX_OP_ENDS, "jump to t")                                                             \
  X(1035, OP_GOSUB, "t", 1, 0, "push the next position; jump to t")                                             \
  X(1036, OP_RETURN, "", 1, KX_OP_ENDS, "pop an address; continue there")                                       \
  X(1047, OP_IFNOT, "vt", 1, 0, "jump to t if I(R) is 0")                                                       \
  X(1048, OP_IFNOT2, "vt", 1, 0, "the same as OP_IFNOT")                                                        \
  X(1053, OP_NEXT, "vvt", 1, KX_OP_WRITES_0, "K + 1 <= L: K += 1, loop to t (t + 1 for a float K); else K stays") \
  X(1055, OP_INC, "v", 1, KX_OP_WRITES_0, "R += 1")                                                             \
  X(1056, OP_DEC, "v", 1, KX_OP_WRITES_0, "R -= 1")                                                             \
  X(1060, OP_PUSH, "v", 1, KX_OP_STACK, "push R")                                                               \
  X(1061, OP_POP_INT, "v", 1, KX_OP_WRITES_0, "R := integer pop")                                               \
  X(1062, OP_POP_FLOAT, "v", 1, KX_OP_WRITES_0, "R := float pop")                                               \
  X(1084, OP_IFZERO, "vt", 0, 0, "jump to t if R is exactly 0")                                                 \
  X(1086, OP_CALL, "nnVt", 1, KX_OP_STACK, "push return, result count and n references; jump to t")             \
  X(1087, OP_RETURN_VALUES, "R", 1, KX_OP_STACK | KX_OP_ENDS, "pop r and p; push r references; continue at p")  \
  X(1089, OP_ON_GOTO, "vnT", 1, 0, "jump to the I(R)-th target when in range")                                  \
  X(1090, OP_POP_LIST, "nV", 1, KX_OP_STACK | KX_OP_WRITES_LIST, "pop into each reference in order")            \
  X(1091, OP_PUSH_LIST, "nV", 1, KX_OP_STACK, "push each reference in order")                                   \
  X(1092, OP_CLEAR_LOCALS, "a", 1, 0, "zero each variable of the list")                                         \
  X(1093, OP_POP_LOCALS, "a", 1, 0, "pop each variable of the list, last first")                                \
  X(1094, OP_PUSH_LOCALS, "a", 1, 0, "push each variable of the list, first first")                             \
  X(1095, OP_AND, "vvv", 1, KX_OP_WRITES_0, "D := I(A) AND I(B)")                                               \
  X(1096, OP_OR, "vvv", 1, KX_OP_WRITES_0, "D := I(A) OR I(B)")                                                 \
  X(1097, OP_XOR, "vvv", 1, KX_OP_WRITES_0, "D := I(A) XOR I(B)")                                               \
  X(1098, OP_NOT, "vv", 1, KX_OP_WRITES_0, "D := I(A) == 0")                                                    \
  X(1099, OP_EQ, "vvv", 1, KX_OP_WRITES_0, "D := F(A) == F(B)")                                                 \
  X(1100, OP_NE, "vvv", 1, KX_OP_WRITES_0, "D := F(A) != F(B)")                                                 \
  X(1101, OP_LT, "vvv", 1, KX_OP_WRITES_0, "D := F(A) < F(B)")                                                  \
  X(1102, OP_GT, "vvv", 1, KX_OP_WRITES_0, "D := F(A) > F(B)")                                                  \
  X(1103, OP_LE, "vvv", 1, KX_OP_WRITES_0, "D := F(A) <= F(B)")                                                 \
  X(1104, OP_GE, "vvv", 1, KX_OP_WRITES_0, "D := F(A) >= F(B)")                                                 \
  X(1105, OP_BRANCH_GT, "vvt", 1, 0, "jump to t if F(A) > F(B)")                                                \
  X(1106, OP_BRANCH_LT, "vvt", 1, 0, "jump to t if F(A) < F(B)")                                                \
  X(1107, OP_BRANCH_NONNEG, "vvt", 1, 0, "jump to t if F(A) >= 0 (B unused)")                                   \
  X(1108, OP_FOR_TEST, "vvvt", 1, 0, "jump to t when K is past L in the direction of S")                        \
  X(1116, OP_ADD_INT, "xxx", 0, KX_OP_WRITES_2, "int[z] := int[x] + int[y]")                                    \
  X(1117, OP_ADD, "vvv", 0, KX_OP_WRITES_0, "D := A + B")                                                       \
  X(1118, OP_SUB_INT, "xxx", 0, KX_OP_WRITES_2, "int[z] := int[x] - int[y]")                                    \
  X(1119, OP_SUB, "vvv", 0, KX_OP_WRITES_0, "D := A - B")                                                       \
  X(1120, OP_MUL_INT, "xxx", 0, KX_OP_WRITES_2, "int[z] := int[x] * int[y]")                                    \
  X(1121, OP_MUL, "vvv", 0, KX_OP_WRITES_0, "D := A * B")                                                       \
  X(1122, OP_DIV_INT, "xxx", 0, KX_OP_WRITES_2, "int[z] := int[x] / int[y] (0 when dividing by 0)")             \
  X(1123, OP_DIV, "vvv", 0, KX_OP_WRITES_0, "D := A / B (0 when dividing by 0)")

enum KxOpcode {
#define KX_OPCODE_ENUM(number, name, operands, counted, flags, effect) name = number,
  KX_OPCODES(KX_OPCODE_ENUM)
#undef KX_OPCODE_ENUM
};

enum { KX_OPCODE_FIRST = 1003, KX_OPCODE_LAST = 1123 };

#endif
