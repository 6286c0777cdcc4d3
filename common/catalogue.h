// Compile-time derivation of decorated names and argument kinds from an export's prototype.
#pragma once
#include <cstddef>
#include <type_traits>
#include "kx_export.h"

namespace kx {

template <class T, class = void> struct Kind { static constexpr char v = 'i'; };
template <> struct Kind<void> { static constexpr char v = 'v'; };
template <> struct Kind<float> { static constexpr char v = 'f'; };
template <> struct Kind<double> { static constexpr char v = 'f'; };
template <class T> struct Kind<T*> { static constexpr char v = 'p'; };

template <class F> struct Sig;
template <class R, class... A> struct Sig<R __attribute__((stdcall)) (A...)> {
  static constexpr int bytes = (0 + ... + int((sizeof(A) + 3) / 4 * 4));
  static constexpr char result = Kind<R>::v;
  static constexpr char args[sizeof...(A) + 1] = {Kind<A>::v..., 0};
};
template <class R, class... A> struct Sig<R __attribute__((stdcall)) (A...) noexcept>
    : Sig<R __attribute__((stdcall)) (A...)> {};

// A prototype's function type without noexcept, so a pointer of it also takes functions
// declared without it (a caller's table of entries, test doubles).
template <class F> struct PlainFnOf { using type = F; };
template <class R, class... A> struct PlainFnOf<R __attribute__((stdcall)) (A...) noexcept> {
  using type = R __attribute__((stdcall)) (A...);
};
template <class F> using PlainFn = typename PlainFnOf<F>::type;

template <std::size_t N> struct FixedName { char s[N]; };

// "_" + name + "@" + bytes, built at compile time. N counts the name's terminating zero.
template <int Bytes, std::size_t N> constexpr auto decorate(const char (&name)[N]) {
  constexpr int digits = Bytes >= 100 ? 3 : Bytes >= 10 ? 2 : 1;
  FixedName<N + 2 + digits> out{};
  std::size_t k = 0;
  out.s[k++] = '_';
  for (std::size_t i = 0; i + 1 < N; ++i) out.s[k++] = name[i];
  out.s[k++] = '@';
  int b = Bytes, div = digits == 3 ? 100 : digits == 2 ? 10 : 1;
  for (; div > 0; div /= 10) out.s[k++] = char('0' + (b / div) % 10);
  out.s[k] = 0;
  return out;
}

}  // namespace kx

// Expands a list of export names into catalogue rows. Used as:
//   #define KX_EXPORT(name) KX_CATALOGUE_ROW(name)
#define KX_CATALOGUE_NAME(name) kx_decorated_##name
#define KX_CATALOGUE_DECLARE(name) \
  static constexpr auto KX_CATALOGUE_NAME(name) = kx::decorate<kx::Sig<decltype(name)>::bytes>(#name);
#define KX_CATALOGUE_ROW(name)                                                                  \
  KxExport{KX_CATALOGUE_NAME(name).s, #name, reinterpret_cast<void*>(&name),                    \
           kx::Sig<decltype(name)>::args, kx::Sig<decltype(name)>::result,                      \
           static_cast<unsigned char>(kx::Sig<decltype(name)>::bytes)},
