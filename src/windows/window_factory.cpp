/*
 * Builds the window for an id in two steps, construction and then engine creation, and returns
 * either the window or the failure. The switch only picks the form type for the template.
 */
#include "window_factory.h"

#include "form1.h"
#include "form2.h"
#include "form3.h"

namespace {

template <typename Form> WindowCreation create(EngineFactory &engines, WindowEvents &events)
{
    auto form = std::make_unique<Form>(events);
    // On this return the unique_ptr destroys the form already constructed.
    if (Outcome failure = form->createEngines(engines))
        return *failure; // a window whose engine cannot be made is not created at all
    return std::unique_ptr<CatalogueWindow>(std::move(form));
}

} // namespace

WindowCreation createWindow(WindowId window, EngineFactory &engines, WindowEvents &events)
{
    switch (window) {
    case WindowId::RadioWindow:
        return create<Form1>(engines, events);
    case WindowId::VideoWindow:
        return create<Form2>(engines, events);
    case WindowId::AlbumWindow:
        return create<Form3>(engines, events);
    }
    // Without a default label, compilers can warn about an enumerator that has no case.
    Q_UNREACHABLE();
}
