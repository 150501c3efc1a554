#include "form3.h"

#include "decorative_picture.h"
#include "graphical_button.h"
#include "text_label.h"

Form3::Form3(WindowEvents &events)
    : CatalogueWindow(WindowId::AlbumWindow, QStringLiteral("BEYOND之夜－历代专辑"),
                      QSize(3600, 3000), colours::WindowFrame, events)
{
    // The picture box shows the apple at its own size, at its top-left corner; without a
    // border the 32 x 32 picture fits the 33 x 41 box whole.
    Picture1 = new DecorativePicture(QStringLiteral("Picture1"), clientArea());
    Picture1->setGeometry(twips(2880, 480, 495, 615));
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setAutoFillBackground(true);
    Picture1->setPixmap(QIcon(QStringLiteral(":/pictures/apple.ico")).pixmap(32, 32));
    setColour(Picture1, QPalette::Window, colours::MenuText);

    Command2 =
        addButton(QStringLiteral("Command2"), twips(2040, 840, 375, 255), ClipButton::Previous);
    Command1 = addButton(QStringLiteral("Command1"), twips(2040, 360, 375, 255), ClipButton::Next);
    // Both read "Command1" on the screen; a screen reader says what each does.
    Command1->setAccessibleName(QStringLiteral("听下一首歌"));
    Command2->setAccessibleName(QStringLiteral("听上一首歌"));

    Label1 = addLabel(QStringLiteral("Label1"), QStringLiteral("专辑名"), colours::Red,
                      colours::ButtonText, twips(360, 2520, 615, 255));
    Label4 = addLabel(QStringLiteral("Label4"), QStringLiteral("听上一首歌点->"),
                      colours::HighlightText, colours::ButtonText, twips(600, 840, 1455, 255));
    Label2 = addLabel(QStringLiteral("Label2"), QStringLiteral("听下一首歌点->"),
                      colours::HighlightText, colours::ButtonText, twips(600, 360, 1335, 255));
    Label3 =
        addNowPlayingLabel(QStringLiteral("BEYOND之夜－历代专辑"), twips(1080, 2520, 2175, 255));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/loudspeaker.ico")));
}

QPushButton *Form3::addButton(const QString &name, QRect rect, ClipButton role)
{
    // Both buttons carry the caption "Command1"; the face is the button's own colour.
    auto *button = new GraphicalButton(name, QStringLiteral("Command1"), clientArea());
    button->setGeometry(rect);
    setColour(button, QPalette::Button, colours::MenuText);
    connect(button, &QPushButton::clicked, this,
            [this, role] { events().clipButtonPressed(WindowId::AlbumWindow, role); });
    return button;
}

Outcome Form3::createEngines(EngineFactory &factory)
{
    if (Outcome failure = addEngine(factory, EngineKind::AudioEngine, QStringLiteral("RealAudio1"),
                                    twips(240, 1440, 3135, 735), RealAudio1))
        return failure;
    // The design's tab order; the labels and the picture box keep their places in it but
    // never take the focus, so Tab goes engine, next-song button, previous-song button.
    setTabChain(
        {RealAudio1->element(), Label3, Command1, Command2, Label2, Label4, Picture1, Label1});
    return {};
}

TuningTarget Form3::tuningTarget()
{
    return {WindowId::AlbumWindow, nullptr, RealAudio1.get(), Label3};
}
