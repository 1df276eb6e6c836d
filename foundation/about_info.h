// The About text kept in about.dat of the configuration folder.
#pragma once

// Copies the text of about.dat into the log.
void AboutDatToLog();
