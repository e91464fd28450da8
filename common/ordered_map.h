/*
 * Keeps key-value pairs in insertion order. items_ holds the pairs and index_ maps each key to its
 * position in items_, so lookups go through the hash while iteration walks the vector. Every
 * change updates both so they stay in step.
 */
#pragma once
// A map that keeps insertion order; assigning to an existing key keeps its place.
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QHash>
#include <QString>

namespace kv {

template <class K, class V, class Hash = std::hash<K>>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  // A missing key is appended with a default-constructed V, so reading through operator[] adds an
  // entry.
  V& operator[](const K& key) {
    auto it = index_.find(key);
    if (it != index_.end()) return items_[it->second].second;
    index_.emplace(key, items_.size());
    items_.emplace_back(key, V{});
    return items_.back().second;
  }
  void insert_or_assign(const K& key, V value) { (*this)[key] = std::move(value); }
  bool contains(const K& key) const { return index_.count(key) != 0; }
  const V& at(const K& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) throw std::out_of_range("key not found");
    return items_[it->second].second;
  }
  V& at(const K& key) { return const_cast<V&>(std::as_const(*this).at(key)); }
  // The pointer points into items_ and may dangle once a later insertion grows the vector.
  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  bool erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    const size_t pos = it->second;
    // Erasing takes linear time: later pairs shift down by one, and every larger position in
    // index_ is lowered to match.
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    index_.erase(it);
    for (auto& [k, i] : index_)
      if (i > pos) --i;
    return true;
  }
  void clear() {
    items_.clear();
    index_.clear();
  }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(items_.size());
    for (auto& [k, v] : items_) out.push_back(k);
    return out;
  }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  // The comparison follows order, so the same pairs inserted in different orders compare unequal.
  bool operator==(const OrderedMap& o) const { return items_ == o.items_; }

 private:
  std::vector<value_type> items_;
  std::unordered_map<K, size_t, Hash> index_;
};

struct QStringHash {
  size_t operator()(const QString& s) const noexcept { return qHash(s); }
};

template <class V>
using QOrderedMap = OrderedMap<QString, V, QStringHash>;

}  // namespace kv
