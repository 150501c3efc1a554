#include "form2.h"

Form2::Form2(WindowEvents &events)
    : CatalogueWindow(WindowId::VideoWindow, QStringLiteral("音乐电视台"), QSize(7290, 5595),
                      colours::WindowText, events)
{
    setWindowIcon(QIcon(QStringLiteral(":/pictures/television.ico")));
}

Outcome Form2::createEngines(EngineFactory &factory)
{
    // 3 and 4 pixels wider and taller than the client area: its right and bottom edges are
    // never seen, so the engine lays out its picture and controls inside what is.
    if (Outcome failure =
            addEngine(factory, EngineKind::VideoEngine, QStringLiteral("WindowsMediaPlayer1"),
                      twips(0, 0, 7335, 5655), WindowsMediaPlayer1))
        return failure;
    const QSize hidden = WindowsMediaPlayer1->element()->size() - designSize();
    WindowsMediaPlayer1->element()->setContentsMargins(0, 0, hidden.width(), hidden.height());
    return {};
}

TuningTarget Form2::tuningTarget()
{
    return {WindowId::VideoWindow, WindowsMediaPlayer1.get(), nullptr, nullptr};
}
