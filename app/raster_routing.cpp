#include "app/raster_routing.h"

namespace {

bool refuseRasterJob(pappl_job_t* job, pappl_pr_options_t* /*options*/, pappl_device_t* /*device*/) {
  const char* message = "The document's format is not printed through PAPPL's raster path.";
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message);
  papplJobSetMessage(job, "%s", message);
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
  return false;
}

bool refusePage(pappl_job_t* /*job*/, pappl_pr_options_t* /*options*/, pappl_device_t* /*device*/,
                unsigned /*page*/) {
  return false;
}

bool refuseLine(pappl_job_t* /*job*/, pappl_pr_options_t* /*options*/, pappl_device_t* /*device*/, unsigned /*y*/,
                const unsigned char* /*line*/) {
  return false;
}

bool endRasterJob(pappl_job_t* /*job*/, pappl_pr_options_t* /*options*/, pappl_device_t* /*device*/) {
  return false;
}

}  // namespace

void setRasterCallbacks(pappl_pr_driver_data_t* data) {
  data->rstartjob_cb = refuseRasterJob;
  data->rstartpage_cb = refusePage;
  data->rwriteline_cb = refuseLine;
  data->rendpage_cb = refusePage;
  data->rendjob_cb = endRasterJob;
}
