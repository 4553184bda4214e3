// SPDX-License-Identifier: MIT
// An ordered index of distinct 32-bit keys, each with a 32-bit value: a B+
// tree of nodes of up to 64 entries, so that finding a key among n entries
// visits about log64(n) nodes, and stepping from an entry to the next or the
// previous one takes constant time.
//
// Floor(key) is the place of the entry with the greatest key not above `key`
// (none when every key is above it); First, Next and Prev walk the entries in
// key order, and give none past either end. Insert adds an entry whose key is
// not in the index yet and returns its place. A place stays valid until the
// next Insert. SetKey gives the entry at a place another key, which must keep
// it between the keys of the entries before and after it.
//
// Insert raises std::bad_alloc when memory runs out, and then leaves the index
// as it was. Nothing else fails or raises.
#ifndef VANTREL_CONVERT_ORDERED_INDEX_H_
#define VANTREL_CONVERT_ORDERED_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel {

class TOrderedIndex {
  struct TLeaf;

 public:
  class TPlace {
   public:
    TPlace() = default;
    explicit operator bool() const noexcept { return leaf_ != nullptr; }
    friend bool operator==(const TPlace&, const TPlace&) = default;

   private:
    friend class TOrderedIndex;
    TPlace(TLeaf* leaf, unsigned slot) noexcept : leaf_(leaf), slot_(slot) {}
    TLeaf* leaf_ = nullptr;
    unsigned slot_ = 0;
  };

  TOrderedIndex() = default;
  ~TOrderedIndex();
  TOrderedIndex(const TOrderedIndex&) = delete;
  TOrderedIndex& operator=(const TOrderedIndex&) = delete;

  std::size_t Size() const noexcept { return size_; }

  TPlace Floor(std::uint32_t key) const noexcept;
  TPlace First() const noexcept;
  TPlace Next(TPlace place) const noexcept;
  TPlace Prev(TPlace place) const noexcept;

  std::uint32_t Key(TPlace place) const noexcept;
  std::uint32_t Value(TPlace place) const noexcept;

  TPlace Insert(std::uint32_t key, std::uint32_t value);
  void SetKey(TPlace place, std::uint32_t key) noexcept;

 private:
  static constexpr unsigned kFan = 64;
  struct TInner;
  struct TNode {
    TInner* parent = nullptr;
    unsigned count = 0;  // entries of a leaf, children of an inner node
  };
  struct TLeaf : TNode {
    std::uint32_t keys[kFan];
    std::uint32_t values[kFan];
    TLeaf* prev = nullptr;
    TLeaf* next = nullptr;
  };
  // keys[i] is at most every key under children[i + 1] and above every key
  // under children[i].
  struct TInner : TNode {
    std::uint32_t keys[kFan - 1];
    TNode* children[kFan];
  };

  TLeaf* LeafFor(std::uint32_t key) const noexcept;
  void AddToParent(TNode* left, std::uint32_t separator, TNode* right, unsigned height);

  TNode* root_ = nullptr;
  unsigned height_ = 0;  // inner levels above the leaves
  std::size_t size_ = 0;
  TLeaf* first_ = nullptr;
  std::vector<std::unique_ptr<TLeaf>> leaves_;
  std::vector<std::unique_ptr<TInner>> inners_;
  // Nodes taken before a split changes anything, so that it cannot fail halfway.
  std::vector<std::unique_ptr<TInner>> spareInners_;
};

}  // namespace vantrel

#endif  // VANTREL_CONVERT_ORDERED_INDEX_H_
