// Stored values of the byte-coded enums: each value is stored as its position.
#pragma once

#include "storage/stored_scalars.h"

namespace tavrin::stored {

template <typename E>
concept ByteEnum = std::is_enum_v<E> && requires {
  enumValueCount<E>();
};

// --- byte-coded enums. A missing byte reads as the first value; a byte that names no value is a
// CorruptRecordError (reading it as the first value would, say, run an unknown task as another).
int64_t enumByte(const Map &v);
template <ByteEnum E> ColumnKind columnKind(const E *) { return ColumnKind::integer; }
template <ByteEnum E> Map toStored(E v) { return static_cast<int64_t>(v); }
template <ByteEnum E> void fromStored(const Map *v, E &out) {
  if (!v) {
    out = E{};
    return;
  }
  const int64_t byte = enumByte(*v);
  if (byte < 0 || byte >= enumValueCount<E>())
    throw CorruptRecordError("unknown enum byte " + std::to_string(byte));
  out = static_cast<E>(byte);
}
// A required enum: empty until set.
template <ByteEnum E> ColumnKind columnKind(const std::optional<E> *) {
  return ColumnKind::integer;
}
template <ByteEnum E> Map toStored(const std::optional<E> &v) { return v ? toStored(*v) : Map(); }
template <ByteEnum E> void fromStored(const Map *v, std::optional<E> &out) {
  E value{};
  fromStored(v, value);
  out = value;
}

} // namespace tavrin::stored
