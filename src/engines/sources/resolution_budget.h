#pragma once
// What resolving one chosen address may cost in all, whoever expands its lists and however long
// each takes to answer: the resolver's fetches, the nesting of lists and the time spent waiting
// for them, shared by the source's resolution and every later expansion of one of its clips.

#include <QElapsedTimer>

#include <chrono>

class ResolutionBudget {
public:
    explicit ResolutionBudget(int fetches = 32,
                              std::chrono::milliseconds time = std::chrono::seconds(30))
        : m_fetches(fetches), m_time(time)
    {
    }

    int fetchesLeft() const { return m_fetches; }
    // One fetch more; false when none is left.
    bool takeFetch() { return m_fetches > 0 && m_fetches-- > 0; }

    // Time is spent while a resolution runs, between begin() and end().
    std::chrono::milliseconds timeLeft() const
    {
        const auto running = std::chrono::milliseconds(m_clock.isValid() ? m_clock.elapsed() : 0);
        return std::max(std::chrono::milliseconds(0), m_time - running);
    }
    bool exhausted() const { return m_fetches <= 0 || timeLeft().count() <= 0; }
    void begin()
    {
        if (!m_clock.isValid())
            m_clock.start();
    }
    void end()
    {
        if (m_clock.isValid())
            m_time -= std::chrono::milliseconds(m_clock.elapsed());
        m_clock.invalidate();
    }

private:
    int m_fetches;
    std::chrono::milliseconds m_time;
    QElapsedTimer m_clock;
};
