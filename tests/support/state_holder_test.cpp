// A shared value tells its watchers of changes only: setting an equal value is silent, while a
// value that cannot be compared is reported on every set.
#include "support/state_holder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrin {
namespace {

struct Opaque {
  int value = 0;
};

template <typename T> int notificationsOf(StateHolder<T> &holder, const std::vector<T> &values) {
  int count = 0;
  QObject::connect(&holder, &StateHolderSignals::changed, [&] { ++count; });
  for (const T &value : values)
    holder.set(value);
  return count;
}

TEST(StateHolder, NotifiesOnlyWhenTheValueChanges) {
  StateHolder<std::optional<std::string>> text;
  EXPECT_EQ(notificationsOf(text, {std::nullopt, "a", "a", "b", std::nullopt, std::nullopt}), 3);
  EXPECT_EQ(text.value(), std::nullopt);

  StateHolder<int> number{4};
  EXPECT_EQ(notificationsOf(number, {4, 4, 5}), 1);
  EXPECT_EQ(number.value(), 5);
}

TEST(StateHolder, NotifiesEverySetOfAValueWithoutEquality) {
  StateHolder<Opaque> opaque;
  EXPECT_EQ(notificationsOf(opaque, {Opaque{1}, Opaque{1}, Opaque{2}}), 3);
  EXPECT_EQ(opaque.value().value, 2);
}

} // namespace
} // namespace tavrin
