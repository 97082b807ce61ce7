// The tools name the game folder's owner when they run as root: an owner
// the system knows by name other than root or nobody (the BBS's own user),
// and one it knows only by number (a folder given away by uid). Naming them
// must not bring the door down, whatever name services the machine lists.
// Needs root; skipped otherwise.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <string>

#include "e2e/e2e.h"
#include "support/harness.h"

namespace {

struct Owner {
  uid_t uid;
  gid_t gid;
  std::string shown;  // as the tools print it
};

// An account of the base system that nss modules may also be asked about
// (root and nobody they answer without looking).
bool named_owner(Owner& o) {
  struct passwd* pw = ::getpwnam("daemon");
  if (!pw) return false;
  struct group* gr = ::getgrgid(pw->pw_gid);
  o = {pw->pw_uid, pw->pw_gid,
       std::string(pw->pw_name) + ":" + (gr ? gr->gr_name : std::to_string(pw->pw_gid))};
  return true;
}

bool unnamed_owner(Owner& o) {
  for (uid_t id = 54321; id < 54400; ++id)
    if (!::getpwuid(id) && !::getgrgid(id)) {
      o = {id, id, std::to_string(id) + ":" + std::to_string(id)};
      return true;
    }
  return false;
}

TEST(OwnerNames, ToolsRunAsRootNameAnyOwnerOfTheFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the tools as root: skipped for a user";
  for (bool (*pick)(Owner&) : {named_owner, unnamed_owner}) {
    Owner owner;
    if (!pick(owner)) continue;
    SCOPED_TRACE(owner.shown);
    TempDir dir;
    copy_game_files();
    write_players({make_player("Ann")});
    const std::string chown = "chown -R " + std::to_string(owner.uid) + ":" + std::to_string(owner.gid) + " .";
    ASSERT_EQ(std::system(chown.c_str()), 0);

    Visit m = run_torval({"--maintenance"}, "", 10000);
    EXPECT_EQ(m.exit_code, 0) << m.output << m.errors;
    EXPECT_NE(m.output.find("files kept owned by " + owner.shown + "\n"), std::string::npos) << m.output;

    Visit check = run_torval({"--check"}, "", 10000);
    EXPECT_EQ(check.exit_code, 0) << check.output << check.errors;
  }
}

}  // namespace
