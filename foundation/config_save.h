// Saving the configuration globals into the user's serverconfig.dat.
#pragma once

// Runs the eighteen section writers on the user's file. The file is never
// created here: 0 when written; -1 when it is missing or the write failed.
// Keys no writer names stay as they are.
int SaveConfigToFile();
