/*
 * Each handle is terminated on a thread of its own, kept beside a flag that the thread sets last.
 * Later calls join the finished threads, and the static reaper's destructor joins the rest at
 * exit.
 */
#include "mpv_reaper.h"

#include "mpv_library.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class Reaper {
public:
    ~Reaper() { waitForAll(); }

    void waitForAll()
    {
        // Held through the joins, so a destroy() from another thread waits until they are done.
        std::lock_guard lock(m_mutex);
        for (Destruction &d : m_running)
            d.thread.join();
        m_running.clear();
    }

    void destroy(mpv_handle *handle)
    {
        std::lock_guard lock(m_mutex);
        // Joining a thread whose flag is set hardly waits; erasing one still joinable would
        // terminate the program.
        std::erase_if(m_running, [](Destruction &d) {
            if (!*d.done)
                return false;
            d.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic_bool>(false);
        m_running.push_back({std::thread([handle, done] {
                                 libmpv().terminate_destroy(handle);
                                 *done = true;
                             }),
                             done});
    }

private:
    struct Destruction {
        std::thread thread;
        std::shared_ptr<std::atomic_bool> done;
    };
    std::mutex m_mutex;
    std::vector<Destruction> m_running;
};

Reaper &reaper()
{
    static Reaper instance;
    return instance;
}

} // namespace

void destroyInBackground(mpv_handle *handle)
{
    reaper().destroy(handle);
}

void waitForDestructions()
{
    reaper().waitForAll();
}
