#pragma once
// The three windows as designed: frame and every element, in pixels at 96 dots per inch.
// The tests measure the created windows against these tables.

#include "catalogue.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// How an element stacks: pictures lowest, then labels, then child windows.
enum class Layer { Picture, Label, ChildWindow };

enum class Kind { Engine, Label, Picture, PictureBox, Button };

struct ElementDesign {
    QString name;
    Kind kind;
    QRect rect; // Left, Top, Width, Height within the client area
    bool visible;
    std::uint32_t foreground = 0; // text colour of labels; 0 where the design gives none
    std::uint32_t background = 0; // labels, the picture box, button faces
    QString text = {};            // labels' and buttons' initial text
    QString resource = {};        // pictures
};

struct WindowDesign {
    WindowId id;
    QString name;
    QString caption;
    QSize clientSize;
    std::uint32_t background;
    QString icon;
    std::vector<ElementDesign> elements;
    QStringList tabOrder;  // every element that has a place in it, first to last
    QStringList focusable; // what Tab visits, in order, while the window is as created
};

inline Layer layerOf(Kind kind)
{
    switch (kind) {
    case Kind::Picture:
        return Layer::Picture;
    case Kind::Label:
        return Layer::Label;
    default:
        return Layer::ChildWindow;
    }
}

// One row per element, as the design tables list them.
// clang-format off
namespace design {

inline constexpr std::uint32_t WindowFrame = 0x80000006;
inline constexpr std::uint32_t MenuText = 0x80000007;
inline constexpr std::uint32_t WindowText = 0x80000008;
inline constexpr std::uint32_t HighlightText = 0x8000000E;
inline constexpr std::uint32_t ButtonText = 0x80000012;
inline constexpr std::uint32_t Red = 0x000000FF;
inline constexpr std::uint32_t Green = 0x0000FF00;

inline QString u(const char *utf8) { return QString::fromUtf8(utf8); }

inline const WindowDesign &radio()
{
    static const WindowDesign d{
        WindowId::RadioWindow,
        u("radio"),
        u("Sonfel－精简友情版 "),
        {265, 207},
        MenuText,
        u(":/pictures/guitar.ico"),
        {
            {u("WindowsMediaPlayer1"), Kind::Engine, {32, 80, 201, 65}, false},
            {u("RealAudio1"), Kind::Engine, {32, 88, 201, 49}, true},
            {u("Label3"), Kind::Label, {72, 48, 121, 17}, true, Green, ButtonText,
             u("Sonfel－友情之音")},
            {u("Label1"), Kind::Label, {96, 16, 65, 17}, true, HighlightText, ButtonText,
             u("作者：Velmar ")},
            {u("Image3"), Kind::Picture, {8, 48, 61, 61}, true, 0, 0, {},
             u(":/pictures/corner-top-left.gif")},
            {u("Image4"), Kind::Picture, {192, 48, 67, 59}, true, 0, 0, {},
             u(":/pictures/corner-top-right.gif")},
            {u("Image2"), Kind::Picture, {8, 120, 59, 53}, true, 0, 0, {},
             u(":/pictures/corner-bottom-left.gif")},
            {u("Image1"), Kind::Picture, {192, 112, 67, 67}, true, 0, 0, {},
             u(":/pictures/corner-bottom-right.gif")},
            {u("Image6"), Kind::Picture, {104, 152, 61, 41}, true, 0, 0, {},
             u(":/pictures/rose.jpg")},
        },
        {u("WindowsMediaPlayer1"), u("RealAudio1"), u("Label3"), u("Label1")},
        {u("RealAudio1")},
    };
    return d;
}

inline const WindowDesign &video()
{
    static const WindowDesign d{
        WindowId::VideoWindow,
        u("video"),
        u("音乐电视台"),
        {486, 373},
        WindowText,
        u(":/pictures/television.ico"),
        {
            {u("WindowsMediaPlayer1"), Kind::Engine, {0, 0, 489, 377}, true},
        },
        {u("WindowsMediaPlayer1")},
        {u("WindowsMediaPlayer1")},
    };
    return d;
}

inline const WindowDesign &album()
{
    static const WindowDesign d{
        WindowId::AlbumWindow,
        u("album"),
        u("BEYOND之夜－历代专辑"),
        {240, 200},
        WindowFrame,
        u(":/pictures/loudspeaker.ico"),
        {
            {u("Picture1"), Kind::PictureBox, {192, 32, 33, 41}, true, 0, MenuText, {},
             u(":/pictures/apple.ico")},
            {u("Command2"), Kind::Button, {136, 56, 25, 17}, true, ButtonText, MenuText,
             u("Command1")},
            {u("Command1"), Kind::Button, {136, 24, 25, 17}, true, ButtonText, MenuText,
             u("Command1")},
            {u("RealAudio1"), Kind::Engine, {16, 96, 209, 49}, true},
            {u("Label1"), Kind::Label, {24, 168, 41, 17}, true, Red, ButtonText, u("专辑名")},
            {u("Label4"), Kind::Label, {40, 56, 97, 17}, true, HighlightText, ButtonText,
             u("听上一首歌点->")},
            {u("Label2"), Kind::Label, {40, 24, 89, 17}, true, HighlightText, ButtonText,
             u("听下一首歌点->")},
            {u("Label3"), Kind::Label, {72, 168, 145, 17}, true, Green, ButtonText,
             u("BEYOND之夜－历代专辑")},
        },
        {u("RealAudio1"), u("Label3"), u("Command1"), u("Command2"), u("Label2"), u("Label4"),
         u("Picture1"), u("Label1")},
        {u("RealAudio1"), u("Command1"), u("Command2")},
    };
    return d;
}

inline std::vector<const WindowDesign *> all() { return {&radio(), &video(), &album()}; }

} // namespace design
// clang-format on
