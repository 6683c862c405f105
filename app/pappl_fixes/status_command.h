// `tillprint-app status` answered by the program. PAPPL 1.3.1's own runs the
// printer's state reasons into the date ("...GMTmedia-empty.").
#pragma once

// True when argv is the status sub-command, with its exit status in *status
// (0, or 1 with a message on stderr when no server or printer answered).
bool runStatusCommand(int argc, char** argv, int* status);
