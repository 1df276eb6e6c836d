// Makes the settings dialogs available to the tray's tool openers.
#pragma once

// Installs the makers of the settings tools built here (the configuration
// editor, the access-point, capacitive sensitivity, wireless pairing and
// projector dialogs) with SetToolMaker. Called once at start-up, before the
// tray is used.
void SettingsTools_Install();
