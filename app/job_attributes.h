// The printer's settings as IPP attributes: the vendor attributes each model
// offers (from the option table), their checks, and a job's settings record.
#pragma once

#include <pappl/pappl.h>

#include "settings/job_settings.h"

// Adds NAME-supported and NAME-default for every vendor attribute to the
// driver's attributes and names them in the driver data. `standardCommands`
// makes the standard ESC/POS set the default command set.
void addVendorAttributes(pappl_pr_driver_data_t* data, ipp_t* attrs, bool standardCommands);

// The vendor attributes' names, in the order the web interface shows them.
int vendorAttributeCount();
const char* vendorAttributeName(int index);

// The job's value of each vendor attribute, or the printer's default for the
// ones the job does not give (PAPPL hands over only the job's own). The caller
// frees the list with cupsFreeOptions.
int jobVendorValues(pappl_job_t* job, const pappl_pr_options_t* options, cups_option_t** values);

// False, with a message naming the attribute, its value and what it takes,
// when a vendor value of the job (or a default it inherits) is outside what
// the printer supports. PAPPL 1.3 passes vendor values on unchecked, so the
// job is refused here before a byte reaches the printer.
bool vendorValuesSupported(int count, const cups_option_t* values, char* message, size_t size);

// False, with a message, when `value` is not one the vendor attribute
// `name` takes; true for a name that is not a vendor attribute.
bool vendorDefaultSupported(const char* name, const char* value, char* message, size_t size);

// A new printer's default of the vendor attribute `name`, as text, for a
// model of the vendor or (`standardCommands`) the standard command set.
const char* vendorBuiltInDefault(const char* name, bool standardCommands);

// True when the printer's model speaks standard ESC/POS.
bool standardCommandSet(pappl_printer_t* printer);

// The engine's settings for the job: its print options (print-quality,
// print-darkness, finishings, resolution), its vendor values and the model's
// head, straight from their IPP values.
void jobSettings(pappl_job_t* job, const pappl_pr_options_t* options, int count, const cups_option_t* values,
                 ST_Print_Setting* settings);
