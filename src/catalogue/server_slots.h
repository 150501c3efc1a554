#pragma once
// The 25 stream server hosts, fixed at build time from the table named by SONFEL_SERVER_SLOTS.

#include "catalogue.h"

const ServerSlotTable &serverSlots();
