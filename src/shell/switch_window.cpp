#include "switch_window.h"

#include <vector>

namespace {

enum class Op { Load, Show, Hide };

struct Step {
    Op op;
    WindowId window;
};

constexpr auto Radio = WindowId::RadioWindow;
constexpr auto Video = WindowId::VideoWindow;
constexpr auto Album = WindowId::AlbumWindow;

// An action is known by its owner and target. Three show their target before hiding the
// others; "back to the radio" from the video window hides its own window first and leaves
// the album window alone.
std::vector<Step> stepsOf(WindowId owner, WindowId target)
{
    if (owner == Radio && target == Video)
        return {{Op::Load, Video}, {Op::Show, Video}, {Op::Hide, Radio}, {Op::Hide, Album}};
    if (owner == Radio && target == Album)
        return {{Op::Load, Album}, {Op::Show, Album}, {Op::Hide, Video}, {Op::Hide, Radio}};
    if (owner == Video && target == Radio)
        return {{Op::Hide, Video}, {Op::Load, Radio}, {Op::Show, Radio}};
    if (owner == Album && target == Radio)
        return {{Op::Load, Radio}, {Op::Show, Radio}, {Op::Hide, Video}, {Op::Hide, Album}};
    return {};
}

Outcome run(WindowTable &windows, const Step &step)
{
    switch (step.op) {
    case Op::Load:
        return windows.load(step.window);
    case Op::Show:
        return windows.show(step.window);
    case Op::Hide:
        return windows.hide(step.window);
    }
    Q_UNREACHABLE();
}

} // namespace

Outcome switchWindow(WindowTable &windows, WindowId owner, const MenuAction &action)
{
    for (const Step &step : stepsOf(owner, action.target))
        if (Outcome failure = run(windows, step))
            return failure;
    return {};
}
