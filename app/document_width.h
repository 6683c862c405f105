// The printable width a document the app lays out itself (a picture, text,
// a PDF page) is laid on: the width the queue's PPD gives the filters.
#pragma once

#include <pappl/pappl.h>

// The printable width in dots, in whole bytes as a band carries them: the
// model's head across its printable width on the roll, and in proportion on
// a narrower size.
unsigned documentHeadDots(pappl_job_t* job, const pappl_pr_options_t* options);
