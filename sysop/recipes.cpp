// The BBS recipes: what each BBS is told, and how it starts the door.
#include "sysop/recipes.h"

#include <algorithm>

namespace {

// Builds the table by hand, one block per BBS, pushed in the order callers will see. Only data is
// set here: the {dir}, {command} and similar marks in the settings stay as typed until recipe_text
// fills them, while a BBS's own placeholders are never filled in this file and reach the output as
// they stand.
std::vector<BbsRecipe> make_recipes() {
  std::vector<BbsRecipe> r;

  BbsRecipe sbbs;
  sbbs.bbs = "Synchronet";
  sbbs.status = "tried: 3.22a";
  sbbs.dropfile = "DOOR32.SYS";  // upper case unless "Lowercase Filename" is set
  sbbs.node_folder = "node1";
  // Each element is one argument by itself, because recipe_command quotes and joins them one at a
  // time and recipe_text makes each a separate JSON string.
  sbbs.door_args = {"-D", "%f"};
  sbbs.placeholders = {{"%f", Stands::drop_path}};
  // SCFG offers Socket as I/O Method only once Native Executable is Yes,
  // which the drop-file type sets: that comes first.
  sbbs.where = "SCFG: External Programs, Online Programs (Doors), a section, then INS,\n"
               "a name and an internal code; in the new program, in this order:";
  sbbs.settings = {
      {"Start-up Directory", "{dir}"},
      {"Command Line", "{command}"},
      {"BBS Drop File Type", "Mystic DOOR32.SYS (set it first)"},
      {"Native Executable", "Yes (the drop-file type sets it)"},
      {"I/O Method", "Standard (or Socket)"},
      {"Program Uses WWIV Color Codes", "No (asked for Standard I/O only)"},
      {"Echo Keyboard Input", "No (asked for Standard I/O only)"},
      {"Translate Character Set", "Yes"},
      {"Use Real Names", "either (No: line 7 is the alias)"},
      {"Lowercase Filename", "No (%f names the file either way)"},
  };
  r.push_back(sbbs);

  BbsRecipe enigma;
  enigma.bbs = "ENiGMA\xc2\xbd";
  enigma.status = "tried: 0.5.0-beta";
  enigma.dropfile = "door32.sys";
  enigma.node_folder = "drop/node1";
  // ENiGMA may never tell a stdio door that its caller hung up (no SIGHUP,
  // the pty kept open): a short inactivity frees the node.
  enigma.door_args = {"-D", "{dropFilePath}", "--inactivity", "120"};
  enigma.placeholders = {{"{dropFilePath}", Stands::drop_path}};
  enigma.where = "config/menus/<board>-doors.hjson: this entry under menus,";
  // Empty labels make recipe_text print these rows without padding, so the indentation inside each
  // value is what shows the nesting.
  enigma.settings = {
      {"", "doorTorval: {"},
      {"", "    desc: Playing Torval III"},
      {"", "    module: abracadabra"},
      {"", "    config: {"},
      {"", "        name: Torval III"},
      {"", "        dropFileType: DOOR32"},
      {"", "        cmd: {door}"},
      {"", "        args: {args}"},
      {"", "        cwd: {dir}"},
      {"", "        io: stdio"},
      {"", "        encoding: cp437"},
      {"", "    }"},
      {"", "}"},
      {"", "and one more item in doorsMainMenu's submit list (keep the rest):"},
      {"", "{ value: { command: \"T\" }, action: \"@menu:doorTorval\" }"},
  };
  r.push_back(enigma);

  BbsRecipe envy;
  envy.bbs = "Envy";
  envy.status = "tried";
  envy.dropfile = "door32.sys";
  envy.node_folder = "tmp/1";  // envy.ini's temp path, relative to Envy's folder
  envy.starts_in_game_folder = false;
  // $1 is the wrapper script's own first argument, here the node number from script_args: node 3
  // reads tmp/3/door32.sys. The path starts at Envy's folder because the script has changed to the
  // game folder by the time the door opens it.
  envy.door_args = {"--stdio", "-D", "<Envy folder>/tmp/$1/door32.sys"};
  envy.script = "envy.sh";
  envy.script_args = {"<node>"};
  envy.placeholders = {{"<Envy folder>", Stands::bbs_folder}, {"<node>", Stands::node}};
  envy.where = "data/doors.toml (Envy ships none: create it), one [[door]] (Envy runs\n"
               "the script with the node number as its only argument, from Envy's folder):";
  envy.settings = {
      {"", "[[door]]"},
      {"", "key = \"T\""},
      {"", "name = \"Torval III\""},
      {"", "script = \"{script}\""},
      {"", "category = \"Games\""},
  };
  r.push_back(envy);

  BbsRecipe wwiv;
  wwiv.bbs = "WWIV";
  wwiv.status = "tried: 5.9";
  wwiv.dropfile = "DOOR32.SYS";
  wwiv.node_folder = "e/1/temp";
  wwiv.starts_in_game_folder = false;
  // Here $1 is the whole drop-file path, which WWIV passes to run.sh in place of %E.
  wwiv.door_args = {"-D", "$1"};
  wwiv.script = "run.sh";
  wwiv.script_args = {"%E"};
  wwiv.placeholders = {{"%E", Stands::drop_path}};
  wwiv.where = "a chain (the sysop command CE, or data/chains.json):";
  wwiv.settings = {
      {"Command", "{script_call}"},
      {"Exec mode", "DOOR32 (Socket), \"none\" in chains.json"},
      {"Multi user", "Yes (a second node is refused otherwise)"},
  };
  r.push_back(wwiv);

  BbsRecipe mystic;
  mystic.bbs = "Mystic";
  mystic.status = "documentation only";
  mystic.dropfile = "door32.sys";
  mystic.node_folder = "temp1";
  mystic.starts_in_game_folder = false;
  mystic.door_args = {"-D", "$1"};
  mystic.script = "run.sh";
  mystic.script_args = {"<node temp folder>/door32.sys"};
  mystic.placeholders = {{"<node temp folder>", Stands::node_folder}};
  mystic.where = "the menu editor: a menu command that runs a DOOR32.SYS door, with";
  mystic.settings = {{"Data", "{script_call}"}};
  r.push_back(mystic);

  BbsRecipe magicka;
  magicka.bbs = "Magicka, Talisman";
  magicka.status = "documentation only";
  magicka.dropfile = "door32.sys";
  magicka.node_folder = "node1";
  magicka.door_args = {"--stdio", "-D", "<node folder>/door32.sys"};
  magicka.placeholders = {{"<node folder>", Stands::node_folder}};
  magicka.where = "a door entry:";
  magicka.settings = {{"Working folder", "{dir}"}, {"Command", "{command}"}};
  r.push_back(magicka);
  return r;
}

// Double quotes keep a blank inside one argument and stop < and > from redirecting, yet still let
// the shell expand $1. So %f stays bare, while $1 becomes "$1".
std::string quoted(const std::string& arg) {
  if (arg.find_first_of(" $<>") == std::string::npos) return arg;
  return "\"" + arg + "\"";
}

// The search resumes after the inserted text, so a replacement that contains the mark itself
// cannot loop. The mark must not be empty, since an empty one is found at every position.
void replace_all(std::string& s, const std::string& what, const std::string& with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

}  // namespace

const std::vector<BbsRecipe>& bbs_recipes() {
  // Built on the first call and kept until the program ends, so the reference and pointers into
  // the table stay valid.
  static const std::vector<BbsRecipe> recipes = make_recipes();
  return recipes;
}

std::string recipe_command(const BbsRecipe& r, const std::string& door) {
  std::string line = door;
  for (const std::string& a : r.door_args) line += " " + quoted(a);
  return line;
}

std::string recipe_text(const BbsRecipe& r, const std::string& door, const std::string& dir) {
  std::string args = "[";
  // Gives [ "-D", "%f" ] for Synchronet; with no arguments the result is [ ].
  for (size_t i = 0; i < r.door_args.size(); ++i) args += (i ? ", \"" : " \"") + r.door_args[i] + "\"";
  args += " ]";
  // Without a wrapper this is just the folder and a slash, which does no harm as only recipes that
  // name a script use {script} or {script_call}.
  std::string script = dir + "/" + r.script;
  std::string script_call = script;
  for (const std::string& a : r.script_args) script_call += " " + a;
  // Takes its text by value, so the shared table keeps its marks for the next call. The closing
  // brace is part of each mark, so {script} does not match the start of {script_call}.
  auto fill = [&](std::string v) {
    replace_all(v, "{command}", recipe_command(r, door));
    replace_all(v, "{args}", args);
    replace_all(v, "{script_call}", script_call);
    replace_all(v, "{script}", script);
    replace_all(v, "{door}", door);
    replace_all(v, "{dir}", dir);
    return v;
  };

  std::string out = r.bbs + " (" + r.status + ")\n";
  size_t from = 0;
  // Splits at line breaks to indent each piece. The last piece sets from to one past the size,
  // which ends the loop; text without a break gives one line.
  while (from <= r.where.size()) {
    size_t nl = r.where.find('\n', from);
    if (nl == std::string::npos) nl = r.where.size();
    out += "  " + r.where.substr(from, nl - from) + "\n";
    from = nl + 1;
  }
  size_t width = 0;
  // A first pass finds the widest label, so the padding below can never go negative. Synchronet's
  // widest has 29 characters, so its values all start after 4 + 29 + 2 = 35.
  for (const auto& [label, value] : r.settings) width = std::max(width, label.size());
  for (const auto& [label, value] : r.settings) {
    std::string line = "    ";
    if (!label.empty()) line += label + std::string(width + 2 - label.size(), ' ');
    out += line + fill(value) + "\n";
  }
  // The script changes folder first because the BBS starts it from its own, and stops with 2
  // rather than run the door elsewhere. With exec the door replaces the shell, so it keeps the
  // same process and standard input and output.
  if (!r.script.empty()) {
    out += "  " + script + ", made executable (chmod +x):\n";
    out += "    #!/bin/sh\n";
    out += "    cd " + dir + " || exit 2\n";
    out += "    exec " + recipe_command(r, door) + "\n";
  }
  return out;
}
