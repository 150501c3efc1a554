#include "video_view.h"

#include "mpv_library.h"
#include "mpv_player.h"

#include <mpv/render_gl.h>

#include <QMetaObject>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

VideoView::VideoView(MpvPlayer *player) : QOpenGLWindow(NoPartialUpdate), m_player(player)
{
    setObjectName(QStringLiteral("picture"));
    // A player still waiting for libmpv gets its render context once it has a handle.
    connect(player, &MpvPlayer::attached, this, [this] {
        if (isValid() && !m_render) { // OpenGL is set up, the render context still missing
            makeCurrent();
            createRenderContext();
            doneCurrent();
        }
    });
}

VideoView::~VideoView()
{
    // The order mpv needs: our context current, render context freed, then mpv may go.
    if (m_render) {
        makeCurrent();
        libmpv().render_context_free(m_render);
        m_render = nullptr;
        doneCurrent();
    }
}

void VideoView::initializeGL()
{
    if (m_player->handle())
        createRenderContext();
}

void VideoView::createRenderContext()
{
    mpv_opengl_init_params gl{&procAddress, nullptr};
    const char *api = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(api)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (libmpv().render_context_create(&m_render, m_player->handle(), params) < 0) {
        m_render = nullptr;
        return; // no picture; the sound still plays
    }
    libmpv().render_context_set_update_callback(m_render, &VideoView::onUpdate, this);
    emit ready();
}

void VideoView::paintGL()
{
    if (!m_render) {
        QOpenGLFunctions *gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatio();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio),
                       0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    libmpv().render_context_render(m_render, params);
}

void VideoView::mousePressEvent(QMouseEvent *event)
{
    // A native window takes its own clicks: the engine's menu opens from here as well.
    if (event->button() == Qt::RightButton)
        emit contextMenuRequested(event->globalPosition().toPoint());
}

void VideoView::onUpdate(void *context)
{
    // An mpv thread: no render call here, just a queued hop to the GUI thread.
    QMetaObject::invokeMethod(static_cast<VideoView *>(context), &VideoView::takeFrame,
                              Qt::QueuedConnection);
}

void VideoView::takeFrame()
{
    if (m_render && (libmpv().render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        update();
}
