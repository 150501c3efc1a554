#pragma once
// Creates one window with all its elements, engines included, hidden.

#include "catalogue_window.h"

#include <memory>
#include <variant>

using WindowCreation = std::variant<std::unique_ptr<CatalogueWindow>, Failure>;

WindowCreation createWindow(WindowId window, EngineFactory &engines, WindowEvents &events);
