// The objects a library handed out and has not yet taken back, so an address a program passes
// back can be recognised before it is followed or freed. A handful are live at a time: a short
// vector and the last one found keep the check to a compare or two.
#pragma once
#include <vector>

namespace kx {

template <class T> class LiveSet {
 public:
  // Records a new object; false (nothing recorded) when memory runs out. An address seen
  // before (its object released behind the set's back, the memory handed out again) is kept once.
  bool add(T* p) noexcept {
    if (contains(p)) return true;
    try {
      live_.push_back(p);
    } catch (...) {
      return false;
    }
    return true;
  }
  bool contains(const T* p) noexcept {
    if (!p) return false;
    if (p == last_) return true;
    for (T* o : live_)
      if (o == p) return last_ = o, true;
    return false;
  }
  // Forgets an object; false when it was not live.
  bool remove(const T* p) noexcept {
    if (!p) return false;
    for (size_t i = 0; i < live_.size(); ++i) {
      if (live_[i] != p) continue;
      live_[i] = live_.back();
      live_.pop_back();
      if (last_ == p) last_ = nullptr;
      return true;
    }
    return false;
  }

 private:
  std::vector<T*> live_;
  T* last_ = nullptr;
};

}  // namespace kx
