// The catalogs' bounded lookups and cpu.dat.
#include <cstring>

#include "world/catalog.h"
#include "support/harness.h"

namespace {

class CatalogTest : public GameTest {};

TEST_F(CatalogTest, MissingCpuDatKeepsTheBuiltInTable) {
  EXPECT_EQ(count_cpu(), 11);
  EXPECT_STREQ(computer[10].cpuname, "Mega'puter");
  EXPECT_EQ(computer[2].cost, 1400);
}

TEST_F(CatalogTest, CpuDatReplacesNamesAndPrices) {
  write_file("cpu.dat", "Abacus\r\nSlide rule\nPocket calc");
  EXPECT_EQ(count_cpu(), 3);
  EXPECT_STREQ(computer[0].cpuname, "Abacus");
  EXPECT_STREQ(computer[1].cpuname, "Slide rule");
  EXPECT_STREQ(computer[2].cpuname, "Pocket calc");  // last line without break keeps its last character
  EXPECT_EQ(computer[0].cost, 0);
  EXPECT_EQ(computer[1].cost, 110);
  EXPECT_EQ(computer[2].cost, 420);
  // The rows behind the file's lines keep the built-in computers: row 3,
  // one past those on sale, is what upgrades reach and what the faster
  // modems ask for.
  EXPECT_STREQ(computer[3].cpuname, "25MHz 486 with 8meg RAM");
  EXPECT_EQ(computer[3].cost, 4400);
  EXPECT_STREQ(computer_at(mtype[7].req).cpuname, "25MHz 486 with 8meg RAM");
  EXPECT_STREQ(computer[10].cpuname, "Mega'puter");
  EXPECT_STREQ(computer[11].cpuname, "");
}

TEST_F(CatalogTest, TwentyLinesGiveNineteenOnSaleAndExtrasAreDropped) {
  std::string lines;
  for (int i = 0; i < 25; ++i) lines += "Machine " + std::to_string(i) + "\n";
  write_file("cpu.dat", lines);
  EXPECT_EQ(count_cpu(), 19);
  EXPECT_STREQ(computer[19].cpuname, "Machine 19");
  EXPECT_EQ(computer[19].cost, 100 * 19 * 19 + 10 * 19);
}

TEST_F(CatalogTest, LongNamesAreCutToTheField) {
  write_file("cpu.dat", std::string(70, 'N') + "\n\nshort\n");
  EXPECT_EQ(count_cpu(), 3);
  EXPECT_EQ(std::strlen(computer[0].cpuname), 40u);
  EXPECT_STREQ(computer[1].cpuname, "");  // a blank line is a row with an empty name
  EXPECT_STREQ(computer[2].cpuname, "short");
}

TEST_F(CatalogTest, LookupsOutsideTheTablesAreBlank) {
  EXPECT_STREQ(harddrive_at(7).hdsize, "Raid");
  EXPECT_STREQ(harddrive_at(20).hdsize, "");
  EXPECT_STREQ(computer_at(-1).cpuname, "");
  EXPECT_EQ(bbssw_at(10).numlines, 99999);
  EXPECT_EQ(bbssw_at(11).numlines, 0);
  EXPECT_EQ(mtype_at(10).cost, 0);
  EXPECT_STREQ(skill_txt_at(9), "Sysop");
  EXPECT_STREQ(skill_txt_at(10), "");
  EXPECT_EQ(scant_at(5), 300);
  EXPECT_EQ(scant_at(6), 300);  // the largest drives show the largest figure
}

}  // namespace
