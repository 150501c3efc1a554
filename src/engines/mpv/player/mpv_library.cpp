#include "mpv_library.h"

#include <dlfcn.h>

#include <QByteArray>
#include <QCoreApplication>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The libmpv whose headers the engines were built against: its soname follows the client
// API's major version.
constexpr unsigned long ApiMajor = MPV_CLIENT_API_VERSION >> 16;
const QByteArray LibraryName = "libmpv.so." + QByteArray::number(qulonglong(ApiMajor));

// The largest single allocation FFmpeg may make: a picture of 4K video is about 12 MiB.
constexpr size_t MaxFfmpegAllocation = size_t(32) << 20;

MpvApi g_api{};
QString g_failure;
std::once_flag g_opened;
std::atomic_bool g_settled = false;

template <typename Function>
bool resolve(void *library, const char *name, Function &function, QString &failure)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && failure.isEmpty())
        failure = QStringLiteral("%1: no %2")
                      .arg(QString::fromLatin1(LibraryName), QString::fromLatin1(name));
    return function != nullptr;
}

QString open()
{
    // Never closed: handles are destroyed on worker threads up to the program's very end.
    void *library = dlopen(LibraryName.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return QString::fromLocal8Bit(dlerror());
    QString failure;
#define SONFEL_RESOLVE(name) resolve(library, "mpv_" #name, g_api.name, failure)
    SONFEL_RESOLVE(create);
    SONFEL_RESOLVE(initialize);
    SONFEL_RESOLVE(terminate_destroy);
    SONFEL_RESOLVE(error_string);
    SONFEL_RESOLVE(free);
    SONFEL_RESOLVE(set_option_string);
    SONFEL_RESOLVE(command_async);
    SONFEL_RESOLVE(set_property_async);
    SONFEL_RESOLVE(get_property_string);
    SONFEL_RESOLVE(get_property_async);
    SONFEL_RESOLVE(observe_property);
    SONFEL_RESOLVE(unobserve_property);
    SONFEL_RESOLVE(request_log_messages);
    SONFEL_RESOLVE(set_wakeup_callback);
    SONFEL_RESOLVE(wait_event);
    SONFEL_RESOLVE(hook_add);
    SONFEL_RESOLVE(hook_continue);
    SONFEL_RESOLVE(render_context_create);
    SONFEL_RESOLVE(render_context_free);
    SONFEL_RESOLVE(render_context_render);
    SONFEL_RESOLVE(render_context_set_update_callback);
    SONFEL_RESOLVE(render_context_update);
    SONFEL_RESOLVE(render_context_report_swap);
#undef SONFEL_RESOLVE
    if (!failure.isEmpty())
        return failure;
    // A different major version has a different ABI behind the same names.
    using Version = decltype(&::mpv_client_api_version);
    auto version = reinterpret_cast<Version>(dlsym(library, "mpv_client_api_version"));
    const unsigned long major = version ? version() >> 16 : 0;
    if (major != ApiMajor)
        return QStringLiteral("%1: client API %2, %3 needed")
            .arg(QString::fromLatin1(LibraryName))
            .arg(major)
            .arg(ApiMajor);
    // FFmpeg allocates whatever length a server declares (an RTSP reply's Content-Length
    // among them); libavutil refuses any single allocation above this cap, process-wide.
    using MaxAlloc = void (*)(size_t);
    if (auto cap = reinterpret_cast<MaxAlloc>(dlsym(library, "av_max_alloc")))
        cap(MaxFfmpegAllocation);
    return {};
}

} // namespace

QString openMpvLibrary()
{
    std::call_once(g_opened, [] {
        g_failure = open();
        g_settled = true;
    });
    return g_failure;
}

const MpvApi &libmpv()
{
    return g_api;
}

MpvLibraryOpener &MpvLibraryOpener::instance()
{
    static auto *opener = [] {
        auto *made = new MpvLibraryOpener;
        // It tells the GUI thread; asked before there is an application (the radio's factory is
        // made first), it is made on the main thread, which becomes the GUI thread.
        if (const QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *opener;
}

bool MpvLibraryOpener::isSettled() const
{
    return g_settled;
}

void MpvLibraryOpener::openInBackground()
{
    if (std::exchange(m_started, true))
        return;
    if (g_settled) {
        QMetaObject::invokeMethod(
            this, [this] { emit settled(g_failure); }, Qt::QueuedConnection);
        return;
    }
    std::thread([this] {
        const QString failure = openMpvLibrary();
        QMetaObject::invokeMethod(
            this, [this, failure] { emit settled(failure); }, Qt::QueuedConnection);
    }).detach();
}
