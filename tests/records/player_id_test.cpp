// A record's player id: given when the record is added, different for each
// player, and kept by a pack that moves the record to another slot.
#include <set>

#include "records/pack.h"
#include "records/record.h"
#include "records/usersfile.h"
#include "support/harness.h"

namespace {

class PlayerIdTest : public GameTest {};

TEST_F(PlayerIdTest, GivenWhenAddedAndKeptThroughAPack) {
  std::set<uint32_t> ids;
  for (const char* name : {"Ann", "Bob", "Cy"}) {
    tUserRecord r = make_player(name);
    ASSERT_GE(append_player(r), 0);
    EXPECT_NE(player_id(r), 0u);
    ids.insert(player_id(r));
  }
  EXPECT_EQ(ids.size(), 3u);
  tUserRecord cy;
  ASSERT_EQ(readplyr(&cy, 2), 1);
  const uint32_t cy_id = player_id(cy);

  tUserRecord bob;
  ASSERT_EQ(readplyr(&bob, 1), 1);
  bob.status = STATUS_DELETED;
  ASSERT_EQ(saveplyr(&bob, 1), 1);
  std::string error;
  int16_t kept = 0;
  pack_users(error, kept);
  ASSERT_EQ(kept, 2) << error;
  ASSERT_EQ(readplyr(&cy, 1), 1);
  EXPECT_STREQ(cy.realname, "Cy");
  EXPECT_EQ(player_id(cy), cy_id) << "the id moves with the record";
}

}  // namespace
