#pragma once
// The three built-in trees, each built once by catalogueFor.

#include "catalogue.h"

WindowCatalogue radioCatalogue();
WindowCatalogue videoCatalogue();
WindowCatalogue albumCatalogue();
