// EM boards on the LAN.
#pragma once

// One scan pass: 0 connected or already handled, 1 nothing connected.
int LANDEV_Scan();
