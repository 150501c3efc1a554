/*
 * Lays out the radio window in twips and hands its engines and now-playing line to tuning. The
 * constructor places labels and pictures; createEngines then fills the two engine slots, and
 * tuningTarget lends out what exists by then.
 */
#include "form1.h"

#include "text_label.h"

Form1::Form1(WindowEvents &events)
    : CatalogueWindow(WindowId::RadioWindow, QStringLiteral("Sonfel－精简友情版 "),
                      QSize(3975, 3105), colours::MenuText, events)
{
    // Pixels are (twips + 7) / 15, so this spans columns 72 to 192 and shares column 192 with
    // Image4, where the label stays on top.
    Label3 = addNowPlayingLabel(QStringLiteral("Sonfel－友情之音"), twips(1080, 720, 1815, 255));
    Label1 = addLabel(QStringLiteral("Label1"), QStringLiteral("作者：Velmar "),
                      colours::HighlightText, colours::ButtonText, twips(1440, 240, 975, 255));
    addPicture(QStringLiteral("Image3"), QStringLiteral(":/pictures/corner-top-left.gif"),
               twips(120, 720, 915, 915));
    addPicture(QStringLiteral("Image4"), QStringLiteral(":/pictures/corner-top-right.gif"),
               twips(2880, 720, 1005, 885));
    addPicture(QStringLiteral("Image2"), QStringLiteral(":/pictures/corner-bottom-left.gif"),
               twips(120, 1800, 885, 795));
    addPicture(QStringLiteral("Image1"), QStringLiteral(":/pictures/corner-bottom-right.gif"),
               twips(2880, 1680, 1005, 1005));
    addPicture(QStringLiteral("Image6"), QStringLiteral(":/pictures/rose.jpg"),
               twips(1560, 2280, 915, 615));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/guitar.ico")));
}

// Stops at the first failure; if the audio engine fails, the video engine already made stays in
// its slot, not hidden.
Outcome Form1::createEngines(EngineFactory &factory)
{
    if (Outcome failure =
            addEngine(factory, EngineKind::VideoEngine, QStringLiteral("WindowsMediaPlayer1"),
                      twips(480, 1200, 3015, 975), WindowsMediaPlayer1))
        return failure;
    // Rows 88 to 136 fall within the video engine's 80 to 144.
    if (Outcome failure = addEngine(factory, EngineKind::AudioEngine, QStringLiteral("RealAudio1"),
                                    twips(480, 1320, 3015, 735), RealAudio1))
        return failure;
    // The video engine starts hidden; the audio engine shows in its place.
    WindowsMediaPlayer1->element()->hide();
    // Tab skips a hidden engine and the labels.
    setTabChain({WindowsMediaPlayer1->element(), RealAudio1->element(), Label3, Label1});
    // An empty Outcome means success and tests false.
    return {};
}

// The pointers are borrowed: the window keeps ownership, and an engine not yet created is null.
TuningTarget Form1::tuningTarget()
{
    return {WindowId::RadioWindow, WindowsMediaPlayer1.get(), RealAudio1.get(), Label3};
}
