// The host's bank, string and file services, copied from KX_VM's service table by GCF_Retrieve.
// Only the font code calls them; they are null until the host hands the table over.
#pragma once
#include <cstdint>
#include "kx_export.h"

namespace qrix {

using FileHandle = int;  // address of a buffered stream, as KX_VM hands it out; 0 for none
// File names, like every text the services take, are strings (bank numbers), not addresses.

// slot, name, result, (arguments): one line per service, in slot order within each group.
#define KX_HOST_SERVICES(X)                                                                      \
  X(200, VM_Alloc, int, (int size))                                                              \
  X(201, VM_TypedAlloc, int, (int size, int type, int structure))                                \
  X(202, VM_Free, void, (int bank))                                                              \
  X(203, VM_FreeFromPtr, int, (void* block))                                                     \
  X(204, VM_Resize, void, (int bank, int size))                                                  \
  X(220, VM_BankExist, int, (int bank))                                                          \
  X(221, VM_BankPtr, void*, (int bank))                                                          \
  X(222, VM_BankSize, int, (int bank))                                                           \
  X(223, VM_BankType, int, (int bank))                                                           \
  X(224, VM_BankStructure, int, (int bank))                                                      \
  X(225, VM_ClearBank, void, (int bank, int value))                                              \
  X(226, VM_FillBank, void, (int bank, int from, int to, int value))                             \
  X(227, VM_CopyBankBytes, void, (int src, int from, int to, int dst, int dstOffset))            \
  X(228, VM_CloneBank, int, (int bank))                                                          \
  X(229, VM_SortArrayI, void, (int32_t* values, int lo, int hi))                                 \
  X(230, VM_SortArrayF, void, (float* values, int lo, int hi))                                   \
  X(231, VM_PokeByte, void, (int bank, int offset, int value))                                   \
  X(232, VM_PeekByte, int, (int bank, int offset))                                               \
  X(233, VM_PokeWord, void, (int bank, int offset, int value))                                   \
  X(234, VM_PeekWord, int, (int bank, int offset))                                               \
  X(235, VM_PokeInt, void, (int bank, int offset, int value))                                    \
  X(236, VM_PeekInt, int, (int bank, int offset))                                                \
  X(237, VM_PokeFloat, void, (int bank, int offset, float value))                                \
  X(238, VM_PeekFloat, float, (int bank, int offset))                                            \
  X(300, VM_NewKXStr, int, (int capacity))                                                       \
  X(301, VM_ResizeStr, int, (int str, int capacity))                                             \
  X(302, VM_PeekMemToStr, int, (int str, const void* src, int count))                            \
  X(303, VM_PokeStrToMem, void, (int str, void* dst, int count))                                 \
  X(304, VM_StrCopyChrsToPtr, void, (int str, int pos, int count, void* dst))                    \
  X(305, VM_StrMoveChrsToPtr, int, (int str, int pos, int count, void* dst))                     \
  X(306, VM_StrBufferSize, int, (int str))                                                       \
  X(307, VM_StrLen, int, (int str))                                                              \
  X(308, VM_StrRefreshLen, int, (int str, int length))                                           \
  X(309, VM_StrFirstChrPtr, char*, (int str))                                                    \
  X(310, VM_StrPtr, void*, (int str))                                                            \
  X(311, VM_StrValL, int, (int src))                                                             \
  X(312, VM_StrValF, float, (int src))                                                           \
  X(313, VM_StrStringL, int, (int dst, int value))                                               \
  X(314, VM_StrStringF, int, (int dst, float value))                                             \
  X(315, VM_StrDigitsL, int, (int dst, int value, int width))                                    \
  X(316, VM_StrBinL, int, (int dst, int value))                                                  \
  X(317, VM_StrHexL, int, (int dst, int value))                                                  \
  X(318, VM_StrCHR, int, (int code, int dst))                                                    \
  X(319, VM_StrLower, void, (int src, int dst))                                                  \
  X(320, VM_StrUpper, void, (int src, int dst))                                                  \
  X(321, VM_StrAutoCaps, void, (int src, int dst))                                               \
  X(322, VM_StrFlip, void, (int src, int dst))                                                   \
  X(323, VM_StrAsc, int, (int src, int pos))                                                     \
  X(324, VM_StrCutLeft, void, (int src, int dst, int pos))                                       \
  X(325, VM_StrCutRight, void, (int src, int dst, int pos))                                      \
  X(326, VM_StrLeft, void, (int src, int dst, int count))                                        \
  X(327, VM_StrRight, void, (int src, int dst, int count))                                       \
  X(328, VM_StrMid, int, (int src, int dst, int pos, int count))                                 \
  X(329, VM_StrTrimLeft, void, (int src, int set, int dst))                                      \
  X(330, VM_StrTrimRight, void, (int src, int set, int dst))                                     \
  X(331, VM_StrTrim, void, (int src, int set, int dst))                                          \
  X(332, VM_StrInsert, int, (int src, int inserted, int pos, int dst))                           \
  X(333, VM_StrMake, int, (int src, int repeat, int dst))                                        \
  X(334, VM_StrPad, int, (int src, int pad, int counter, int group, int dst))                    \
  X(335, VM_StrInstring, int, (int src, int searched, int start, int caseFlag))                  \
  X(336, VM_StrReplace, int, (int src, int searched, int replacement, int start, int caseFlag,   \
                              int firstOnly, int dst))                                           \
  X(337, VM_CombineStrs, int, (int a, int b))                                                    \
  X(338, VM_CloneStr, int, (int str))                                                            \
  X(339, VM_CloneFileNameStr, int, (int str))                                                    \
  X(340, VM_CopyStrToStr, int, (int dst, int src))                                               \
  X(341, VM_NullStr, int, (int str))                                                             \
  X(342, VM_AddStrings, void, (int dst, int a, int b))                                           \
  X(343, VM_NewStrFromPtr, int, (const char* text))                                              \
  X(344, VM_StrCmpEqual, int, (int a, int b))                                                    \
  X(345, VM_StrCmpNotEqual, int, (int a, int b))                                                 \
  X(346, VM_StrCmpGrt, int, (int a, int b))                                                      \
  X(347, VM_StrCmpGrtE, int, (int a, int b))                                                     \
  X(348, VM_StrCmpLow, int, (int a, int b))                                                      \
  X(349, VM_StrCmpLowE, int, (int a, int b))                                                     \
  X(400, VM_FileOpen, FileHandle, (int name))                                                    \
  X(401, VM_FileRead, FileHandle, (int name))                                                    \
  X(402, VM_FileWrite, FileHandle, (int name))                                                   \
  X(403, VM_FileClose, int, (FileHandle file))                                                   \
  X(404, VM_FileEOF, int, (FileHandle file))                                                     \
  X(405, VM_FilePos, int, (FileHandle file))                                                     \
  X(406, VM_FileSetPos, int, (FileHandle file, int pos))                                         \
  X(407, VM_FileSize, int, (int name))                                                           \
  X(408, VM_FileExist, int, (int name))                                                          \
  X(409, VM_FileReadB, int, (FileHandle file, int pos))                                          \
  X(410, VM_FileReadW, int, (FileHandle file, int pos))                                          \
  X(411, VM_FileReadL, int, (FileHandle file, int pos))                                          \
  X(412, VM_FileReadF, float, (FileHandle file, int pos))                                        \
  X(413, VM_FileReadStr, int, (FileHandle file, int pos, int str))                               \
  X(414, VM_FileReadCHR, int, (FileHandle file, int pos, int str, int count))                    \
  X(415, VM_FileReadMem, int, (FileHandle file, int pos, void* dst, int count))                  \
  X(416, VM_FileReadValueL, int, (FileHandle file, int pos))                                     \
  X(417, VM_FileReadValueF, float, (FileHandle file, int pos))                                   \
  X(418, VM_FileWriteB, int, (FileHandle file, int pos, int value))                              \
  X(419, VM_FileWriteW, int, (FileHandle file, int pos, int value))                              \
  X(420, VM_FileWriteL, int, (FileHandle file, int pos, int value))                              \
  X(421, VM_FileWriteF, int, (FileHandle file, int pos, float value))                            \
  X(422, VM_FileWriteStr, int, (FileHandle file, int pos, int str))                              \
  X(423, VM_FileWriteCHR, int, (FileHandle file, int pos, int str, int count))                   \
  X(424, VM_FileWriteMem, int, (FileHandle file, int pos, const void* first, const void* end))

// One typed standard-call pointer per service, named after the export it points at.
struct HostServices {
#define KX_SERVICE_FIELD(slot, name, result, args) result(KXCALL* name) args = nullptr;
  KX_HOST_SERVICES(KX_SERVICE_FIELD)
#undef KX_SERVICE_FIELD
};

// The library's copies; every pointer is null until GCF_Retrieve has run.
HostServices& host_services();

}  // namespace qrix
