// The app's own look for PAPPL's web pages on a phone: PAPPL 1.3.1's style
// sheet folds its pages only by the screen's device width, so a narrow
// window kept two columns and tables wider than the screen. Every page's
// footer brings the app's sheet and script.
#pragma once

#include <pappl/pappl.h>

// The footer of every web page, with the app's sheet and script.
extern const char* const kFooterHtml;

// Serves the sheet and the script the footer names.
void addWebStyle(pappl_system_t* system);
