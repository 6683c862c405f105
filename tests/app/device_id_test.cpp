// USB and network printers matched to a driver by the IEEE 1284 device ID
// they publish: known models by name, others by the roll their ID names.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/device_id_match.h"
#include "printer/printer_models.h"

namespace {

struct IdCase {
  const char* deviceId;
  const char* driver;  // null: nothing is added
  const char* why;     // for null: words the reason holds
};

void PrintTo(const IdCase& c, std::ostream* os) { *os << '"' << (c.deviceId ? c.deviceId : "(null)") << '"'; }

const IdCase kCases[] = {
    // Known by name, in the form the printers publish it.
    {"MFG:EPSON;CMD:ESC/POS;MDL:TM-T88V;CLS:PRINTER;DES:EPSON TM-T88V;", "escpos_80mm_180dpi", nullptr},
    {"MFG:EPSON;CMD:ESC/POS;MDL:TM-T88IV;CLS:PRINTER;", "escpos_80mm_180dpi", nullptr},
    {"MFG:EPSON;CMD:ESC/POS;MDL:TM-T88III;", "escpos_80mm_180dpi", nullptr},
    {"MANUFACTURER:Epson;COMMAND SET:ESC/POS;MODEL:TM-T88VI;", "escpos_80mm_180dpi", nullptr},
    {"MFG:EPSON;CMD:ESC/POS;MDL:TM-T20II;CLS:PRINTER;", "escpos_80mm", nullptr},
    {"MFG:EPSON;CMD:ESC/POS;MDL:TM-m30;", "escpos_80mm", nullptr},
    // Named without a command set: the name is enough.
    {"MFG:EPSON;MDL:TM-T88V;", "escpos_80mm_180dpi", nullptr},
    // Another maker's model of the same name is not taken for it.
    {"MFG:Acme;CMD:ESC/POS;MDL:TM-T88V 80mm;", "escpos_80mm", nullptr},
    // By the roll the model or description names.
    {"MFG:Generic;CMD:ESC/POS;MDL:POS-58;", "escpos_58mm", nullptr},
    {"MFG:Xprinter;CMD:ESC/POS;MDL:XP-58IIH;", "escpos_58mm", nullptr},
    {"MFG:Generic;CMD:ESC/POS;MDL:POS5890K;", "escpos_58mm", nullptr},
    {"MFG:Xprinter;CMD:ESCPOS;MDL:XP-80C;", "escpos_80mm", nullptr},
    {"MFG:Generic;CMD:ESC/POS;MDL:Thermal Printer;DES:58mm receipt printer;", "escpos_58mm", nullptr},
    {"MFG:Generic;CMD:esc/pos,PNG;MDL:RP 80;", "escpos_80mm", nullptr},
    // ESC/POS of no known width: the 80 mm standard model.
    {"MFG:Generic;CMD:ESC/POS;MDL:Receipt;", "escpos_80mm", nullptr},
    {"CMD:ESC/POS;", "escpos_80mm", nullptr},
    // Not a receipt printer, or nothing to go by.
    {"MFG:HP;CMD:PCL,PJL,POSTSCRIPT;MDL:LaserJet 4000;", nullptr, "ESC/POS"},
    {"MFG:Generic;MDL:POS-58;", nullptr, "ESC/POS"},
    {"", nullptr, "names no maker, model or command set"},
    {"CLS:PRINTER;SN:12345;", nullptr, "names no maker, model or command set"},
    {"MFG:;MDL:;CMD:;", nullptr, "names no maker, model or command set"},
    {";;;:::", nullptr, "names no maker, model or command set"},
    {nullptr, nullptr, "names no maker, model or command set"},
};

class DeviceId : public testing::TestWithParam<IdCase> {};

TEST_P(DeviceId, PicksTheDriver) {
  const IdCase& c = GetParam();
  std::string why;
  const char* driver = driverForDeviceId(c.deviceId, &why);
  if (c.driver) {
    ASSERT_NE(driver, nullptr) << why;
    EXPECT_STREQ(driver, c.driver);
    EXPECT_NE(findPrinterModel(driver), nullptr) << "a driver of the model table";
  } else {
    EXPECT_EQ(driver, nullptr) << driver;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(Ids, DeviceId, testing::ValuesIn(kCases));

// Every known printer leads to a model of the table.
TEST(KnownPrinters, NameDriversOfTheTable) {
  for (const KnownPrinter& known : kKnownPrinters) EXPECT_NE(findPrinterModel(known.driver), nullptr) << known.model;
}

}  // namespace
