// The model table against what is built from it by hand: each generated PPD
// read with libcups's PPD reader, and the printer application's driver list.
#include <gtest/gtest.h>

#include <cups/ppd.h>
#include <dirent.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "printer/printer_models.h"
#include "tests/support/process_runner.h"

using namespace testsupport;

// gtest finds the name to print a row by in the row type's own namespace.
void PrintTo(const PrinterModel& model, std::ostream* os) { *os << model.ppdFile; }

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

std::string ppdPath(const PrinterModel& model) { return std::string(TILLPRINT_PPD_BUILD_DIR) + "/" + model.ppdFile; }

// The device ID a model's PPD carries: the known printers it suits, or none.
std::string expectedDeviceId(const PrinterModel& model) {
  std::string maker, names;
  for (const KnownPrinter& known : kKnownPrinters) {
    if (std::string(known.driver) != model.driver) continue;
    maker = known.manufacturer;
    names += (names.empty() ? "" : ",") + std::string(known.model);
  }
  return names.empty() ? "" : "MFG:" + maker + ";CMD:ESC/POS;MDL:" + names + ";";
}

class ModelPpd : public testing::TestWithParam<PrinterModel> {};

TEST_P(ModelPpd, DescribesTheModel) {
  const PrinterModel& model = GetParam();
  ppd_file_t* ppd = ppdOpenFile(ppdPath(model).c_str());
  ASSERT_NE(ppd, nullptr) << ppdPath(model);
  EXPECT_EQ(std::string(ppd->modelname), std::string("tillprint ") + model.ppdModel);
  ppd_attr_t* file = ppdFindAttr(ppd, "PCFileName", nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_STRCASEEQ(file->value, model.ppdFile);

  // The default page is the printable width; its raster as many dots as the
  // head has, short of the last byte's at most.
  ppdMarkDefaults(ppd);
  ppd_size_t* size = ppdPageSize(ppd, nullptr);
  ASSERT_NE(size, nullptr);
  EXPECT_NEAR(size->width / 72.0 * 25.4, model.printableMm, 0.05);
  int rasterDots = static_cast<int>(std::floor(std::round(size->width) * model.dpi / 72.0));
  EXPECT_LE(rasterDots, model.dots);
  EXPECT_GT(rasterDots, model.dots - 8);
  EXPECT_LT(model.printableMm, model.paperMm + 0.01);

  ppd_option_t* resolution = ppdFindOption(ppd, "Resolution");
  ASSERT_NE(resolution, nullptr);
  EXPECT_EQ(resolution->num_choices, 1);
  EXPECT_EQ(std::string(resolution->defchoice), std::to_string(model.dpi) + "dpi");

  ppd_option_t* commandSet = ppdFindOption(ppd, "CommandSet");
  ASSERT_NE(commandSet, nullptr);
  EXPECT_EQ(std::string(commandSet->defchoice), std::to_string(model.commandSet));

  ppd_attr_t* head = ppdFindAttr(ppd, "tillprintHeadDots", nullptr);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(std::string(head->value), std::to_string(model.dots));

  ppd_attr_t* id = ppdFindAttr(ppd, "1284DeviceID", nullptr);
  EXPECT_EQ(id ? std::string(id->value) : std::string(), expectedDeviceId(model));
  ppdClose(ppd);
}

INSTANTIATE_TEST_SUITE_P(Table, ModelPpd, testing::ValuesIn(kPrinterModels));

// Every PPD the build makes is a model of the table.
TEST(ModelTable, CoversEveryPpd) {
  std::set<std::string> table;
  for (const PrinterModel& model : kPrinterModels) table.insert(model.ppdFile);
  DIR* dir = opendir(TILLPRINT_PPD_BUILD_DIR);
  ASSERT_NE(dir, nullptr);
  std::set<std::string> built;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ppd") == 0) built.insert(name);
  }
  closedir(dir);
  EXPECT_EQ(built, table);
}

// The application offers a driver for each model, by the table's names.
TEST(ModelTable, IsTheApplicationsDriverList) {
  // PAPPL 1.3.1 never frees the footer it copies when its system goes, so a
  // leak-checking build would fail the listing on PAPPL's own allocation.
  RunOptions options;
  options.env = {"ASAN_OPTIONS=detect_leaks=0"};
  RunResult run = runProgram({TILLPRINT_APP_BIN, "drivers"}, options);
  ASSERT_EQ(run.status, 0) << run.err;
  std::ostringstream want;
  for (const PrinterModel& model : kPrinterModels) want << model.driver << " \"" << model.appModel << "\" \"\"\n";
  EXPECT_EQ(run.out, want.str());
}

#pragma GCC diagnostic pop

}  // namespace
