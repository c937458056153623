// Growable arrays of values or pointers, and the object arrays that own clones of their elements.
// All of them start with 24 slots, grow by 16 and shrink by 32 in single steps.
#pragma once

#include <cstring>
#include <type_traits>

#include "core/qor_base.h"
#include "core/qor_comparable.h"

namespace ns_qorlib {

template <class T>
class QOR_API qor_ElementaryArray : public qor_Base {
  static_assert(std::is_trivially_copyable_v<T>, "arrays hold plain values or pointers");

 public:
  static constexpr uint32_t kInitialSlots = 24;
  static constexpr uint32_t kGrowSlots = 16;
  static constexpr uint32_t kShrinkSlots = 32;
  static constexpr uint32_t kMaxCount = 2147483647u;

  qor_ElementaryArray() {
    items_ = static_cast<T*>(qor_Allocate(sizeof(T) * kInitialSlots));
    if (items_ != nullptr) capacity_ = kInitialSlots;
  }
  qor_ElementaryArray(const qor_ElementaryArray&) = delete;
  qor_ElementaryArray& operator=(const qor_ElementaryArray&) = delete;
  ~qor_ElementaryArray() override { qor_Free(items_); }

  const char* ClassName() const override { return "qor_ElementaryArray"; }

  virtual void Clear() {
    count_ = 0;
    ApplyShrinkRule();
  }

  // Index of the new element or -1. Index -1 appends; any other index inserts before that element.
  virtual int32_t Insert(T value, int32_t index) {
    if (!MayGrow()) return -1;
    if (index < 0 || static_cast<uint32_t>(index) > count_) index = static_cast<int32_t>(count_);
    PlaceAt(value, static_cast<uint32_t>(index));
    return index;
  }

  // 0, or -1 when the shrink allocation failed (the element is removed all the same).
  // Remove(-1) only applies the shrink rule.
  virtual int32_t Remove(int32_t index) {
    if (index >= 0 && static_cast<uint32_t>(index) < count_) {
      std::memmove(items_ + index, items_ + index + 1, sizeof(T) * (count_ - index - 1));
      --count_;
      items_[count_] = T{};
    }
    return ApplyShrinkRule();
  }

  uint32_t Count() const { return count_; }
  uint32_t Capacity() const { return capacity_; }
  T Get(int32_t index) const { return items_[index]; }
  int32_t Maximum() const { return maximum_; }
  // A bound on the count; -1 or 0 means none.
  void SetMaximum(int32_t maximum) { maximum_ = maximum; }

 protected:
  // Checks the bound and makes room for one more element; false leaves the array unchanged.
  bool MayGrow() {
    if (maximum_ != -1 && maximum_ != 0 && count_ >= static_cast<uint32_t>(maximum_)) return false;
    if (count_ >= kMaxCount) return false;
    if (count_ < capacity_) return true;
    T* block = static_cast<T*>(qor_Allocate(sizeof(T) * (uint64_t{capacity_} + kGrowSlots)));
    if (block == nullptr) return false;
    if (count_ > 0) std::memcpy(block, items_, sizeof(T) * count_);
    qor_Free(items_);
    items_ = block;
    capacity_ += kGrowSlots;
    return true;
  }

  // Requires MayGrow() to have succeeded.
  void PlaceAt(T value, uint32_t index) {
    std::memmove(items_ + index + 1, items_ + index, sizeof(T) * (count_ - index));
    items_[index] = value;
    ++count_;
  }

  int32_t ApplyShrinkRule() {
    if (uint64_t{count_} + kShrinkSlots >= capacity_) return 0;
    uint32_t newCapacity = capacity_ - kShrinkSlots;
    T* block = static_cast<T*>(qor_Allocate(sizeof(T) * newCapacity));
    if (block == nullptr) return -1;
    if (count_ > 0) std::memcpy(block, items_, sizeof(T) * count_);
    qor_Free(items_);
    items_ = block;
    capacity_ = newCapacity;
    return 0;
  }

  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  int32_t maximum_ = -1;
  T* items_ = nullptr;
};

template <class T>
class QOR_API qor_SearchableElementaryArray : public qor_ElementaryArray<T> {
 public:
  const char* ClassName() const override { return "qor_SearchableElementaryArray"; }
  // 0 when equal, -2 otherwise.
  virtual int Match(T a, T b) const { return a == b ? 0 : -2; }
  // First index at or after from whose element matches, or -1.
  virtual int32_t IndexOf(T value, int32_t from) const {
    if (from < 0) from = 0;
    for (uint32_t i = static_cast<uint32_t>(from); i < this->count_; ++i) {
      if (Match(value, this->items_[i]) == 0) return static_cast<int32_t>(i);
    }
    return -1;
  }
};

template <class T>
class QOR_API qor_SortableElementaryArray : public qor_SearchableElementaryArray<T> {
 public:
  explicit qor_SortableElementaryArray(bool sorted = false) : sorted_(sorted) {}
  const char* ClassName() const override { return "qor_SortableElementaryArray"; }

