// Checked size arithmetic for anything computed from outside input (file headers, counts,
// widths x heights): each helper stores the exact result and returns true, or returns false
// and leaves out untouched when the result does not fit out's type. Operands may have any
// integer types; the test is on the mathematical result.
//
//   size_t bytes;
//   if (!kx::checked_mul(pitch, height, bytes)) return nullptr;   // refuse, never wrap
#pragma once
#include <cstddef>
#include <cstdint>

namespace kx {

template <class A, class B, class T> constexpr bool checked_add(A a, B b, T& out) {
  T r;
  if (__builtin_add_overflow(a, b, &r)) return false;
  out = r;
  return true;
}

template <class A, class B, class T> constexpr bool checked_mul(A a, B b, T& out) {
  T r;
  if (__builtin_mul_overflow(a, b, &r)) return false;
  out = r;
  return true;
}

// a * b + c, checked at each step (a row count x pitch + header, say).
template <class A, class B, class C, class T> constexpr bool checked_mul_add(A a, B b, C c, T& out) {
  T r;
  return checked_mul(a, b, r) && checked_add(r, c, out);
}

}  // namespace kx
