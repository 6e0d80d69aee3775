// Stored records: the table of `field`s a record declares its properties with once, and the
// embedded records and lists of them a column holds as JSON text.
#pragma once

#include "storage/stored_byte_enums.h"

namespace tavrin::stored {

template <typename R> struct Field;

// A record type that declares its stored properties.
template <typename R>
concept Stored = requires {
  { R::fields() } -> std::convertible_to<std::span<const Field<R>>>;
};

template <typename V> void toJson(JsonWriter &w, const V &v) { writeJsonValue(w, toStored(v)); }
template <typename V> void fromJson(JsonCursor &c, V &out) {
  const Map value = readJsonScalar(c);
  fromStored(value.is_null() ? nullptr : &value, out);
}

template <typename V> void putKey(KeyWriter &k, const std::optional<V> &v);
template <Stored E> void putKey(KeyWriter &k, const std::vector<E> &v);
template <Stored E> void putKey(KeyWriter &k, const E &v);
template <typename V>
concept Keyed = requires(KeyWriter &k, const V &v) {
  putKey(k, v);
};
template <typename V> constexpr bool kKeyed = Keyed<V>;
template <typename V> constexpr bool kKeyed<std::optional<V>> = Keyed<V>;
template <typename V> void putKey(KeyWriter &k, const std::optional<V> &v) {
  k.put(v.has_value());
  if (v)
    putKey(k, *v);
}
template <Stored E> void putKey(KeyWriter &k, const std::vector<E> &v) {
  k.put(v.size());
  for (const E &e : v)
    putKey(k, e);
}
template <Stored E> void putKey(KeyWriter &k, const E &v) {
  for (const Field<E> &f : E::fields()) {
    if (!f.writeKey)
      throw std::logic_error(std::string("no key for the property ") + f.name);
    f.writeKey(k, v);
  }
}

// A 128-bit digest of a record's key: records with equal digests are equal.
template <Stored E> KeyDigest recordDigestOf(const E &record) {
  thread_local std::string key;
  key.clear();
  KeyWriter writer(key);
  putKey(writer, record);
  return keyDigestOf(key);
}

// --- embedded records: a JSON object of their properties in stored order.
template <Stored E> ColumnKind columnKind(const E *) { return ColumnKind::json; }
template <Stored E> void toJson(JsonWriter &w, const E &v);
template <Stored E> void fromJson(JsonCursor &c, E &out);
template <Stored E> ColumnKind columnKind(const std::optional<E> *) { return ColumnKind::json; }
template <Stored E> void toJson(JsonWriter &w, const std::optional<E> &v) {
  if (v)
    toJson(w, *v);
  else
    w.null();
}
template <Stored E> void fromJson(JsonCursor &c, std::optional<E> &out) {
  if (c.takeNull()) {
    out.reset();
    return;
  }
  out.emplace();
  fromJson(c, *out);
}
template <Stored E> void setMissing(std::optional<E> &out) { out.reset(); }
// The JSON of an embedded record as it was last written or read, kept with the record (copies
// share it), so saving a list in which one record changed encodes only that one. A record type
// opts in with a member `encoded`; it is neither stored nor compared.
template <typename E> class EncodedForm {
public:
  // What was last written or read for `record`, or null when the record changed since.
  std::optional<std::string_view> of(const E &record) const {
    if (!m_last)
      return std::nullopt;
    const bool same =
        m_last->record ? *m_last->record == record : m_last->digest == recordDigestOf(record);
    return same ? std::optional(m_last->json) : std::nullopt;
  }
  // `json` as written: the form keeps a copy of it and of the record, to compare at its cost.
  void keep(const E &record, std::string_view json) const {
    auto last = std::make_shared<Last>();
    last->record = record;
    last->record->encoded.m_last.reset(); // the kept copy holds no older form
    last->copy = std::string(json);
    last->json = last->copy;
    m_last = std::move(last);
  }
  // `json` as read, within the text `owner` holds: the form keeps the record's digest only, so
  // that reading many records costs little.
  void keep(const E &record, std::string_view json, std::shared_ptr<const void> owner) const {
    auto last = std::make_shared<Last>();
    last->digest = recordDigestOf(record);
    last->json = json;
    last->owner = std::move(owner);
    m_last = std::move(last);
  }
  bool operator==(const EncodedForm &) const { return true; }

private:
  struct Last {
    std::optional<E> record; // else compared by `digest`
    KeyDigest digest;
    std::string copy;
    std::string_view json; // in `copy` or in `owner`'s text
    std::shared_ptr<const void> owner;
  };
  mutable std::shared_ptr<const Last> m_last;
};

template <Stored E> ColumnKind columnKind(const std::vector<E> *) { return ColumnKind::json; }
template <Stored E> void toJson(JsonWriter &w, const std::vector<E> &v) {
  w.beginArray();
  for (const E &e : v) {
    if constexpr (requires { e.encoded; }) {
      if (const std::optional<std::string_view> kept = e.encoded.of(e)) {
        w.raw(*kept);
      } else {
        const size_t before = w.json().size();
        toJson(w, e);
        e.encoded.keep(e, w.valueSince(before));
      }
    } else {
      toJson(w, e);
    }
  }
  w.endArray();
}
// Where each element's text lies in a list's JSON: its start and length.
using TextSpans = std::vector<std::pair<uint32_t, uint32_t>>;

// A null element of a stored list reads as a record made by the constructor. `onElement(start)`
// runs after each element, with where its text started.
template <Stored E, typename OnElement>
void fromJson(JsonCursor &c, std::vector<E> &out, OnElement onElement) {
  out.clear();
  if (c.takeNull())
    return;
  c.beginArray();
  while (c.nextItem()) {
    if (out.capacity() == 0) // a first block of about 256 bytes rather than one record at a time
      out.reserve(std::max<size_t>(1, 256 / sizeof(E)));
    E &e = out.emplace_back();
    const size_t start = c.valueStart();
    if (!c.takeNull())
      fromJson(c, e);
    onElement(start);
  }
}
template <Stored E> void fromJson(JsonCursor &c, std::vector<E> &out) {
  fromJson(c, out, [](size_t) {});
}
template <Stored E> void setMissing(std::vector<E> &out) { out.clear(); }

// The JSON text of a column as stored, and the digest it was written with, which it matched
// when read; `table`, `id` and `property` name it in errors.
struct StoredJson {
  std::string json;
  uint64_t digest;
  const char *table;
  int64_t id;
  const char *property;
};

// A list of embedded records decoded from its stored text only when first used: lists of rows
// read in bulk seldom look at every row's list. Until it is changed it keeps that text (copies
// share it), and a write stores the text again as it is. A first read from two threads at once
// is a race, as with any lazily filled cache.
template <Stored E> class LazyList {
public:
  using value_type = E;
  using size_type = size_t;
  using iterator = typename std::vector<E>::iterator;
  using const_iterator = typename std::vector<E>::const_iterator;

  LazyList() = default;
  LazyList(std::vector<E> items) : m_items(std::move(items)) {}
  LazyList(std::initializer_list<E> items) : m_items(items) {}

  // Reading: throws CorruptRecordError when the stored text cannot be read.
  const std::vector<E> &items() const {
    if (m_stored && !m_decoded)
      decode();
    return m_items;
  }
  operator const std::vector<E> &() const { return items(); }
  size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  const E &operator[](size_t i) const { return items()[i]; }
  const E &at(size_t i) const { return items().at(i); }
  const E &front() const { return items().front(); }
  const E &back() const { return items().back(); }

  // The items, each keeping its part of the stored text: copies of them that stay unchanged
  // are written again without encoding.
  const std::vector<E> &itemsKeepingText() const {
    items();
    if constexpr (requires(const E &e) { e.encoded; }) {
      if (m_stored && m_spans.size() == m_items.size())
        for (size_t i = 0; i < m_items.size(); ++i)
          m_items[i].encoded.keep(
              m_items[i],
              std::string_view(m_stored->json).substr(m_spans[i].first, m_spans[i].second),
              m_stored);
      m_spans.clear();
    }
    return m_items;
  }

  // The items' texts within the stored text, in order; empty when the list was changed or its
  // items already keep their texts (itemsKeepingText).
  std::vector<std::string_view> itemTexts() const {
    items();
    std::vector<std::string_view> texts;
    if (m_stored && m_spans.size() == m_items.size()) {
      texts.reserve(m_spans.size());
      for (const auto &[start, length] : m_spans)
        texts.push_back(std::string_view(m_stored->json).substr(start, length));
    }
    return texts;
  }

  // Changing: the stored text no longer stands for the list.
  std::vector<E> &edit() {
    itemsKeepingText();
    m_stored.reset();
    return m_items;
  }
  iterator begin() { return edit().begin(); }
  iterator end() { return edit().end(); }
  E &operator[](size_t i) { return edit()[i]; }
  E &at(size_t i) { return edit().at(i); }
  E &front() { return edit().front(); }
  E &back() { return edit().back(); }
  void push_back(E item) { edit().push_back(std::move(item)); }
  template <typename... A> E &emplace_back(A &&...args) {
    return edit().emplace_back(std::forward<A>(args)...);
  }
  void reserve(size_t n) { edit().reserve(n); }
  void clear() {
    m_stored.reset();
    m_items.clear();
  }

  // Lists still as stored compare by their texts, without decoding them.
  bool operator==(const LazyList &other) const {
    if (m_stored && other.m_stored &&
        (m_stored == other.m_stored || m_stored->json == other.m_stored->json))
      return true;
    return items() == other.items();
  }

  // For the database: the list is the stored text, decoded when first read, or now (then a
  // text that cannot be read throws as it is).
  void keepStored(std::shared_ptr<const StoredJson> stored, bool decodeNow) {
    m_items.clear();
    m_spans.clear();
    m_decoded = false;
    m_stored = std::move(stored);
    if (decodeNow)
      decodeText();
  }
  // The stored text while the list is unchanged, else null.
  const StoredJson *stored() const { return m_stored.get(); }
  const std::shared_ptr<const StoredJson> &sharedStored() const { return m_stored; }
  // A list of the same column as this one (which is still as stored) whose text is `json`, as
  // JsonWriter writes a list: written without encoding, decoded when first read.
  LazyList withText(std::string json) const {
    const uint64_t digest = JsonWriter::digestOf(json);
    LazyList list;
    list.keepStored(
        std::make_shared<const StoredJson>(
            StoredJson{std::move(json), digest, m_stored->table, m_stored->id, m_stored->property}),
        false);
    return list;
  }

private:
  void decode() const;
  void decodeText() const;

  mutable std::vector<E> m_items;
  mutable TextSpans m_spans; // of the items in the stored text, until they keep their parts
  mutable bool m_decoded = true;
  std::shared_ptr<const StoredJson> m_stored;
};

template <Stored E> ColumnKind columnKind(const LazyList<E> *) { return ColumnKind::json; }
template <Stored E> void toJson(JsonWriter &w, const LazyList<E> &v) {
  if (const StoredJson *stored = v.stored())
    w.raw(stored->json);
  else
    toJson(w, v.items());
}
template <Stored E> void fromJson(JsonCursor &c, LazyList<E> &out) { fromJson(c, out.edit()); }
template <Stored E> void setMissing(LazyList<E> &out) { out.clear(); }

template <Stored E> void LazyList<E>::decodeText() const {
  m_spans.clear();
  try {
    JsonCursor cursor(m_stored->json);
    if constexpr (requires(const E &e) { e.encoded; })
      fromJson(cursor, m_items, [&](size_t start) {
        m_spans.emplace_back(static_cast<uint32_t>(start),
                             static_cast<uint32_t>(cursor.valueEnd() - start));
      });
    else
      fromJson(cursor, m_items);
    cursor.finish();
  } catch (...) {
    m_items.clear();
    m_spans.clear();
    throw;
  }
  m_decoded = true;
}

template <Stored E> void LazyList<E>::decode() const {
  try {
    decodeText();
  } catch (const std::exception &e) {
    throw CorruptRecordError(std::string(m_stored->table) + " id " + std::to_string(m_stored->id) +
                             ": " + m_stored->property + ": " + e.what());
  }
}

template <typename V> struct IsEmbedded : std::false_type {};
template <Stored E> struct IsEmbedded<std::optional<E>> : std::true_type {};
template <Stored E> struct IsEmbedded<std::vector<E>> : std::true_type {};
template <Stored E> struct IsEmbedded<LazyList<E>> : std::true_type {};
template <typename V> struct IsLazy : std::false_type {};
template <Stored E> struct IsLazy<LazyList<E>> : std::true_type {};

// Whether a required property was never set.
inline bool isUnset(const QString &v) { return v.isNull(); }
template <ByteEnum E> bool isUnset(const std::optional<E> &v) { return !v.has_value(); }
template <typename V> bool isUnset(const V &) { return false; }

// Properties a query left out of a record, one bit each in field order: such a record is read
// only. Not a property itself, and never compared.
struct LeftOut {
  uint64_t fields = 0;
  bool operator==(const LeftOut &) const { return true; }
};

// One stored property of record type R.
template <typename R> struct Field {
  const char *name;
  std::string_view nameView; // the name, measured once
  ColumnKind kind;
  bool required;
  Map (*write)(const R &);        // a column's value (not for embedded records)
  void (*read)(const Map *, R &); // from a column's value; null reads as a missing property
  void (*writeJson)(JsonWriter &, const R &);
  void (*readJson)(JsonCursor &, R &);
  bool (*unset)(const R &);
  // The path of a required property never set inside the embedded records it holds.
  std::optional<std::string> (*missingNested)(const R &);
  // Whether the embedded records it holds have required properties.
  bool (*nestedHasRequired)();
  // Null for kinds no embedded record that keeps its encoded form holds.
  void (*writeKey)(KeyWriter &, const R &);
  // A LazyList: keeps the stored text undecoded; gives it back while the list is unchanged.
  // Null for every other property.
  void (*keepStored)(R &, std::shared_ptr<const StoredJson>, bool decodeNow);
  const StoredJson *(*storedJson)(const R &);
};

template <Stored R> std::optional<std::string> missingRequired(const R &record);

// Whether a record of type R, or one it embeds, has a required property.
template <Stored R> bool hasRequired() {
  static const bool has = std::ranges::any_of(
      R::fields(), [](const Field<R> &f) { return f.required || f.nestedHasRequired(); });
  return has;
}
template <typename V> struct EmbeddedType { using Type = void; };
template <Stored E> struct EmbeddedType<E> { using Type = E; };
template <Stored E> struct EmbeddedType<std::optional<E>> { using Type = E; };
template <Stored E> struct EmbeddedType<std::vector<E>> { using Type = E; };
template <Stored E> struct EmbeddedType<LazyList<E>> { using Type = E; };
template <typename V> bool nestedHasRequired() {
  if constexpr (std::is_void_v<typename EmbeddedType<V>::Type>)
    return false;
  else
    return hasRequired<typename EmbeddedType<V>::Type>();
}

template <typename V> std::optional<std::string> missingNestedRequired(const V &) { return {}; }
template <Stored E> std::optional<std::string> missingNestedRequired(const E &v) {
  auto inner = missingRequired(v);
  return inner ? std::optional("." + *inner) : std::nullopt;
}
template <Stored E> std::optional<std::string> missingNestedRequired(const std::optional<E> &v) {
  return v ? missingNestedRequired(*v) : std::nullopt;
}
template <Stored E> std::optional<std::string> missingNestedRequired(const std::vector<E> &v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (auto inner = missingRequired(v[i]))
      return "[" + std::to_string(i) + "]." + *inner;
  return {};
}
// A list still as stored was checked when it was written.
template <Stored E> std::optional<std::string> missingNestedRequired(const LazyList<E> &v) {
  return v.stored() ? std::nullopt : missingNestedRequired(v.items());
}

template <typename> struct MemberOf;
template <typename R, typename V> struct MemberOf<V R::*> {
  using Record = R;
  using Value = V;
};

template <auto M>
auto keepStoredOf()
    -> void (*)(typename MemberOf<decltype(M)>::Record &, std::shared_ptr<const StoredJson>, bool) {
  using R = typename MemberOf<decltype(M)>::Record;
  if constexpr (IsLazy<typename MemberOf<decltype(M)>::Value>::value)
    return [](R &r, std::shared_ptr<const StoredJson> s, bool decodeNow) {
      (r.*M).keepStored(std::move(s), decodeNow);
    };
  else
    return nullptr;
}
template <auto M>
auto storedJsonOf() -> const StoredJson *(*)(const typename MemberOf<decltype(M)>::Record &) {
  using R = typename MemberOf<decltype(M)>::Record;
  if constexpr (IsLazy<typename MemberOf<decltype(M)>::Value>::value)
    return [](const R &r) { return (r.*M).stored(); };
  else
    return nullptr;
}

template <auto M>
auto writeKeyOf() -> void (*)(KeyWriter &, const typename MemberOf<decltype(M)>::Record &) {
  using R = typename MemberOf<decltype(M)>::Record;
  using V = typename MemberOf<decltype(M)>::Value;
  if constexpr (kKeyed<V>)
    return [](KeyWriter &k, const R &r) { putKey(k, r.*M); };
  else
    return nullptr;
}

// The stored property `name` held in member M.
template <auto M> Field<typename MemberOf<decltype(M)>::Record> field(const char *name) {
  using R = typename MemberOf<decltype(M)>::Record;
  using V = typename MemberOf<decltype(M)>::Value;
  return {name,
          name,
          columnKind(static_cast<const V *>(nullptr)),
          false,
          [](const R &r) {
            if constexpr (IsEmbedded<V>::value)
              return Map();
            else
              return toStored(r.*M);
          },
          [](const Map *v, R &r) {
            if constexpr (IsEmbedded<V>::value)
              setMissing(r.*M); // embedded records are read from JSON; only absence comes here
            else
              fromStored(v, r.*M);
          },
          [](JsonWriter &w, const R &r) { toJson(w, r.*M); },
          [](JsonCursor &c, R &r) { fromJson(c, r.*M); },
          [](const R &r) { return isUnset(r.*M); },
          [](const R &r) { return missingNestedRequired(r.*M); },
          &nestedHasRequired<V>,
          writeKeyOf<M>(),
          keepStoredOf<M>(),
          storedJsonOf<M>()};
}
// A property that must be set before the record is written.
template <auto M> Field<typename MemberOf<decltype(M)>::Record> requiredField(const char *name) {
  auto f = field<M>(name);
  f.required = true;
  return f;
}

// The path of the first required property never set, embedded records included.
template <Stored R> std::optional<std::string> missingRequired(const R &record) {
  if (!hasRequired<R>())
    return {};
  for (const Field<R> &f : R::fields()) {
    if (f.required && f.unset(record))
      return std::string(f.name);
    if (auto inner = f.missingNested(record))
      return f.name + *inner;
  }
  return {};
}

// Fails with MissingPropertyError naming the property; `typeName` names the record.
template <Stored R> void checkRequired(const R &record, const char *typeName) {
  if (auto missing = missingRequired(record))
    throw MissingPropertyError(std::string(typeName) + "." + *missing + " is required but not set");
}

// Reads one property, naming it in the error when the stored value is unreadable.
template <typename R> void readField(const Field<R> &f, const Map *v, R &out) {
  try {
    f.read(v, out);
  } catch (const std::exception &e) {
    throw CorruptRecordError(std::string(f.name) + ": " + e.what());
  }
}

// Whether `key` is the property name `name`, without measuring `name` first.
inline bool isName(std::string_view key, const char *name) {
  for (const char c : key)
    if (*name++ != c) // stops at the end of `name` too
      return false;
  return *name == '\0';
}

template <Stored E> void toJson(JsonWriter &w, const E &v) {
  w.beginObject();
  for (const Field<E> &f : E::fields()) {
    w.key(f.name);
    f.writeJson(w, v);
  }
  w.endObject();
}

// Every property is assigned: read, or set as missing.
template <Stored E> void fromJson(JsonCursor &c, E &out) {
  const auto fields = E::fields();
  if (fields.size() > 64)
    throw std::logic_error("embedded records hold at most 64 properties");
  uint64_t seen = 0; // one bit per field
  c.beginObject();
  std::string_view key;
  size_t next = 0; // objects are written in field order, so try the next field first
  while (true) {
    size_t index = fields.size();
    if (next < fields.size() && c.takeKey(fields[next].nameView)) {
      index = next;
    } else if (!c.nextKey(key)) {
      break;
    } else {
      for (size_t i = 0; index == fields.size() && i < fields.size(); ++i)
        if (isName(key, fields[i].name))
          index = i;
    }
    if (index == fields.size()) {
      c.skipValue(); // a property this version does not know
      continue;
    }
    try {
      fields[index].readJson(c, out);
    } catch (const std::exception &e) {
      throw CorruptRecordError(std::string(fields[index].name) + ": " + e.what());
    }
    seen |= uint64_t{1} << index;
    next = index + 1;
  }
  for (size_t i = 0; i < fields.size(); ++i)
    if (!(seen & (uint64_t{1} << i)))
      fields[i].read(nullptr, out);
}

} // namespace tavrin::stored