  bool Sorted() const { return sorted_; }

  // Three-way: signed for signed integers, unsigned for pointers and unsigned integers.
  int Match(T a, T b) const override {
    if constexpr (std::is_pointer_v<T>) {
      auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
      return x < y ? -1 : (x == y ? 0 : 1);
    } else {
      return a < b ? -1 : (a == b ? 0 : 1);
    }
  }

  // Sorted arrays ignore index, insert at the binary-search position and refuse equal elements.
  int32_t Insert(T value, int32_t index) override {
    if (!sorted_) return qor_ElementaryArray<T>::Insert(value, index);
    bool found = false;
    uint32_t position = Search(value, 0, &found);
    if (found || !this->MayGrow()) return -1;
    this->PlaceAt(value, position);
    return static_cast<int32_t>(position);
  }

  // Sorted: binary search from `from`. Unsorted: linear scan from the first element.
  int32_t IndexOf(T value, int32_t from) const override {
    if (!sorted_) return qor_SearchableElementaryArray<T>::IndexOf(value, 0);
    bool found = false;
    uint32_t position = Search(value, from < 0 ? 0 : static_cast<uint32_t>(from), &found);
    return found ? static_cast<int32_t>(position) : -1;
  }

  // Kept for subclasses that want to react to a completed insertion; it does nothing here.
  virtual void InsertedHook() {}

  int32_t Add(T value) { return Insert(value, -1); }

 protected:
  // Lower bound of value in [from, count), and whether an equal element sits there.
  uint32_t Search(T value, uint32_t from, bool* found) const {
    uint32_t lo = from, hi = this->count_;
    while (lo < hi) {
      uint32_t mid = (lo + hi) / 2;
      int r = this->Match(value, this->items_[mid]);
      if (r == -1) {
        hi = mid;
      } else if (r == 0) {
        *found = true;
        return mid;
      } else {
        lo = mid + 1;
      }
    }
    *found = false;
    return lo;
  }

 private:
  bool sorted_;
};

// Owns clones of the objects inserted into it; ordered by the objects' Compare when sorted.
template <class T>
class QOR_API qor_SortableObjectArray : public qor_SortableElementaryArray<T*> {
  using Base = qor_SortableElementaryArray<T*>;

 public:
  explicit qor_SortableObjectArray(bool sorted = false) : Base(sorted) {}
  ~qor_SortableObjectArray() override { Clear(); }
  const char* ClassName() const override { return "qor_SortableObjectArray"; }

  void Clear() override {
    DestroyAll();
    Base::Clear();
  }

  int Match(T* a, T* b) const override {
    if (*a < *b) return -1;
    if (*a == *b) return 0;
    return 1;
  }

  // Stores a clone of object; -1 when the clone cannot be made or the array refuses it.
  int32_t Insert(T* object, int32_t index) override {
    if (object == nullptr) return -1;
    T* copy = dynamic_cast<T*>(static_cast<const qor_ComparableBase*>(object)->Clone());
    if (copy == nullptr) return -1;
    int32_t at = Base::Insert(copy, index);
    if (at < 0) delete copy;
    return at;
  }

  int32_t Remove(int32_t index) override {
    if (index >= 0 && static_cast<uint32_t>(index) < this->count_) delete this->items_[index];
    return Base::Remove(index);
  }

  int32_t Add(T* object, int32_t index = -1) { return Insert(object, index); }

 private:
  void DestroyAll() {
    for (uint32_t i = 0; i < this->count_; ++i) {
      delete this->items_[i];
      this->items_[i] = nullptr;
    }
  }
};

// Owns clones of the objects inserted into it, in insertion order.
template <class T>
class QOR_API qor_BasicObjectArray : public qor_ElementaryArray<T*> {
  using Base = qor_ElementaryArray<T*>;

 public:
  ~qor_BasicObjectArray() override { Clear(); }
  const char* ClassName() const override { return "qor_BasicObjectArray"; }

  void Clear() override {
    for (uint32_t i = 0; i < this->count_; ++i) {
      delete this->items_[i];
      this->items_[i] = nullptr;
    }
    Base::Clear();
  }

  int32_t Insert(T* object, int32_t index) override {
    if (object == nullptr) return -1;
    T* copy = dynamic_cast<T*>(static_cast<const qor_AggregationBase*>(object)->Clone());
    if (copy == nullptr) return -1;
    int32_t at = Base::Insert(copy, index);
    if (at < 0) delete copy;
    return at;
  }

  int32_t Remove(int32_t index) override {
    if (index >= 0 && static_cast<uint32_t>(index) < this->count_) delete this->items_[index];
    return Base::Remove(index);
  }
};

}  // namespace ns_qorlib
