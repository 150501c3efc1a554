#pragma once
// libmpv is opened at run time rather than linked: mapping and relocating it with its ~190
// shared libraries takes longer than all the rest of the program's start-up, so the program
// can put its window on the screen first and open libmpv behind it on a worker thread.

#include <mpv/client.h>
#include <mpv/render.h>

#include <QObject>
#include <QString>

// The libmpv functions the engines call, named as in libmpv without the "mpv_" prefix.
struct MpvApi {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_error_string) error_string;
    decltype(&::mpv_free) free;
    decltype(&::mpv_set_option_string) set_option_string;
    decltype(&::mpv_command_async) command_async;
    decltype(&::mpv_set_property_async) set_property_async;
    decltype(&::mpv_get_property_string) get_property_string;
    decltype(&::mpv_get_property_async) get_property_async;
    decltype(&::mpv_observe_property) observe_property;
    decltype(&::mpv_unobserve_property) unobserve_property;
    decltype(&::mpv_request_log_messages) request_log_messages;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
    decltype(&::mpv_wait_event) wait_event;
    decltype(&::mpv_hook_add) hook_add;
    decltype(&::mpv_hook_continue) hook_continue;
    decltype(&::mpv_render_context_create) render_context_create;
    decltype(&::mpv_render_context_free) render_context_free;
    decltype(&::mpv_render_context_render) render_context_render;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback;
    decltype(&::mpv_render_context_update) render_context_update;
    decltype(&::mpv_render_context_report_swap) render_context_report_swap;
};

// Opens libmpv unless that has been done (an open under way on the worker is waited for).
// Returns why it cannot be used, empty once it is open. Safe from any thread.
QString openMpvLibrary();

// libmpv's functions; only valid once openMpvLibrary() has returned no reason.
const MpvApi &libmpv();

// Tells, on the GUI thread, when an open started by openInBackground() is over.
class MpvLibraryOpener : public QObject {
    Q_OBJECT
public:
    static MpvLibraryOpener &instance();
    // Whether the open is over, and then whether it failed.
    bool isSettled() const;
    // Starts the open on a worker thread unless it has been started; returns at once.
    void openInBackground();

signals:
    void settled(const QString &failure); // empty: libmpv is open

private:
    MpvLibraryOpener() = default;
    bool m_started = false;
};
