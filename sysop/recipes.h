// How each BBS starts the door: one table that `torval --init` prints and
// the sysop's guide quotes line for line, so that the advice on the screen
// and in the guide cannot drift apart, and a test can start the door from
// each recipe exactly as that BBS would. Nothing here can fail.
#pragma once

#include <string>
#include <utility>
#include <vector>

// What a BBS puts in place of one of its placeholders.
enum class Stands { drop_path, node_folder, bbs_folder, node };

struct BbsRecipe {
  std::string bbs;    // "Synchronet"
  // "tried: <version>" when the recipe was run on a real install, else
  // "documentation only".
  std::string status;
  // The drop file as this BBS writes it (name and case), and the folder it
  // writes it to for node 1, from the BBS's own folder.
  std::string dropfile;
  std::string node_folder;
  // True when the BBS starts the door in a folder the recipe sets (the game
  // folder); false when it starts it from its own folder.
  bool starts_in_game_folder = true;
  // The door's arguments, with the BBS's placeholders.
  std::vector<std::string> door_args;
  // A wrapper script in the game folder (empty: the BBS starts the door
  // itself) and what the BBS passes it.
  std::string script;
  std::vector<std::string> script_args;
  std::vector<std::pair<std::string, Stands>> placeholders;
  // Where the recipe goes, then the settings one by one (label, value).
  // Values may hold {door} (the installed door), {dir} (the game folder),
  // {command} (the door with its arguments), {args} (the arguments as a
  // JSON list), {script} (the script's path) and {script_call} (the
  // script's path with what the BBS passes it).
  std::string where;
  std::vector<std::pair<std::string, std::string>> settings;
};

// Every BBS the guide names, in the guide's order.
const std::vector<BbsRecipe>& bbs_recipes();

// The door with its arguments as a shell reads them: `door` and the
// arguments, each quoted when it holds a blank or a `$`.
std::string recipe_command(const BbsRecipe& r, const std::string& door);

// The recipe as --init prints it and the guide shows it, for the door at
// `door` and the game folder `dir`: a heading line, then indented lines;
// a wrapper script is shown whole.
std::string recipe_text(const BbsRecipe& r, const std::string& door, const std::string& dir);
