#include "storage/local_database.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tavrin;

TEST(LocalDatabase, Smoke) {
  QTemporaryDir dir;
  auto db = LocalDatabase::open(dir.path());
  ProjectEntity p;
  p.uid = "p1";
  p.name = "One";
  p.measurementSystem = "imperial";
  db->writeTxn([&] { db->projectEntitys().put(p); });
  EXPECT_NE(p.id, kNewRecordId);
  auto back = db->projectEntitys().getByKey("p1");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, p);
}
