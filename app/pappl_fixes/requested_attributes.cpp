/*
 * Lets libcups build the list of requested attributes, then appends the vendor names to it when a
 * Get-Printer-Attributes request asks for a group. Other requests get libcups's list untouched.
 */
#include "app/pappl_fixes/requested_attributes.h"

#include <cups/ipp.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/job_attributes.h"
#include "app/pappl_fixes/next_definition.h"

namespace {

const std::vector<std::string>& vendorNames() {
  // The list is complete before a c_str() is taken from it: a later push_back could move the
  // strings and leave the arrays with dangling pointers.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (int i = 0; i < vendorAttributeCount(); ++i) {
      list.push_back(std::string(vendorAttributeName(i)) + "-default");
      list.push_back(std::string(vendorAttributeName(i)) + "-supported");
    }
    return list;
  }();
  return names;
}

bool asksForGroup(ipp_t* request) {
  ipp_attribute_t* requested = ippFindAttribute(request, "requested-attributes", IPP_TAG_KEYWORD);
  // A request without the attribute skips the loop and counts as asking for no group.
  for (int i = 0; requested && i < ippGetCount(requested); ++i) {
    const char* name = ippGetString(requested, i, nullptr);
    if (name && (std::strcmp(name, "all") == 0 || std::strcmp(name, "printer-description") == 0 ||
                 std::strcmp(name, "job-template") == 0))
      return true;
  }
  return false;
}

}  // namespace

extern "C" cups_array_t* ippCreateRequestedArray(ipp_t* request) {
  using Function = cups_array_t* (*)(ipp_t*);
  static Function next = nextDefinition<Function>("ippCreateRequestedArray");
  if (!next) return nullptr;
  cups_array_t* names = next(request);
  // Null stands for every attribute already.
  if (!names || ippGetOperation(request) != IPP_OP_GET_PRINTER_ATTRIBUTES || !asksForGroup(request)) return names;
  // libcups's array holds pointers it does not free; these live as long as the program.
  for (const std::string& name : vendorNames()) {
    // A name the client also asked for by itself is already there and is not added twice.
    if (!cupsArrayFind(names, const_cast<char*>(name.c_str()))) cupsArrayAdd(names, const_cast<char*>(name.c_str()));
  }
  return names;
}
